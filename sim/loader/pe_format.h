// The records of a 32-bit Portable Executable file. An "address" in them is an offset into the image as it
// lies in memory, which differs from the offset into the file.
#pragma once

#include <cstdint>

namespace sim::pe {

constexpr std::uint16_t kDosSignature = 0x5A4D;  // "MZ"
constexpr std::uint32_t kHeadersOffsetField = 0x3C;
constexpr std::uint32_t kSignature = 0x4550;  // "PE"
constexpr std::uint16_t kMachineX86 = 0x14C;
constexpr std::uint16_t kFormat32Bit = 0x10B;
constexpr std::uint16_t kSubsystemNative = 1;

namespace image_flag {
constexpr std::uint16_t kRelocationsStripped = 0x0001;
constexpr std::uint16_t kDll = 0x2000;
}  // namespace image_flag

namespace section_flag {
constexpr std::uint32_t kExecute = 0x20000000;
constexpr std::uint32_t kWrite = 0x80000000;
}  // namespace section_flag

struct Version {
    std::uint16_t major;
    std::uint16_t minor;

    bool operator==(const Version&) const = default;
};

struct Directory {
    std::uint32_t address;
    std::uint32_t size;
};

struct Headers {
    std::uint32_t signature;
    std::uint16_t machine;
    std::uint16_t sectionCount;
    std::uint32_t timeStamp;
    std::uint32_t symbolsOffset;
    std::uint32_t symbolCount;
    std::uint16_t optionalHeaderSize;  // counted from `format`; the section table follows
    std::uint16_t flags;

    std::uint16_t format;
    std::uint16_t linkerVersion;
    std::uint32_t codeSize;
    std::uint32_t dataSize;
    std::uint32_t zeroedDataSize;
    std::uint32_t entryPoint;
    std::uint32_t codeAddress;
    std::uint32_t dataAddress;
    std::uint32_t preferredBase;
    std::uint32_t sectionAlignment;
    std::uint32_t fileAlignment;
    Version systemVersion;
    Version imageVersion;
    Version subsystemVersion;
    std::uint32_t reserved;
    std::uint32_t imageSize;
    std::uint32_t headersSize;
    std::uint32_t checksum;
    std::uint16_t subsystem;
    std::uint16_t dllFlags;
    std::uint32_t stackAndHeapSizes[4];
    std::uint32_t loaderFlags;
    std::uint32_t directoryCount;
    Directory exports;
    Directory imports;
    Directory resources;
    Directory exceptions;
    Directory certificates;
    Directory relocations;
    Directory otherDirectories[10];
};
static_assert(sizeof(Headers) == 248);

struct Section {
    char name[8];
    std::uint32_t size;
    std::uint32_t address;
    std::uint32_t sizeInFile;
    std::uint32_t fileOffset;
    std::uint32_t objectFileFields[3];
    std::uint32_t flags;

    bool Holds(std::uint32_t imageAddress) const { return imageAddress - address < size; }
};
static_assert(sizeof(Section) == 40);

// One for each library; a record of zeros ends the list.
struct ImportedLibrary {
    std::uint32_t namesAddress;  // of a zero-ended list of addresses, each of a 16-bit hint and a name
    std::uint32_t timeStamp;
    std::uint32_t forwarders;
    std::uint32_t libraryNameAddress;
    std::uint32_t slotsAddress;  // of the pointers that the loader fills in
};
static_assert(sizeof(ImportedLibrary) == 20);

// Followed by 16-bit entries, each a kind and an offset into the page.
struct RelocationBlock {
    std::uint32_t pageAddress;
    std::uint32_t size;
};

constexpr int kRelocationKindShift = 12;
constexpr std::uint16_t kRelocationOffsetMask = 0xFFF;
constexpr int kRelocationPadding = 0;
constexpr int kRelocationPointer = 3;

}  // namespace sim::pe
