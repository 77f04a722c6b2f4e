/*
 * Turns a parsed PeFile into code that can be called. The image is copied into fresh writable
 * pages, its pointers are moved to the new base, its import slots are filled with thunks, and only
 * then does each section get its final protection. A step that fails throws BadImage, and the
 * mapping is released by its owner.
 */
#include "sim/loader/dll_image.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>

#include "sim/engine/exports.h"

namespace sim {
namespace {

void Store(std::uint8_t* at, std::uintptr_t pointer) {
    std::memcpy(at, &pointer, sizeof pointer);
}

void Relocate(const PeFile& dll, std::uint8_t* base) {
    // The distance may wrap, and the sum wraps back: from 0x10000000 to 0x0F000000 it is
    // 0xFF000000, which takes the pointer 0x10001234 to 0x0F001234.
    const std::uintptr_t distance = reinterpret_cast<std::uintptr_t>(base) - dll.headers.preferredBase;
    for (const std::uint32_t address : dll.relocations) {
        std::uintptr_t pointer = 0;
        std::memcpy(&pointer, base + address, sizeof pointer);
        Store(base + address, pointer + distance);
    }
}

void BindImports(const PeFile& dll, std::uint8_t* base, ServiceThunks& thunks) {
    for (const PeFile::Import& import : dll.imports) {
        const auto service = FindService(import.name);
        if (!service) throw BadImage{"the graphics engine has no service " + import.name};
        Store(base + import.slotAddress, reinterpret_cast<std::uintptr_t>(thunks.Add(service)));
    }
    // Sealing makes the thunks read-only, so it has to follow the last Add.
    thunks.Seal();
}

void Protect(std::uint8_t* start, std::size_t size, int protection) {
    if (mprotect(start, size, protection) != 0) throw BadImage{"a section cannot be given its protection"};
}

void ProtectSections(const PeFile& dll, std::uint8_t* base) {
    // Covers the headers and the gaps between sections too, which no section's own protection
    // reaches.
    Protect(base, dll.image.size(), PROT_READ);
    for (const pe::Section& section : dll.sections) {
        Protect(base + section.address, section.size,
                PROT_READ | (section.flags & pe::section_flag::kWrite ? PROT_WRITE : 0) |
                    (section.flags & pe::section_flag::kExecute ? PROT_EXEC : 0));
    }
}

}  // namespace

// The members are built in the order of their declaration: Load needs the thunks, and the entry
// point and the traps need the mapping.
DllImage::DllImage(const PeFile& dll)
    : thunks_{dll.imports.size()},
      mapping_{Load(dll, thunks_)},
      entryPoint_{reinterpret_cast<DriverEntry>(mapping_.get() + dll.headers.entryPoint)},
      traps_{{mapping_.get(), dll.image.size()}} {}

void DllImage::Unmap::operator()(std::uint8_t* base) const {
    munmap(base, size);
}

DllImage::Mapping DllImage::Map(std::size_t size) {
    void* base = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) throw BadImage{"there is no room for the image"};
    return Mapping{static_cast<std::uint8_t*>(base), Unmap{size}};
}

DllImage::Mapping DllImage::Load(const PeFile& dll, ServiceThunks& thunks) {
    // At the preferred base a missing relocation would go unnoticed. The second mapping is made while the
    // first still holds that address.
    Mapping mapping = Map(dll.image.size());
    if (reinterpret_cast<std::uintptr_t>(mapping.get()) == dll.headers.preferredBase) {
        mapping = Map(dll.image.size());
    }

    std::ranges::copy(dll.image, mapping.get());
    Relocate(dll, mapping.get());
    BindImports(dll, mapping.get(), thunks);
    ProtectSections(dll, mapping.get());
    return mapping;
}

}  // namespace sim
