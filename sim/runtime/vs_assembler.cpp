/*
 * Translates the text of vertex shaders and vertex declarations into Direct3D 8 token streams.
 * ForEachLine() strips comments, splits what is left into a Line and hands it to a handler, which
 * appends tokens to a VsAssembly. The parsers return false after recording a message in the Line,
 * and the first false ends the run with that message. Tokens may be appended before a line proves
 * wrong, so both entry points end in Finished(), which drops partial output. In a shader, def
 * lines are collected apart from the instructions, in the form that a declaration takes them.
 */
#include "sim/runtime/vs_assembler.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>

namespace sim {
namespace {

constexpr DWORD kConstantRegisters = 96;
// The widest count that the token's field can hold, which is the 15 that the message in
// AssembleConstants() names.
constexpr DWORD kMaxConstantsPerToken = D3DVSD_CONSTCOUNTMASK >> D3DVSD_CONSTCOUNTSHIFT;
constexpr DWORD kDeclStreams = 16;
constexpr DWORD kMaxSkip = D3DVSD_SKIPCOUNTMASK >> D3DVSD_SKIPCOUNTSHIFT;

struct Opcode {
    std::string_view name;
    DWORD dwOpcode;
    // Leaves out the destination, so an instruction other than nop takes one operand more than
    // this: mad has 3 here and takes 4.
    int cSources;
};

constexpr Opcode kOpcodes[] = {
    {"nop", D3DSIO_NOP, 0},   {"mov", D3DSIO_MOV, 1},   {"add", D3DSIO_ADD, 2},   {"sub", D3DSIO_SUB, 2},
    {"mad", D3DSIO_MAD, 3},   {"mul", D3DSIO_MUL, 2},   {"rcp", D3DSIO_RCP, 1},   {"rsq", D3DSIO_RSQ, 1},
    {"dp3", D3DSIO_DP3, 2},   {"dp4", D3DSIO_DP4, 2},   {"min", D3DSIO_MIN, 2},   {"max", D3DSIO_MAX, 2},
    {"slt", D3DSIO_SLT, 2},   {"sge", D3DSIO_SGE, 2},   {"exp", D3DSIO_EXP, 1},   {"log", D3DSIO_LOG, 1},
    {"lit", D3DSIO_LIT, 1},   {"dst", D3DSIO_DST, 2},   {"lrp", D3DSIO_LRP, 3},   {"frc", D3DSIO_FRC, 1},
    {"m4x4", D3DSIO_M4x4, 2}, {"m4x3", D3DSIO_M4x3, 2}, {"m3x4", D3DSIO_M3x4, 2}, {"m3x3", D3DSIO_M3x3, 2},
    {"m3x2", D3DSIO_M3x2, 2}, {"expp", D3DSIO_EXPP, 1}, {"logp", D3DSIO_LOGP, 1},
};

// A register file as the text names it. A file of one register with a name of its own has no number.
struct RegisterFile {
    std::string_view prefix;  // in lower case
    std::string_view display;
    DWORD dwType;
    DWORD cRegisters;  // 0: the name alone, which stands for register `dwFixedNumber`
    DWORD dwFixedNumber;
    bool bReadable;
    bool bWritable;
};

// No prefix here begins another one, so the order of the entries does not affect which file a name
// finds. a0 is marked unreadable because it serves only as an index inside c[...], which
// ParseIndexedConstant() handles without looking at this flag.
constexpr RegisterFile kFiles[] = {
    {"opos", "oPos", D3DSPR_RASTOUT, 0, D3DSRO_POSITION, false, true},
    {"ofog", "oFog", D3DSPR_RASTOUT, 0, D3DSRO_FOG, false, true},
    {"opts", "oPts", D3DSPR_RASTOUT, 0, D3DSRO_POINT_SIZE, false, true},
    {"od", "oD", D3DSPR_ATTROUT, 2, 0, false, true},
    {"ot", "oT", D3DSPR_TEXCRDOUT, 8, 0, false, true},
    {"r", "r", D3DSPR_TEMP, 12, 0, true, true},
    {"v", "v", D3DSPR_INPUT, 16, 0, true, false},
    {"c", "c", D3DSPR_CONST, kConstantRegisters, 0, true, false},
    {"a", "a", D3DSPR_ADDR, 1, 0, false, true},
};

// The position in this list is the type code that goes into the token, so the order must follow
// the D3DVSDT values: float1 is 0 and short4 is 7.
constexpr std::string_view kDataTypes[] = {"float1",   "float2", "float3", "float4",
                                           "d3dcolor", "ubyte4", "short2", "short4"};

std::string_view Trim(std::string_view text) {
    // The cast matters: std::isspace is undefined for a negative char, which a byte above 127 can
    // be.
    const auto bSpace = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && bSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && bSpace(text.back())) text.remove_suffix(1);
    return text;
}

std::string Lower(std::string_view text) {
    std::string lower{text};
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

std::string Quoted(std::string_view text) {
    return "'" + std::string{text} + "'";
}

// Succeeds only if the whole text is a decimal number that fits a DWORD. Signs, blanks and
// trailing characters fail, and "12x" fails after value has already become 12, so callers must not
// use value after a false.
bool ParseUnsigned(std::string_view text, DWORD& value) {
    const char* const pEnd = text.data() + text.size();
    const auto [pStop, error] = std::from_chars(text.data(), pEnd, value);
    return !text.empty() && error == std::errc{} && pStop == pEnd;
}

// A float, or with 0x the bits of one, so that tests can name infinities and negative zeros exactly.
bool ParseFloatBits(std::string_view text, DWORD& bits) {
    // 0x7f800000 gives positive infinity and 0x80000000 negative zero. std::from_chars does not
    // accept the prefix itself, so parsing starts behind it. A bare "0x" falls through to the
    // float parser, which stops at the x and fails.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        const char* const pEnd = text.data() + text.size();
        const auto [pStop, error] = std::from_chars(text.data() + 2, pEnd, bits, 16);
        return error == std::errc{} && pStop == pEnd;
    }
    float value = 0;
    const char* const pEnd = text.data() + text.size();
    const auto [pStop, error] = std::from_chars(text.data(), pEnd, value);
    if (text.empty() || error != std::errc{} || pStop != pEnd) return false;
    // Copies the representation instead of converting the value: 1.0 becomes 0x3f800000, not 1.
    std::memcpy(&bits, &value, sizeof bits);
    return true;
}

// Blank text gives no operands, but an empty place between commas or after the last one counts as
// an empty operand. "r0, r1," therefore yields three, and the operand count or the parser of the
// empty one reports it.
std::vector<std::string_view> SplitOperands(std::string_view text) {
    std::vector<std::string_view> operands;
    if (Trim(text).empty()) return operands;
    for (;;) {
        const size_t comma = text.find(',');
        operands.push_back(Trim(text.substr(0, comma)));
        if (comma == std::string_view::npos) return operands;
        text.remove_prefix(comma + 1);
    }
}

// One line of text: its words, and the first error found in it.
class Line {
public:
    Line(int iNumber, std::string_view text) : iNumber_{iNumber} {
        const size_t space = text.find_first_of(" \t");
        mnemonic_ = Lower(text.substr(0, space));
        // The operands are views into the caller's text, not copies, so that text must outlive the
        // Line. They keep their case, so messages can quote them as written.
        operands_ = SplitOperands(space == std::string_view::npos ? std::string_view{} : text.substr(space));
    }

    const std::string& Mnemonic() const { return mnemonic_; }
    const std::vector<std::string_view>& Operands() const { return operands_; }

    // Returns false so that a parser can report and leave in one statement. The first message
    // wins, which keeps the most specific one when a caller further out fails as well.
    bool Fail(const std::string& message) {
        if (error_.empty()) error_ = "line " + std::to_string(iNumber_) + ": " + message;
        return false;
    }
    const std::string& Error() const { return error_; }

    bool ExpectOperands(size_t cOperands) {
        if (operands_.size() == cOperands) return true;
        return Fail(mnemonic_ + " takes " + std::to_string(cOperands) + " operand" +
                    (cOperands == 1 ? "" : "s") + ", not " + std::to_string(operands_.size()));
    }

private:
    int iNumber_;
    std::string mnemonic_;
    std::vector<std::string_view> operands_;
    std::string error_;
};

// Calls `handle` for each line that holds more than a comment, and stops at its first false.
template <typename Handler>
std::string ForEachLine(std::string_view text, Handler&& handle) {
    // The number advances for blank and comment lines too, so that messages match the text as its
    // author sees it.
    for (int iLine = 1; !text.empty(); ++iLine) {
        const size_t newline = text.find('\n');
        std::string_view line = text.substr(0, newline);
        text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
        // Cuts at whichever comment mark comes first. A missing mark gives npos, the largest
        // value, so with neither present the whole line stays.
        line = line.substr(0, std::min(line.find(';'), line.find("//")));
        line = Trim(line);
        if (line.empty()) continue;
        Line parsed{iLine, line};
        // A handler must call Fail() before it returns false. Otherwise the empty message returned
        // here would read as success.
        if (!handle(parsed)) return parsed.Error();
    }
    return {};
}

struct Register {
    const RegisterFile* pFile;
    DWORD dwNumber;
    bool bRelative;
};

// A name that does not fit one file goes on to the next, so "oPos1" ends as unknown. Only a number
// that parses but is too large gets the range message: "oD2" is told oD0 to oD1. A number too
// large for a DWORD does not parse and ends as unknown.
bool ParseRegisterName(Line& line, std::string_view name, Register& reg) {
    const std::string lower = Lower(name);
    for (const RegisterFile& file : kFiles) {
        if (!lower.starts_with(file.prefix)) continue;
        const std::string_view number = std::string_view{lower}.substr(file.prefix.size());
        if (file.cRegisters == 0) {
            if (!number.empty()) continue;
            reg = {&file, file.dwFixedNumber, false};
            return true;
        }
        if (!ParseUnsigned(number, reg.dwNumber)) continue;
        reg = {&file, reg.dwNumber, false};
        if (reg.dwNumber < file.cRegisters) return true;
        return line.Fail(Quoted(name) + " is out of range (" + std::string{file.display} + "0 to " +
                         std::string{file.display} + std::to_string(file.cRegisters - 1) + ")");
    }
    return line.Fail("unknown register " + Quoted(name));
}

// c[a0.x], c[a0.x + n], c[n + a0.x] or c[n].
bool ParseIndexedConstant(Line& line, std::string_view inside, Register& reg) {
    // Dropping blanks and case first leaves few forms to compare. "A0.x + 4" becomes "a0.x+4"; the
    // address and the plus sign are then cut off, and "4" is parsed as the offset. Nothing but a
    // plus sign joins the two, so "a0.x-4" is a bad index.
    std::string index;
    for (char c : Lower(inside))
        if (!std::isspace(static_cast<unsigned char>(c))) index += c;
    constexpr std::string_view kAddress = "a0.x";
    std::string_view offset = index;
    reg = {&*std::ranges::find(kFiles, D3DSPR_CONST, &RegisterFile::dwType), 0, false};
    if (offset == kAddress) {
        reg.bRelative = true;
        return true;
    }
    if (offset.starts_with(kAddress) && offset.size() > kAddress.size() && offset[kAddress.size()] == '+') {
        offset.remove_prefix(kAddress.size() + 1);
        reg.bRelative = true;
    } else if (offset.ends_with(kAddress) && offset.size() > kAddress.size() &&
               offset[offset.size() - kAddress.size() - 1] == '+') {
        offset.remove_suffix(kAddress.size() + 1);
        reg.bRelative = true;
    }
    if (!ParseUnsigned(offset, reg.dwNumber)) return line.Fail("bad constant index " + Quoted(inside));
    // Checks the fixed part alone. With a relative index the register finally read also depends on
    // a0 when the shader runs.
    if (reg.dwNumber < kConstantRegisters) return true;
    return line.Fail("constant index " + Quoted(inside) + " is out of range (0 to 95)");
}

// "-c[a0.x + 4].xy": the register, the letters after the dot and the sign.
struct Operand {
    Register reg;
    std::string_view suffix;
    bool bNegated;
};

bool ParseOperand(Line& line, std::string_view text, Operand& operand) {
    auto& [reg, suffix, bNegated] = operand;
    bNegated = text.starts_with('-');
    if (bNegated) text = Trim(text.substr(1));
    // For an indexed constant this may find the dot of a0.x inside the brackets, so the branch
    // below replaces it with the place after the bracket. In "c[a0.x + 4].xy" the dot found first
    // is at 4, while end becomes 11 and the suffix is "xy".
    size_t end = text.find('.');
    if (Lower(text.substr(0, 2)) == "c[") {
        const size_t close = text.find(']');
        if (close == std::string_view::npos) return line.Fail("no ']' in " + Quoted(text));
        if (!ParseIndexedConstant(line, text.substr(2, close - 2), reg)) return false;
        end = close + 1;
        if (end < text.size() && text[end] != '.') return line.Fail("bad operand " + Quoted(text));
    } else if (!ParseRegisterName(line, text.substr(0, end), reg)) {
        return false;
    }
    suffix = end < text.size() ? text.substr(end + 1) : std::string_view{};
    // Tells "r0." from "r0": an empty suffix alone would pass for an operand without letters and
    // select all components.
    if (end < text.size() && suffix.empty()) return line.Fail("nothing after the dot in " + Quoted(text));
    return true;
}

int ComponentIndex(char c) {
    switch (std::tolower(static_cast<unsigned char>(c))) {
        case 'x': return 0;
        case 'y': return 1;
        case 'z': return 2;
        case 'w': return 3;
        default: return -1;
    }
}

bool ParseSwizzle(Line& line, std::string_view letters, DWORD& dwSwizzle) {
    if (letters.empty()) {
        dwSwizzle = D3DVS_NOSWIZZLE;
        return true;
    }
    if (letters.size() > 4) return line.Fail("bad swizzle " + Quoted(letters));
    dwSwizzle = 0;
    int iSelector = 0;
    // Each of the four places takes two bits, and the last letter given repeats through the rest.
    // "xy" selects x, y, y, y, which is 0x54 above D3DVS_SWIZZLE_SHIFT, and "w" selects w four
    // times.
    for (size_t i = 0; i < 4; ++i) {
        if (i < letters.size()) iSelector = ComponentIndex(letters[i]);
        if (iSelector < 0) return line.Fail("bad swizzle " + Quoted(letters));
        dwSwizzle |= static_cast<DWORD>(iSelector) << (D3DVS_SWIZZLE_SHIFT + 2 * i);
    }
    return true;
}

bool ParseWriteMask(Line& line, std::string_view letters, DWORD& dwMask) {
    if (letters.empty()) {
        dwMask = D3DSP_WRITEMASK_ALL;
        return true;
    }
    dwMask = 0;
    int iLast = -1;
    for (char c : letters) {
        const int iComponent = ComponentIndex(c);
        // Requires the letters in the order x, y, z, w without repeats. "xz" sets bits 0 and 2 of
        // the mask; "zx" and "xx" fail. A letter that is no component gives -1, which is never
        // above iLast, so this test catches it too.
        if (iComponent <= iLast) return line.Fail("bad write mask " + Quoted(letters));
        iLast = iComponent;
        dwMask |= 1u << (D3DSP_WRITEMASK_SHIFT + iComponent);
    }
    return true;
}

// Packs the whole operand into one token. The fields occupy separate bits, so they can be joined
// with OR. Only ParseIndexedConstant() sets bRelative, so the relative mode appears with constant
// registers alone.
bool AssembleSource(Line& line, std::string_view text, std::vector<DWORD>& tokens) {
    Operand source;
    DWORD dwSwizzle = 0;
    if (!ParseOperand(line, text, source) || !ParseSwizzle(line, source.suffix, dwSwizzle)) return false;
    const Register& reg = source.reg;
    if (!reg.pFile->bReadable) return line.Fail(Quoted(text) + " cannot be read");
    tokens.push_back(D3DSP_PARAMETER | reg.pFile->dwType | reg.dwNumber | dwSwizzle |
                     (source.bNegated ? D3DSPSM_NEG : 0) | (reg.bRelative ? D3DVS_ADDRMODE_RELATIVE : 0));
    return true;
}

bool AssembleDestination(Line& line, std::string_view text, std::vector<DWORD>& tokens) {
    Operand dest;
    DWORD dwMask = 0;
    if (!ParseOperand(line, text, dest) || !ParseWriteMask(line, dest.suffix, dwMask)) return false;
    const Register& reg = dest.reg;
    if (dest.bNegated || reg.bRelative || !reg.pFile->bWritable)
        return line.Fail(Quoted(text) + " cannot be written");
    if (reg.pFile->dwType == D3DSPR_ADDR) {
        if (line.Mnemonic() != "mov") return line.Fail("only mov writes a0");
        // A mask left out arrives here as the full mask and is accepted like ".x". Both are then
        // narrowed to x, so "mov a0, c0" and "mov a0.x, c0" give the same token.
        if (dwMask != D3DSP_WRITEMASK_ALL && dwMask != 1u << D3DSP_WRITEMASK_SHIFT)
            return line.Fail("a0 has only x");
        dwMask = 1u << D3DSP_WRITEMASK_SHIFT;
    }
    tokens.push_back(D3DSP_PARAMETER | reg.pFile->dwType | reg.dwNumber | dwMask);
    return true;
}

// def cN, x, y, z, w [, x, y, z, w ...]: one CONSTMEM token and its values.
bool AssembleConstants(Line& line, std::vector<DWORD>& tokens) {
    const std::vector<std::string_view>& operands = line.Operands();
    Operand first;
    if (operands.empty()) return line.Fail("def names no register");
    if (!ParseOperand(line, operands[0], first)) return false;
    const Register& reg = first.reg;
    if (reg.pFile->dwType != D3DSPR_CONST || reg.bRelative || first.bNegated || !first.suffix.empty())
        return line.Fail("def loads a constant register, not " + Quoted(operands[0]));
    const size_t cValues = operands.size() - 1;
    // "def c4, 1, 2, 3, 4, 5, 6, 7, 8" has eight values, hence two registers, c4 and c5, and makes
    // one token followed by eight words of float bits.
    const DWORD cRegisters = static_cast<DWORD>(cValues / 4);
    if (cValues == 0 || cValues % 4 != 0 || cRegisters > kMaxConstantsPerToken)
        return line.Fail("def takes four values for each of 1 to 15 registers, not " +
                         std::to_string(cValues));
    // The sum is one past the last register loaded: two registers from c94 give 96 and fit, two
    // from c95 give 97 and fail.
    if (reg.dwNumber + cRegisters > kConstantRegisters) return line.Fail("def goes past c95");

    tokens.push_back(D3DVSD_CONST(reg.dwNumber, cRegisters));
    for (size_t i = 1; i < operands.size(); ++i) {
        DWORD dwBits = 0;
        if (!ParseFloatBits(operands[i], dwBits)) return line.Fail("bad number " + Quoted(operands[i]));
        tokens.push_back(dwBits);
    }
    return true;
}

bool AssembleInstruction(Line& line, VsAssembly& assembly) {
    // A def in a shader adds nothing to the instruction tokens. Its constants are kept in
    // declaration form, ready to be passed to AssembleVertexDeclaration().
    if (line.Mnemonic() == "def") return AssembleConstants(line, assembly.constants);
    const auto* const pOpcode = std::ranges::find(kOpcodes, std::string_view{line.Mnemonic()}, &Opcode::name);
    if (pOpcode == std::end(kOpcodes)) return line.Fail("unknown instruction " + Quoted(line.Mnemonic()));

    // The opcode token comes first, then the destination, then the sources in written order. It is
    // appended before the operands are checked, so a failing line leaves part of an instruction
    // behind for Finished() to discard.
    assembly.tokens.push_back(pOpcode->dwOpcode);
    if (pOpcode->dwOpcode == D3DSIO_NOP) return line.ExpectOperands(0);
    if (!line.ExpectOperands(1 + pOpcode->cSources)) return false;
    if (!AssembleDestination(line, line.Operands()[0], assembly.tokens)) return false;
    for (int i = 1; i <= pOpcode->cSources; ++i)
        if (!AssembleSource(line, line.Operands()[i], assembly.tokens)) return false;
    return true;
}

bool ParseCount(Line& line, DWORD dwLow, DWORD dwHigh, DWORD& value) {
    if (!line.ExpectOperands(1)) return false;
    // Both limits are allowed. The number is tested first because value means nothing when parsing
    // fails.
    if (ParseUnsigned(line.Operands()[0], value) && value >= dwLow && value <= dwHigh) return true;
    return line.Fail(line.Mnemonic() + " takes a number from " + std::to_string(dwLow) + " to " +
                     std::to_string(dwHigh) + ", not " + Quoted(line.Operands()[0]));
}

// The register is the line's first word and the type its only operand. "v3 float3" makes a token
// for input register 3 with type code 2, the place of float3 in kDataTypes.
bool AssembleElement(Line& line, std::vector<DWORD>& tokens) {
    Register reg;
    if (!line.Mnemonic().starts_with('v'))
        return line.Fail("unknown declaration item " + Quoted(line.Mnemonic()));
    if (!ParseRegisterName(line, line.Mnemonic(), reg)) return false;
    if (reg.pFile->dwType != D3DSPR_INPUT)
        return line.Fail("unknown declaration item " + Quoted(line.Mnemonic()));
    if (!line.ExpectOperands(1)) return false;
    const auto* const pType = std::ranges::find(kDataTypes, Lower(line.Operands()[0]));
    if (pType == std::end(kDataTypes)) return line.Fail("unknown data type " + Quoted(line.Operands()[0]));
    tokens.push_back(D3DVSD_REG(reg.dwNumber, static_cast<DWORD>(pType - std::begin(kDataTypes))));
    return true;
}

bool AssembleDeclarationItem(Line& line, std::vector<DWORD>& tokens) {
    DWORD value = 0;
    if (line.Mnemonic() == "def") return AssembleConstants(line, tokens);
    if (line.Mnemonic() == "nop") {
        tokens.push_back(D3DVSD_TOKEN_NOP);
        return line.ExpectOperands(0);
    }
    if (line.Mnemonic() == "stream") {
        if (!ParseCount(line, 0, kDeclStreams - 1, value)) return false;
        tokens.push_back(D3DVSD_STREAM(value));
        return true;
    }
    if (line.Mnemonic() == "skip") {
        // The lower limit of 1 rejects a skip of nothing, while stream 0 above is an ordinary
        // stream.
        if (!ParseCount(line, 1, kMaxSkip, value)) return false;
        tokens.push_back(D3DVSD_SKIP(value));
        return true;
    }
    return AssembleElement(line, tokens);
}

VsAssembly Finished(VsAssembly assembly, std::string error) {
    assembly.error = std::move(error);
    // A failed assembly carries its message and no tokens, so a caller cannot take a truncated
    // stream for a usable one.
    if (!assembly) {
        assembly.tokens.clear();
        assembly.constants.clear();
    }
    return assembly;
}

}  // namespace

VsAssembly AssembleVertexShader(std::string_view text) {
    VsAssembly assembly;
    bool bVersion = false;
    std::string error = ForEachLine(text, [&](Line& line) {
        if (bVersion) return AssembleInstruction(line, assembly);
        // Set before the check, so only the first line with content is held to be the version. A
        // second "vs.1.1" further down goes to AssembleInstruction() and is an unknown instruction
        // there.
        bVersion = true;
        if (line.Operands().empty() && (line.Mnemonic() == "vs.1.1" || line.Mnemonic() == "vs.1.0")) {
            // The last character supplies the minor version: "vs.1.1" gives 1 and "vs.1.0" gives
            // 0.
            assembly.tokens.push_back(D3DVS_VERSION(1, line.Mnemonic().back() - '0'));
            return true;
        }
        return line.Fail("the shader must begin with vs.1.1");
    });
    // Text that is empty or holds only comments never reaches the handler, so the missing version
    // is reported here, without a line number.
    if (error.empty() && !bVersion) error = "the shader must begin with vs.1.1";
    assembly.tokens.push_back(D3DSIO_END);
    return Finished(std::move(assembly), std::move(error));
}

VsAssembly AssembleVertexDeclaration(std::string_view text, std::span<const DWORD> constants) {
    VsAssembly assembly;
    std::string error =
        ForEachLine(text, [&](Line& line) { return AssembleDeclarationItem(line, assembly.tokens); });
    // The constants must go in before the end token, which closes the stream. They are copied as
    // they are, so the caller has to pass whole def tokens with their values.
    assembly.tokens.insert(assembly.tokens.end(), constants.begin(), constants.end());
    assembly.tokens.push_back(D3DVSD_END());
    return Finished(std::move(assembly), std::move(error));
}

}  // namespace sim
