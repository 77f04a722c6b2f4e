/*
 * Breaks each raster operation that reads both a pattern and a source into at most six passes, and
 * looks them up by the operation's code. The lists are written as text, which ParsePass and
 * ParsePasses turn into RopPassTable during compilation, so nothing is parsed at run time.
 * ListComputes then runs the finished lists on sample operands, and the build stops if one is
 * missing, superfluous or gives another code. The order within a list matters, since later passes
 * build on what earlier ones left in the temporary surface or the destination.
 */
#include "gdi2d/rop_passes.h"

#include <array>
#include <string_view>

namespace {

// To check an entry by hand, run it on F0 for the pattern, CC for the source and AA for the
// destination. For 0x8A, "P>T 0F" makes the temporary surface 0F, "S>T EE" ors CC into it for CF,
// and "T>D 88" ands that with AA, which leaves 8A in the destination: the operation's own code.
struct Recipe {
    // The index into RopPassTable. If two entries had the same code, the later would replace the
    // earlier, and the proof would see just the later one.
    Rop3 rop3;
    // The parser relies on this exact form: six characters to a pass, a comma and one space
    // between passes, nothing after the last, and hexadecimal digits in capitals. An extra space
    // would shift all the passes behind it.
    std::string_view passes;
};

// "S>T 88" is a pass that reads the source and draws into the temporary surface with operation 0x88.
// CC copies a surface and 0F the inverted pattern. The rest combine what is read (r) with what is there (d):
//
//                r&d  ~(r&d)  r|d  ~(r|d)  r^d  ~(r^d)  r&~d  ~r&d  r|~d  ~r|d
//     a surface   88    77     EE    11     66    99     44    22    DD    BB
//     the pattern A0    5F     FA    05     5A    A5     50    0A    F5    AF
constexpr Recipe kRecipes[] = {
    {0x01, "S>T CC, P>T FA, T>D 11"},
    {0x02, "S>T CC, P>T 05, T>D 88"},
    {0x03, "S>T CC, P>T 05, T>D CC"},
    {0x04, "D>T CC, P>T 05, S>T 88, T>D CC"},
    {0x06, "D>T CC, S>T 99, P>T 05, T>D CC"},
    {0x07, "D>T CC, S>T 88, P>T 05, T>D CC"},
    {0x08, "D>T CC, S>T 77, P>T 05, T>D CC"},
    {0x09, "D>T CC, S>T 66, P>T 05, T>D CC"},
    {0x0B, "D>T CC, S>T 44, P>T 05, T>D CC"},
    {0x0C, "P>T 0F, S>T 88, T>D CC"},
    {0x0D, "S>T CC, D>T 44, P>T 05, T>D CC"},
    {0x0E, "D>T CC, S>T 11, P>T 05, T>D CC"},
    {0x10, "D>T CC, S>T 11, P>T A0, T>D CC"},
    {0x12, "D>T CC, P>T A5, S>T 11, T>D CC"},
    {0x13, "D>T CC, P>T A0, S>T 11, T>D CC"},
    {0x14, "S>T CC, P>T A5, T>D 11"},
    {0x15, "S>T CC, P>T A0, T>D 11"},
    {0x16, "D>T CC, S>T 77, P>T A0, S>T 66, T>D 66"},
    {0x17, "D>T CC, S>T 66, P>T A0, S>D 77, T>D 66"},
    {0x18, "S>T CC, P>T 5A, P>D 5A, T>D 88"},
    {0x19, "S>T CC, P>T 5F, D>T 88, S>T 99, T>D CC"},
    {0x1A, "S>T CC, P>T A0, D>T EE, P>T 5A, T>D CC"},
    {0x1B, "S>T CC, P>T 5A, D>T 88, S>T 99, T>D CC"},
    {0x1C, "D>T CC, P>T A0, S>T EE, P>T 5A, T>D CC"},
    {0x1D, "D>T CC, P>T 5A, S>T 88, T>D 99"},
    {0x1E, "D>T CC, S>T EE, P>T 5A, T>D CC"},
    {0x1F, "D>T CC, S>T EE, P>T 5F, T>D CC"},
    {0x20, "S>T CC, P>T 50, T>D 88"},
    {0x21, "D>T CC, P>T 5A, S>T 11, T>D CC"},
    {0x23, "D>T CC, P>T 50, S>T 11, T>D CC"},
    {0x24, "S>T CC, P>T 5A, S>D 66, T>D 88"},
    {0x25, "S>T CC, P>T 5F, D>T 88, P>T A5, T>D CC"},
    {0x26, "S>T CC, P>T A0, D>T EE, S>T 66, T>D CC"},
    {0x27, "S>T CC, P>T 5A, D>T 88, P>T A5, T>D CC"},
    {0x28, "S>T CC, P>T 5A, T>D 88"},
    {0x29, "S>T CC, P>T A0, D>T EE, S>T 66, P>T A5, T>D CC"},
    {0x2A, "S>T CC, P>T 5F, T>D 88"},
    {0x2B, "D>T CC, S>T 66, P>T 05, S>D 22, T>D 66"},
    {0x2C, "D>T CC, S>T EE, P>T A0, S>T 66, T>D CC"},
    {0x2D, "D>T CC, S>T DD, P>T 5A, T>D CC"},
    {0x2E, "D>T CC, P>T 5A, S>T EE, P>T 5A, T>D CC"},
    {0x2F, "D>T CC, S>T DD, P>T 5F, T>D CC"},
    {0x30, "S>T CC, P>T 50, T>D CC"},
    {0x31, "D>T CC, P>T 0A, S>T 11, T>D CC"},
    {0x32, "D>T CC, P>T 05, S>T 11, T>D CC"},
    {0x34, "D>T CC, S>T 88, P>T FA, S>T 66, T>D CC"},
    {0x35, "D>T CC, S>T 99, P>T FA, S>T 66, T>D CC"},
    {0x36, "D>T CC, P>T FA, S>T 66, T>D CC"},
    {0x37, "D>T CC, P>T FA, S>T 77, T>D CC"},
    {0x38, "D>T CC, P>T FA, S>T 88, P>T 5A, T>D CC"},
    {0x39, "D>T CC, P>T F5, S>T 66, T>D CC"},
    {0x3A, "D>T CC, S>T 66, P>T FA, S>T 66, T>D CC"},
    {0x3B, "D>T CC, P>T F5, S>T 77, T>D CC"},
    {0x3C, "S>T CC, P>T 5A, T>D CC"},
    {0x3D, "D>T CC, S>T 11, P>T FA, S>T 66, T>D CC"},
    {0x3E, "D>T CC, S>T 22, P>T FA, S>T 66, T>D CC"},
    {0x3F, "S>T CC, P>T 5F, T>D CC"},
    {0x40, "D>T CC, S>T 44, P>T A0, T>D CC"},
    {0x41, "S>T CC, P>T 5A, T>D 11"},
    {0x42, "D>T CC, P>T 5A, S>D 66, T>D 88"},
    {0x43, "D>T CC, S>T 77, P>T A0, S>T 99, T>D CC"},
    {0x45, "S>T CC, P>T 50, T>D 11"},
    {0x46, "D>T CC, P>T A0, S>T EE, T>D 66"},
    {0x47, "D>T CC, P>T 5A, S>T 88, P>T A5, T>D CC"},
    {0x48, "D>T CC, P>T 5A, S>T 88, T>D CC"},
    {0x49, "D>T CC, P>T A0, S>T EE, D>T 66, P>T A5, T>D CC"},
    {0x4A, "D>T CC, S>T EE, P>T A0, T>D 66"},
    {0x4B, "D>T CC, S>T BB, P>T 5A, T>D CC"},
    {0x4C, "D>T CC, P>T 5F, S>T 88, T>D CC"},
    {0x4D, "D>T CC, S>T 66, P>T 05, S>D 44, T>D 66"},
    {0x4E, "S>T CC, P>T 5A, D>T EE, P>T 5A, T>D CC"},
    {0x4F, "D>T CC, S>T BB, P>T 5F, T>D CC"},
    {0x51, "S>T CC, P>T 0A, T>D 11"},
    {0x52, "D>T CC, S>T 88, P>T FA, T>D 66"},
    {0x53, "D>T CC, S>T 66, P>T A0, S>T 99, T>D CC"},
    {0x54, "S>T CC, P>T 05, T>D 11"},
    {0x56, "S>T CC, P>T FA, T>D 66"},
    {0x57, "S>T CC, P>T FA, T>D 77"},
    {0x58, "S>T CC, P>T FA, D>T 88, P>T 5A, T>D CC"},
    {0x59, "S>T CC, P>T F5, T>D 66"},
    {0x5B, "D>T CC, S>T 11, P>T FA, T>D 66"},
    {0x5C, "D>T CC, S>T 66, P>T FA, T>D 66"},
    {0x5D, "S>T CC, P>T F5, T>D 77"},
    {0x5E, "D>T CC, S>T 44, P>T FA, T>D 66"},
    {0x60, "D>T CC, S>T 66, P>T A0, T>D CC"},
    {0x61, "D>T CC, S>T 88, P>T FA, S>T 66, T>D 99"},
    {0x62, "D>T CC, P>T FA, S>T 88, T>D 66"},
    {0x63, "D>T CC, P>T AF, S>T 66, T>D CC"},
    {0x64, "S>T CC, P>T FA, D>T 88, S>T 66, T>D CC"},
    {0x65, "S>T CC, P>T AF, T>D 66"},
    {0x67, "S>T CC, P>T 05, D>T EE, S>T 66, T>D CC"},
    {0x68, "D>T CC, S>T 11, P>T FA, S>T 66, T>D 99"},
    {0x69, "D>T CC, S>T 66, P>T A5, T>D CC"},
    {0x6A, "S>T CC, P>T A0, T>D 66"},
    {0x6B, "D>T CC, S>T DD, P>T 5F, S>D 44, T>D 66"},
    {0x6C, "D>T CC, P>T A0, S>T 66, T>D CC"},
    {0x6D, "D>T CC, P>T FA, S>T 88, P>T 5A, T>D 99"},
    {0x6E, "S>T CC, P>T F5, D>T 88, S>T 66, T>D CC"},
    {0x6F, "D>T CC, S>T 99, P>T 5F, T>D CC"},
    {0x70, "D>T CC, S>T 77, P>T A0, T>D CC"},
    {0x71, "D>T CC, S>T 66, P>T A0, S>D 11, T>D 66"},
    {0x72, "S>T CC, P>T 5A, D>T EE, S>T 66, T>D CC"},
    {0x73, "D>T CC, P>T AF, S>T 77, T>D CC"},
    {0x74, "D>T CC, P>T 5A, S>T EE, T>D 66"},
    {0x75, "S>T CC, P>T AF, T>D 77"},
    {0x76, "S>T CC, P>T 50, D>T EE, S>T 66, T>D CC"},
    {0x78, "D>T CC, S>T 88, P>T 5A, T>D CC"},
    {0x79, "D>T CC, S>T EE, P>T A0, S>T 66, T>D 99"},
    {0x7A, "D>T CC, S>T DD, P>T A0, T>D 66"},
    {0x7B, "D>T CC, P>T A5, S>T 77, T>D CC"},
    {0x7C, "D>T CC, S>T BB, P>T A0, S>T 66, T>D CC"},
    {0x7D, "S>T CC, P>T A5, T>D 77"},
    {0x7E, "S>T CC, P>T 5A, S>D 66, T>D EE"},
    {0x7F, "S>T CC, P>T A0, T>D 77"},
    {0x80, "S>T CC, P>T A0, T>D 88"},
    {0x81, "S>T CC, P>T 5A, S>D 66, T>D 11"},
    {0x82, "S>T CC, P>T A5, T>D 88"},
    {0x83, "D>T CC, S>T BB, P>T A0, S>T 99, T>D CC"},
    {0x84, "D>T CC, P>T A5, S>T 88, T>D CC"},
    {0x85, "D>T CC, S>T DD, P>T A0, T>D 99"},
    {0x86, "D>T CC, S>T EE, P>T A0, S>T 66, T>D 66"},
    {0x87, "D>T CC, S>T 88, P>T A5, T>D CC"},
    {0x89, "S>T CC, P>T 50, D>T EE, S>T 99, T>D CC"},
    {0x8A, "P>T 0F, S>T EE, T>D 88"},
    {0x8B, "D>T CC, P>T 5A, S>T EE, T>D 99"},
    {0x8C, "D>T CC, P>T AF, S>T 88, T>D CC"},
    {0x8D, "S>T CC, P>T 5A, D>T EE, S>T 99, T>D CC"},
    {0x8E, "D>T CC, S>T 66, P>T A0, S>D 11, T>D 99"},
    {0x8F, "D>T CC, S>T 77, P>T 5F, T>D CC"},
    {0x90, "D>T CC, S>T 99, P>T A0, T>D CC"},
    {0x91, "S>T CC, P>T F5, D>T 88, S>T 99, T>D CC"},
    {0x92, "D>T CC, P>T FA, S>T 88, P>T 5A, T>D 66"},
    {0x93, "D>T CC, P>T A0, S>T 99, T>D CC"},
    {0x94, "D>T CC, S>T DD, P>T 5F, S>D 44, T>D 99"},
    {0x95, "S>T CC, P>T A0, T>D 99"},
    {0x96, "D>T CC, S>T 66, P>T 5A, T>D CC"},
    {0x97, "D>T CC, S>T 11, P>T FA, S>T 66, T>D 66"},
    {0x98, "S>T CC, P>T 05, D>T EE, S>T 99, T>D CC"},
    {0x9A, "S>T CC, P>T 50, T>D 66"},
    {0x9B, "S>T CC, P>T FA, D>T 88, S>T 99, T>D CC"},
    {0x9C, "D>T CC, P>T AF, S>T 99, T>D CC"},
    {0x9D, "D>T CC, P>T FA, S>T 88, T>D 99"},
    {0x9E, "D>T CC, S>T 88, P>T FA, S>T 66, T>D 66"},
    {0x9F, "D>T CC, S>T 66, P>T 5F, T>D CC"},
    {0xA1, "D>T CC, S>T 44, P>T FA, T>D 99"},
    {0xA2, "S>T CC, P>T F5, T>D 88"},
    {0xA3, "D>T CC, S>T 66, P>T FA, T>D 99"},
    {0xA4, "D>T CC, S>T 11, P>T FA, T>D 99"},
    {0xA6, "S>T CC, P>T 0A, T>D 66"},
    {0xA7, "S>T CC, P>T FA, D>T 88, P>T A5, T>D CC"},
    {0xA8, "S>T CC, P>T FA, T>D 88"},
    {0xA9, "S>T CC, P>T FA, T>D 99"},
    {0xAB, "S>T CC, P>T 05, T>D EE"},
    {0xAC, "D>T CC, S>T 66, P>T A0, S>T 66, T>D CC"},
    {0xAD, "D>T CC, S>T 88, P>T FA, T>D 99"},
    {0xAE, "S>T CC, P>T 0A, T>D EE"},
    {0xB0, "D>T CC, S>T BB, P>T A0, T>D CC"},
    {0xB1, "S>T CC, P>T 5A, D>T EE, P>T A5, T>D CC"},
    {0xB2, "D>T CC, S>T 66, P>T 05, S>D 44, T>D 99"},
    {0xB3, "D>T CC, P>T 5F, S>T 77, T>D CC"},
    {0xB4, "D>T CC, S>T 44, P>T 5A, T>D CC"},
    {0xB5, "D>T CC, S>T EE, P>T A0, T>D 99"},
    {0xB6, "D>T CC, P>T A0, S>T EE, P>T 5A, T>D 66"},
    {0xB7, "D>T CC, P>T 5A, S>T 77, T>D CC"},
    {0xB8, "D>T CC, P>T 5A, S>T 88, P>T 5A, T>D CC"},
    {0xB9, "D>T CC, P>T A0, S>T EE, T>D 99"},
    {0xBA, "S>T CC, P>T 50, T>D EE"},
    {0xBC, "D>T CC, S>T 77, P>T A0, S>T 66, T>D CC"},
    {0xBD, "D>T CC, S>T 66, P>D 5A, T>D 77"},
    {0xBE, "S>T CC, P>T 5A, T>D EE"},
    {0xBF, "D>T CC, S>T 44, P>T 5F, T>D CC"},
    {0xC0, "S>T CC, P>T A0, T>D CC"},
    {0xC1, "D>T CC, S>T 22, P>T FA, S>T 99, T>D CC"},
    {0xC2, "D>T CC, S>T 11, P>T FA, S>T 99, T>D CC"},
    {0xC3, "S>T CC, P>T A5, T>D CC"},
    {0xC4, "D>T CC, P>T F5, S>T 88, T>D CC"},
    {0xC5, "D>T CC, S>T 66, P>T FA, S>T 99, T>D CC"},
    {0xC6, "D>T CC, P>T 0A, S>T 66, T>D CC"},
    {0xC7, "D>T CC, P>T FA, S>T 88, P>T A5, T>D CC"},
    {0xC8, "D>T CC, P>T FA, S>T 88, T>D CC"},
    {0xC9, "D>T CC, P>T FA, S>T 99, T>D CC"},
    {0xCA, "D>T CC, S>T 99, P>T FA, S>T 99, T>D CC"},
    {0xCB, "D>T CC, S>T 88, P>T FA, S>T 99, T>D CC"},
    {0xCD, "D>T CC, P>T 05, S>T EE, T>D CC"},
    {0xCE, "D>T CC, P>T 0A, S>T EE, T>D CC"},
    {0xCF, "S>T CC, P>T AF, T>D CC"},
    {0xD0, "D>T CC, S>T DD, P>T A0, T>D CC"},
    {0xD1, "D>T CC, P>T 5A, S>T EE, P>T A5, T>D CC"},
    {0xD2, "D>T CC, S>T 22, P>T 5A, T>D CC"},
    {0xD3, "D>T CC, S>T EE, P>T A0, S>T 99, T>D CC"},
    {0xD4, "D>T CC, S>T 66, P>T 05, S>D 22, T>D 99"},
    {0xD5, "S>T CC, P>T 5F, T>D 77"},
    {0xD6, "S>T CC, P>T A0, D>T EE, S>T 66, P>T 5A, T>D CC"},
    {0xD7, "S>T CC, P>T 5A, T>D 77"},
    {0xD8, "S>T CC, P>T 5A, D>T 88, P>T 5A, T>D CC"},
    {0xD9, "S>T CC, P>T A0, D>T EE, S>T 99, T>D CC"},
    {0xDA, "D>T CC, S>T 77, P>T A0, T>D 66"},
    {0xDB, "S>T CC, P>T 5A, S>D 66, T>D 77"},
    {0xDC, "D>T CC, P>T 50, S>T EE, T>D CC"},
    {0xDE, "D>T CC, P>T 5A, S>T EE, T>D CC"},
    {0xDF, "S>T CC, P>T 50, T>D 77"},
    {0xE0, "D>T CC, S>T EE, P>T A0, T>D CC"},
    {0xE1, "D>T CC, S>T EE, P>T A5, T>D CC"},
    {0xE2, "D>T CC, P>T 5A, S>T 88, T>D 66"},
    {0xE3, "D>T CC, P>T A0, S>T EE, P>T A5, T>D CC"},
    {0xE4, "S>T CC, P>T 5A, D>T 88, S>T 66, T>D CC"},
    {0xE5, "S>T CC, P>T A0, D>T EE, P>T A5, T>D CC"},
    {0xE6, "S>T CC, P>T 5F, D>T 88, S>T 66, T>D CC"},
    {0xE7, "S>T CC, P>T 5A, P>D 5A, T>D 77"},
    {0xE8, "D>T CC, S>T 66, P>T A0, S>D 77, T>D 99"},
    {0xE9, "D>T CC, S>T 77, P>T A0, S>T 66, T>D 99"},
    {0xEA, "S>T CC, P>T A0, T>D EE"},
    {0xEB, "S>T CC, P>T A5, T>D EE"},
    {0xEC, "D>T CC, P>T A0, S>T EE, T>D CC"},
    {0xED, "D>T CC, P>T A5, S>T EE, T>D CC"},
    {0xEF, "D>T CC, S>T 11, P>T 5F, T>D CC"},
    {0xF1, "D>T CC, S>T 11, P>T FA, T>D CC"},
    {0xF2, "D>T CC, S>T 22, P>T FA, T>D CC"},
    {0xF3, "S>T CC, P>T F5, T>D CC"},
    {0xF4, "D>T CC, S>T 44, P>T FA, T>D CC"},
    {0xF6, "D>T CC, S>T 66, P>T FA, T>D CC"},
    {0xF7, "D>T CC, S>T 77, P>T FA, T>D CC"},
    {0xF8, "D>T CC, S>T 88, P>T FA, T>D CC"},
    {0xF9, "D>T CC, S>T 99, P>T FA, T>D CC"},
    {0xFB, "D>T CC, P>T 05, S>T 77, T>D CC"},
    {0xFC, "S>T CC, P>T FA, T>D CC"},
    {0xFD, "S>T CC, P>T 05, T>D 77"},
    {0xFE, "S>T CC, P>T FA, T>D EE"},
};

// The length of the longest recipes, such as the one for 0x29. A seventh pass would be written
// beyond aPasses during constant evaluation, which the compiler rejects, so raise this before
// adding a longer recipe.
constexpr ULONG kMostPasses = 6;

// Holds its passes in a fixed array, so that the whole table can be one constant without pointers
// to other storage. Entries from cPasses on are zero, which is no RopOperand, so go through
// Passes() and not through the array.
struct PassList {
    BYTE cPasses;
    RopPass aPasses[kMostPasses];

    // The span points into this object and must not outlive it. That holds for the entries of
    // RopPassTable, but would not for a temporary PassList.
    constexpr std::span<const RopPass> Passes() const { return {aPasses, cPasses}; }
};

// Reads the first pass of the text and ignores what follows, because both searches stop at their
// first match. "P>T A5, T>D CC" gives Pattern, Temporary and 10 * 16 + 5 = 0xA5.
constexpr RopPass ParsePass(std::string_view text) {
    constexpr std::string_view kDigits = "0123456789ABCDEF";
    const std::string_view code = text.substr(text.find(' ') + 1);
    // The letters become operands by a plain conversion, which works because the enumerators of
    // RopOperand have those same letters as their values. Change one there and the recipes must
    // change with it.
    return {RopOperand{text[0]}, RopOperand{text[text.find('>') + 1]},
            static_cast<Rop3>(kDigits.find(code[0]) * kDigits.size() + kDigits.find(code[1]))};
}

constexpr PassList ParsePasses(std::string_view text) {
    // Eight characters, separator included. The last pass has no separator, so a recipe of three
    // passes is 22 characters long: i takes the values 0, 8 and 16, and 24 ends the loop.
    constexpr ULONG kStride = std::string_view{"S>T 88, "}.size();
    PassList list{};
    for (ULONG i = 0; i < text.size(); i += kStride) list.aPasses[list.cPasses++] = ParsePass(text.substr(i));
    return list;
}

constexpr auto RopPassTable = [] {
    // Every code starts with an empty list, and the recipes then fill in theirs. An operation
    // without a recipe therefore reports no passes instead of being an error here; IsListRight
    // decides whether that is correct.
    std::array<PassList, kRop3Codes> table{};
    for (const Recipe& recipe : kRecipes) table[recipe.rop3] = ParsePasses(recipe.passes);
    return table;
}();

// The compiler proves the table. A byte holds all eight combinations of a pattern, a source and a
// destination bit, so running a list once on the three operands' own codes must give the list's code.

constexpr BYTE ApplyTruthTable(ULONG ulTruthTable, BYTE jRead, BYTE jDrawn) {
    // Bit 3 of the truth table is the result where both operands are 1, bit 2 where only the one
    // read is, bit 1 where only the one drawn into is, and bit 0 where neither is. Table 0x8
    // applied to CC and AA finds both set at bits 3 and 7 alone, and so gives 88.
    BYTE jResult = 0;
    for (ULONG iBit = 0; iBit < 8; ++iBit) {
        jResult |= (ulTruthTable >> (2 * (jRead >> iBit & 1) + (jDrawn >> iBit & 1)) & 1) << iBit;
    }
    return jResult;
}

// Runs a list on one byte for each surface and tells whether the destination ends up as the
// operation's code. jTemporary is what the temporary surface holds at first and then serves as its
// running content. An empty list leaves the destination at AA, so a forgotten recipe fails here
// too.
constexpr bool ListComputes(Rop3 rop3, BYTE jTemporary) {
    using enum RopOperand;
    BYTE jDestination = kRop3Destination;
    // Gives a reference, so that a pass can combine with the present content and then replace it
    // in the same variable.
    const auto drawable = [&](RopOperand operand) -> BYTE& {
        return operand == Destination ? jDestination : jTemporary;
    };
    for (const RopPass& pass : RopPassTable[rop3].Passes()) {
        BYTE& jDrawn = drawable(pass.drawn);
        if (pass.read == Pattern) {
            // A pass has room for one operand besides what it draws into. "P>T 88" would need a
            // source as well, and PatternTruthTable would silently drop the bits that tell the
            // source's effect, so such a code has to be refused before it is converted.
            if (RopReadsSource(pass.rop3)) return false;
            jDrawn = ApplyTruthTable(PatternTruthTable(pass.rop3), kRop3Pattern, jDrawn);
        } else {
            // The source may overlap the destination, so it is of no use once that has been drawn into.
            if (RopReadsPattern(pass.rop3) || (pass.read == Source && jDestination != kRop3Destination))
                return false;
            // The temporary surface and the destination are read as the earlier passes left them,
            // while the source is constant. For 0x18 the temporary surface holds CC ^ F0 = 3C and
            // the destination AA ^ F0 = 5A when the last pass comes, and 3C & 5A = 18.
            const BYTE jRead = pass.read == Source ? kRop3Source : drawable(pass.read);
            jDrawn = ApplyTruthTable(SourceTruthTable(pass.rop3), jRead, jDrawn);
        }
    }
    return jDestination == rop3;
}

// The temporary surface may hold anything at the start.
constexpr bool IsListRight(Rop3 rop3) {
    // An operation that lacks one of the two operands must have no list, because an empty one is
    // how PassesOf says that a single draw will do. A needless recipe thus stops the build just as
    // a missing one does.
    if (!RopReadsPattern(rop3) || !RopReadsSource(rop3)) return RopPassTable[rop3].Passes().empty();
    // Each result bit depends only on the operand bits at the same place, so a start with all
    // zeros and one with all ones cover both states for all eight combinations. A list that began
    // with "S>T 88" would hold 00 after that pass in the first run and CC in the second, which
    // exposes a dependence on leftover content.
    return ListComputes(rop3, kRop3Black) && ListComputes(rop3, kRop3White);
}

constexpr ULONG FirstWrongList() {
    // Wider than Rop3 on purpose: a byte would wrap from 255 to 0, never reach kRop3Codes, and the
    // loop would not end once all lists are right. The result is the lowest code with a wrong
    // list, or 256 if there is none.
    ULONG rop3 = 0;
    while (rop3 < kRop3Codes && IsListRight(rop3)) ++rop3;
    return rop3;
}
static_assert(FirstWrongList() == kRop3Codes);

}  // namespace

// The span refers to a constant table, so the caller frees nothing and may keep it. A Rop3 is a
// byte, so no value of it can fall outside the 256 entries.
std::span<const RopPass> PassesOf(Rop3 rop3) {
    return RopPassTable[rop3].Passes();
}
