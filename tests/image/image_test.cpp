// The checks of Q770QXd.DLL as a kernel image. The loader refuses what the kernel would; the rest is
// checked here. Each check is shown to fail on a spoiled copy.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>

#include "sim/loader/dll_image.h"
#include "tests/support/dll_file.h"
#include "tests/support/random.h"

namespace {

using File = std::vector<std::uint8_t>;
namespace pe = sim::pe;

std::uint32_t AddressInMap(const std::string& symbol) {
    std::ifstream map{DllPath().replace_extension("map")};
    // An address stands directly before its symbol in the map, so the word before is remembered,
    // and a mention of the symbol without one is passed over. A map that cannot be opened yields
    // no words and ends in the throw below.
    for (std::string previous, word; map >> word; previous = word) {
        if (word == symbol && previous.starts_with("0x")) return std::stoul(previous, nullptr, 16);
    }
    throw sim::BadImage{symbol + " is not in the linker's map"};
}

void CheckEntryPoint(const sim::PeFile& dll) {
    // The header holds the entry point relative to the image base, the map an absolute address, so
    // the base is added before they are compared.
    if (dll.headers.preferredBase + dll.headers.entryPoint != AddressInMap("DrvEnableDriver@12")) {
        throw sim::BadImage{"the entry point is not DrvEnableDriver"};
    }
}

// Constructors, thread-local variables, unwind tables and exports would each bring a section of their own.
void CheckSections(const sim::PeFile& dll) {
    const std::set<std::string> expected{".text", ".rdata", ".data", ".bss", ".idata", ".reloc"};
    for (const pe::Section& section : dll.sections) {
        // A name that fills its whole field has no terminating zero, so the length is bounded by
        // the field's size.
        const std::string name{section.name, strnlen(section.name, sizeof section.name)};
        if (!expected.contains(name)) throw sim::BadImage{"unexpected section " + name};
        if ((section.flags & pe::section_flag::kWrite) && (section.flags & pe::section_flag::kExecute)) {
            throw sim::BadImage{"writable code in " + name};
        }
    }
}

// Besides all that names an XMM register. The prefetches are allowed: they touch no state.
constexpr const char* kSsePattern =
    "%xmm|\\b(cvt[a-z0-9]+|(ld|st)mxcsr|[lms]fence|clflush|movnt[iq]|maskmovq|pshufw|pavg[bw]|pextrw|pinsrw|"
    "p(max|min)(sw|ub)|pmovmskb|pmulhuw|pmuludq|psadbw|p(add|sub)q) ";

// The file where the cross toolchain can read it, for as long as this lives.
class FileOnDisk {
public:
    // The process id keeps test processes that run at the same time apart, and the suffix keeps
    // apart two files that live at once in one process.
    explicit FileOnDisk(const File& file, const char* suffix = "")
        : path_{testing::TempDir() + "Q770QXd-" + std::to_string(getpid()) + suffix + ".DLL"} {
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before a tool opens it.
        std::ofstream{path_, std::ios::binary}.write(reinterpret_cast<const char*>(file.data()),
                                                     std::ssize(file));
    }
    ~FileOnDisk() { std::filesystem::remove(path_); }
    // A copy would hold the same path, and the first of the two to be destroyed would remove the
    // file under the other.
    FileOnDisk(const FileOnDisk&) = delete;
    FileOnDisk& operator=(const FileOnDisk&) = delete;

    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// The first instruction that matches, or nothing.
std::string FindInstruction(const File& file, const std::string& pattern) {
    const FileOnDisk dll{file};
    // The first sed appends a blank to every line, because the pattern ends in one and an
    // instruction without operands, such as sfence, would otherwise not match at the end of its
    // line. The last sed prints one line but reads all of its input, so grep is not cut off by a
    // closed pipe.
    const std::string command = "i686-w64-mingw32-objdump -d --no-show-raw-insn '" + dll.Path() +
                                "' | sed 's/$/ /' | grep -E '" + pattern + "' | sed -n 1p";
    char line[200] = "";
    if (FILE* output = popen(command.c_str(), "r")) {
        std::ignore = std::fgets(line, sizeof line, output);
        pclose(output);
    }
    return line;
}

void CheckInstructions(const File& file) {
    if (const std::string line = FindInstruction(file, kSsePattern); !line.empty()) {
        throw sim::BadImage{"SSE instruction at " + line};
    }
}

// 1.25 MB, in the binary megabytes that the system shows file sizes in.
constexpr std::uintmax_t kMostStrippedBytes = 5 << 18;

// The image is linked stripped already; stripping a copy makes sure that nothing was left for a debugger.
void CheckStrippedSize(const File& file) {
    // Both files must outlive the command and the size check. The second starts out empty and is
    // there to give strip an output path that is removed afterwards.
    const FileOnDisk dll{file}, stripped{{}, "-stripped"};
    const std::string command = "i686-w64-mingw32-strip -o '" + stripped.Path() + "' '" + dll.Path() + "'";
    if (std::system(command.c_str()) != 0) throw sim::BadImage{"the image cannot be stripped"};
    // The limit itself still passes: 5 << 18 is 1310720 bytes.
    if (const std::uintmax_t size = std::filesystem::file_size(stripped.Path()); size > kMostStrippedBytes) {
        throw sim::BadImage{"the stripped image holds " + std::to_string(size) + " bytes, more than " +
                            std::to_string(kMostStrippedBytes)};
    }
}

// What is wrong with the file; empty when nothing is.
std::string Complaint(const File& file) {
    // The first check that throws decides the text, so the order matters to the cases below: the
    // parser and loader come first, the checks that start outside tools last. Only BadImage counts
    // as a complaint; another exception escapes and fails the test.
    try {
        const sim::PeFile dll = sim::ParsePeFile(file);
        const sim::DllImage loaded{dll};
        CheckEntryPoint(dll);
        CheckSections(dll);
        CheckInstructions(file);
        CheckStrippedSize(file);
        return "";
    } catch (const sim::BadImage& error) {
        return error.what();
    }
}

// A copy of the DLL to spoil.
class Copy {
public:
    // Read anew for each default-constructed Copy, so damage to one never reaches the next. The
    // references that the methods below return point into this vector and die when it is resized.
    File file = sim::ReadImageFile(DllPath());

    pe::Headers& Headers() { return InFile<pe::Headers>(InFile<std::uint32_t>(pe::kHeadersOffsetField)); }
    // The section table follows the headers directly, so it begins one Headers object further on.
    // The index is not checked against sectionCount.
    pe::Section& Section(int index) { return reinterpret_cast<pe::Section*>(&Headers() + 1)[index]; }
    pe::ImportedLibrary& Library() { return At<pe::ImportedLibrary>(Headers().imports.address); }
    pe::RelocationBlock& Relocations() { return At<pe::RelocationBlock>(Headers().relocations.address); }

    template <typename T>
    T& At(std::uint32_t address) {
        // Turns an address relative to the image base into a file position through the section
        // that holds it. With a section at 0x2000 whose data begins at 0x600 in the file, 0x2010
        // becomes 0x610. The address must lie in some section, as the search has no other end.
        int index = 0;
        while (!Section(index).Holds(address)) ++index;
        return InFile<T>(address - Section(index).address + Section(index).fileOffset);
    }

    // A literal passed here ends at its first zero byte, so bytes that include a zero need an
    // explicit length.
    void Put(std::uint32_t address, std::string_view bytes) { std::ranges::copy(bytes, &At<char>(address)); }

    // By as many bytes in memory and in the file, which a stripped copy keeps.
    void GrowLastSection(std::uint32_t bytes) {
        pe::Section& last = Section(Headers().sectionCount - 1);
        // New bytes can only be appended to the file, so the last section's data has to reach
        // exactly to its end.
        if (last.fileOffset + last.sizeInFile != file.size()) throw std::logic_error{"the file has a tail"};
        last.size += bytes;
        last.sizeInFile += bytes;
        Headers().imageSize += bytes;
        // Resizing comes last because it may move the buffer, after which the reference to the
        // last section would dangle.
        file.resize(file.size() + bytes);
    }

    // So that the checksum does not hide the other checks.
    File WithChecksum() {
        Headers().checksum = sim::ComputePeChecksum(file);
        return file;
    }

private:
    template <typename T>
    T& InFile(std::size_t offset) {
        return reinterpret_cast<T&>(file.at(offset));
    }
};

TEST(Image, PassesEveryCheck) {
    EXPECT_EQ(Complaint(Copy{}.file), "");
}

TEST(Image, IsRefusedWhenSpoiled) {
    constexpr std::uint16_t kSubsystemWindows = 2;
    constexpr std::uint16_t kMachineX64 = 0x8664;
    // The start of the last page of the 32-bit range; adding a page of 0x1000 to it wraps around
    // to 0.
    constexpr std::uint32_t kFarAway = 0xFFFFF000;
    const struct {
        // The beginning of the expected message, which tells the check that caught the damage. Two
        // rows may spoil the same field for different checks: an entry point moved to section 1 is
        // refused for lying outside, one moved by a single byte only fails the comparison with the
        // map.
        const char* complaint;
        void (*spoil)(Copy&);
    } cases[] = {
        {"not a Windows image", [](Copy& c) { c.Headers().signature = 0; }},
        {"not a 32-bit x86 image", [](Copy& c) { c.Headers().machine = kMachineX64; }},
        {"not a DLL", [](Copy& c) { c.Headers().flags &= ~pe::image_flag::kDll; }},
        {"the subsystem is not", [](Copy& c) { c.Headers().subsystem = kSubsystemWindows; }},
        {"the subsystem version", [](Copy& c) { c.Headers().subsystemVersion.minor = 1; }},
        {"the image is too large", [](Copy& c) { c.Headers().imageSize = kFarAway; }},
        {"a section is misplaced", [](Copy& c) { c.Section(1).address = c.Section(0).address; }},
        {"a section is cut off", [](Copy& c) { c.Section(0).fileOffset = kFarAway; }},
        {"the entry point lies outside", [](Copy& c) { c.Headers().entryPoint = c.Section(1).address; }},
        {"the entry point is not", [](Copy& c) { ++c.Headers().entryPoint; }},
        {"the image has no relocations", [](Copy& c) { c.Headers().relocations = {}; }},
        {"a relocation block is damaged", [](Copy& c) { c.Relocations().size = 0; }},
        {"a relocation lies outside", [](Copy& c) { c.Relocations().pageAddress = kFarAway; }},
        {"a display driver cannot import from hal.dll",
         [](Copy& c) {
             c.Put(c.Library().libraryNameAddress, {"hal.dll", sizeof "hal.dll"});  // and its zero
         }},
        {"the graphics engine has no service",
         [](Copy& c) { ++c.At<std::uint32_t>(c.Library().namesAddress); }},
        {"an import lies outside", [](Copy& c) { c.Library().slotsAddress = kFarAway; }},
        {"unexpected section .ctors", [](Copy& c) { std::strcpy(c.Section(1).name, ".ctors"); }},
        {"writable code", [](Copy& c) { c.Section(0).flags |= pe::section_flag::kWrite; }},
        {"SSE instruction", [](Copy& c) { c.Put(c.Section(0).address, "\x0F\x57\xC0"); }},  // xorps
        {"SSE instruction", [](Copy& c) { c.Put(c.Section(0).address, "\x0F\xAE\xF8"); }},  // sfence
        {"the stripped image holds", [](Copy& c) { c.GrowLastSection(kMostStrippedBytes); }},
    };
    for (const auto& [expected, spoil] : cases) {
        Copy copy;
        spoil(copy);
        // Only as much of the message as the table gives is compared, since some messages go on
        // with a name, size or instruction. An image that passed yields an empty string and fails
        // here too.
        EXPECT_EQ(Complaint(copy.WithChecksum()).substr(0, std::strlen(expected)), expected);
    }

    Copy flipped;
    // Changes one bit of the code and leaves the stored checksum as it was, so the checksum is
    // what must catch it.
    flipped.At<std::uint8_t>(flipped.Headers().entryPoint) ^= 1;
    EXPECT_EQ(Complaint(flipped.file), "the checksum is wrong");
}

TEST(Image, DamagedAtRandomIsLoadedOrRefusedInOneLine) {
    Random random{1};
    Copy original;
    // Pointers into the original's buffer mean nothing in a copy, so the tables are kept as
    // offsets, which fit each copy.
    const auto offsetOf = [&](const void* field) {
        return static_cast<const std::uint8_t*>(field) - original.file.data();
    };
    const std::ptrdiff_t tables[] = {offsetOf(&original.Headers()), offsetOf(&original.Section(0)),
                                     offsetOf(&original.Library()), offsetOf(&original.Relocations())};

    int refused = 0;
    for (int round = 0; round < 150; ++round) {
        Copy copy = original;
        for (int i = 0; i < 4; ++i) {
            // The damage starts at the headers or later, so the field that holds the headers'
            // offset stays intact and WithChecksum still finds where to write.
            copy.file[random.Pick(tables) + random.Between(0, sizeof(pe::Headers))] = random.Next();
        }
        // The lower bound comes from the original because the copy's own headers may be damaged by
        // now, and it keeps the header that WithChecksum writes to within the file.
        if (random.OneIn(8))
            copy.file.resize(random.Between(original.Headers().headersSize, copy.file.size()));
        try {
            // Loading may succeed or throw BadImage; an exception of another type is not caught
            // and fails the test.
            const sim::DllImage image{sim::ParsePeFile(copy.WithChecksum())};
        } catch (const sim::BadImage& error) {
            EXPECT_EQ(std::strchr(error.what(), '\n'), nullptr);
            ++refused;
        }
    }
    // Guards against a test that proves nothing: more than a third of the 150 rounds must really
    // have been refused.
    EXPECT_GT(refused, 50);

    // Cuts the file to its first bytes, among them none at all and the sizes just below and at the
    // 64 bytes of a DOS header. The parser must throw BadImage for each and not read past the end.
    for (const int size : {0, 1, 2, 63, 64, 200}) {
        EXPECT_THROW(sim::ParsePeFile(File(original.file.begin(), original.file.begin() + size)),
                     sim::BadImage);
    }
}

}  // namespace
