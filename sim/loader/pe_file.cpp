/*
 * Parses a driver's file in two stages. The headers and the section table are read from the file's
 * own bytes and checked; then the sections are laid out as they will lie in memory, and
 * relocations and imports are read from that image, since their addresses count from its start.
 * Every read goes through Slice, which checks its bounds, and whatever does not fit ends the parse
 * with BadImage.
 */
#include "sim/loader/pe_file.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstring>
#include <fstream>

#include "platform/types.h"

namespace sim {
namespace {

using Bytes = std::span<const std::uint8_t>;

constexpr pe::Version kWindows2000{5, 0};
constexpr std::string_view kGraphicsEngine = "win32k.sys";

// Far beyond any driver. They bound the memory and the time that a damaged file can cost.
constexpr std::uint32_t kLargestImage = 32 << 20;
constexpr std::size_t kMostImports = 4096;
constexpr std::size_t kLongestName = 255;

void Require(bool condition, std::string_view complaint) {
    if (!condition) throw BadImage{std::string{complaint}};
}

// Offsets are 64 bits wide so that no sum of the file's 32-bit fields can wrap.
Bytes Slice(Bytes bytes, std::uint64_t offset, std::uint64_t size, const char* what) {
    if (offset + size > bytes.size()) throw BadImage{std::string{what} + " is cut off or out of bounds"};
    return bytes.subspan(offset, size);
}

// Copies the record out, because the file may place it at an address that does not suit its
// alignment.
template <typename Record>
Record Read(Bytes bytes, std::uint64_t offset, const char* what) {
    Record record;
    std::memcpy(&record, Slice(bytes, offset, sizeof record, what).data(), sizeof record);
    return record;
}

std::string ReadName(Bytes image, std::uint64_t address) {
    std::string name;
    // Reads one byte at a time, so a name without its closing zero ends in an exception at the
    // edge of the image.
    while (const auto letter = Read<std::uint8_t>(image, address + name.size(), "an imported name")) {
        Require(std::isgraph(letter) && name.size() < kLongestName, "an imported name is damaged");
        name += static_cast<char>(letter);
    }
    return name;
}

std::uint64_t FindHeaders(Bytes file) {
    // The size is tested first, so that a file of two bytes or fewer is called no Windows image
    // rather than cut off. The offset returned is not checked here: that is left to the Read that
    // uses it.
    Require(file.size() > sizeof pe::kDosSignature &&
                Read<std::uint16_t>(file, 0, "the header") == pe::kDosSignature,
            "not a Windows image");
    return Read<std::uint32_t>(file, pe::kHeadersOffsetField, "the header");
}

pe::Headers ReadHeaders(Bytes file) {
    const auto headers = Read<pe::Headers>(file, FindHeaders(file), "the header");
    Require(headers.signature == pe::kSignature, "not a Windows image");
    Require(headers.machine == pe::kMachineX86 && headers.format == pe::kFormat32Bit,
            "not a 32-bit x86 image");
    Require(headers.flags & pe::image_flag::kDll, "not a DLL");
    Require(headers.subsystem == pe::kSubsystemNative, "the subsystem is not the native one");
    Require(headers.subsystemVersion == kWindows2000, "the subsystem version is not 5.0");
    Require(headers.checksum == ComputePeChecksum(file), "the checksum is wrong");
    Require(headers.imageSize <= kLargestImage, "the image is too large");
    return headers;
}

std::vector<pe::Section> ReadSections(Bytes file, const pe::Headers& headers) {
    const std::uint64_t table =
        FindHeaders(file) + offsetof(pe::Headers, format) + headers.optionalHeaderSize;
    std::vector<pe::Section> sections;
    // Each section must start at or after the end of the one before, and the first after the
    // headers. The ends therefore never decrease, and testing the last against the image size
    // covers them all, and the headers as well. LayOut relies on this when it copies without
    // further checks.
    std::uint64_t end = headers.headersSize;
    for (std::size_t i = 0; i < headers.sectionCount; ++i) {
        const auto section = Read<pe::Section>(file, table + i * sizeof(pe::Section), "the section table");
        Require(section.address >= end && section.address % kPageSize == 0, "a section is misplaced");
        end = std::uint64_t{section.address} + section.size;
        sections.push_back(section);
    }
    Require(end <= headers.imageSize, "a section lies outside the image");
    return sections;
}

// The section must also be executable, since only such sections are mapped with the right to run.
void RequireEntryPointInCode(const PeFile& dll) {
    const auto holdsEntry = [&](const pe::Section& section) {
        return section.Holds(dll.headers.entryPoint) && (section.flags & pe::section_flag::kExecute);
    };
    Require(std::ranges::any_of(dll.sections, holdsEntry), "the entry point lies outside the code");
}

std::vector<std::uint8_t> LayOut(Bytes file, const PeFile& dll) {
    // The image starts out as zeros, which is what a section holds beyond its contents in the
    // file. With a size of 0x1234 and 0x400 bytes in the file, the last 0xE34 stay zero. If the
    // file holds more than the size, the surplus is dropped.
    std::vector<std::uint8_t> image(dll.headers.imageSize);
    std::ranges::copy(Slice(file, 0, dll.headers.headersSize, "the header"), image.begin());
    for (const pe::Section& section : dll.sections) {
        const Bytes contents =
            Slice(file, section.fileOffset, std::min(section.size, section.sizeInFile), "a section");
        std::ranges::copy(contents, image.begin() + section.address);
    }
    return image;
}

void ReadRelocationEntries(Bytes entries, std::uint64_t pageAddress, PeFile& dll) {
    for (std::size_t offset = 0; offset < entries.size(); offset += sizeof(std::uint16_t)) {
        const auto entry = Read<std::uint16_t>(entries, offset, "a relocation");
        // The top four bits are the kind and the rest the offset: 0x3010 in the page at 0x1000 is
        // a pointer at 0x1010.
        const int kind = entry >> pe::kRelocationKindShift;
        if (kind == pe::kRelocationPadding) continue;
        Require(kind == pe::kRelocationPointer, "a relocation is of an unknown kind");

        const std::uint64_t address = pageAddress + (entry & pe::kRelocationOffsetMask);
        Require(address + sizeof(std::uint32_t) <= dll.image.size(), "a relocation lies outside the image");
        dll.relocations.push_back(static_cast<std::uint32_t>(address));
    }
}

void ReadRelocations(PeFile& dll) {
    const pe::Directory& directory = dll.headers.relocations;
    Bytes blocks = Slice(dll.image, directory.address, directory.size, "the relocation table");
    while (!blocks.empty()) {
        const auto block = Read<pe::RelocationBlock>(blocks, 0, "a relocation block");
        // The lower bound also keeps the loop moving: a block of size 0 would be read again
        // forever.
        Require(block.size >= sizeof block && block.size <= blocks.size(), "a relocation block is damaged");
        ReadRelocationEntries(blocks.first(block.size).subspan(sizeof block), block.pageAddress, dll);
        blocks = blocks.subspan(block.size);
    }
    // An empty table is refused because the image is never run at its preferred base.
    Require(!dll.relocations.empty() && !(dll.headers.flags & pe::image_flag::kRelocationsStripped),
            "the image has no relocations");
}

void ReadImportsFrom(const pe::ImportedLibrary& library, PeFile& dll) {
    const std::string libraryName = ReadName(dll.image, library.libraryNameAddress);
    Require(libraryName == kGraphicsEngine, "a display driver cannot import from " + libraryName);

    // The lists of names and slots run in parallel, so one offset serves both: the third import
    // has offset 8 in each. A zero entry among the names ends them.
    for (std::uint64_t offset = 0;; offset += sizeof(std::uint32_t)) {
        const std::uint64_t hintAddress =
            Read<std::uint32_t>(dll.image, library.namesAddress + offset, "an import");
        if (hintAddress == 0) return;

        const std::uint64_t slot = library.slotsAddress + offset;
        Require(slot + sizeof(std::uint32_t) <= dll.image.size(), "an import lies outside the image");
        // Several library records may point to the same list of names, so the size of the image
        // alone does not limit the count.
        Require(dll.imports.size() < kMostImports, "the image has too many imports");
        dll.imports.push_back(
            {ReadName(dll.image, hintAddress + sizeof(std::uint16_t)), static_cast<std::uint32_t>(slot)});
    }
}

void ReadImports(PeFile& dll) {
    Require(dll.headers.imports.address != 0, "the image has no imports");
    // The record without a library name ends the table; the size in the directory is not
    // consulted.
    for (std::uint64_t address = dll.headers.imports.address;; address += sizeof(pe::ImportedLibrary)) {
        const auto library = Read<pe::ImportedLibrary>(dll.image, address, "the import table");
        if (library.libraryNameAddress == 0) return;
        ReadImportsFrom(library, dll);
    }
}

}  // namespace

std::vector<std::uint8_t> ReadImageFile(const std::filesystem::path& path) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    Require(!error, error.message());
    Require(size <= kLargestImage, "the file is too large");

    std::vector<std::uint8_t> file(size);
    std::ifstream stream{path, std::ios::binary};
    stream.read(reinterpret_cast<char*>(file.data()), std::ssize(file));
    // Also fails if the file could not be opened or has become shorter since its size was taken.
    Require(stream.good(), "the file cannot be read");
    return file;
}

PeFile ParsePeFile(Bytes file) {
    PeFile dll;
    dll.headers = ReadHeaders(file);
    dll.sections = ReadSections(file, dll.headers);
    RequireEntryPointInCode(dll);
    // Has to come before the relocations and imports, which are read from dll.image.
    dll.image = LayOut(file, dll);
    ReadRelocations(dll);
    ReadImports(dll);
    return dll;
}

// The sum of the file's 16-bit words with the carries folded back in, plus its size. The checksum's own
// field counts as zero.
std::uint32_t ComputePeChecksum(Bytes file) {
    const std::uint64_t field = FindHeaders(file) + offsetof(pe::Headers, checksum);
    // Carries gather in the upper bits and are folded in after the loop, repeatedly if need be:
    // 0x1FFFF becomes 0x10000 and then 1.
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < file.size(); ++i) {
        // Before the field the difference wraps to a huge value, so one comparison leaves out just
        // the field's bytes. Even offsets give the low half of a word and odd ones the high half;
        // a last byte without a partner counts as a low half.
        if (i - field >= sizeof(pe::Headers::checksum)) sum += file[i] << (i % 2 * 8);
    }
    while (sum > UINT16_MAX) sum = (sum & UINT16_MAX) + (sum >> 16);
    return static_cast<std::uint32_t>(sum + file.size());
}

}  // namespace sim
