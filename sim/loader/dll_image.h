// The real DLL, loaded as the kernel would load it: mapped away from its preferred base, relocated, and
// bound to the graphics engine's services. Only one may exist at a time.
#pragma once

#include <memory>

#include "sim/loader/driver_image.h"
#include "sim/loader/pe_file.h"
#include "sim/loader/service_thunks.h"
#include "sim/loader/traps.h"

namespace sim {

class DllImage final : public DriverImage {
public:
    // Both throw BadImage.
    explicit DllImage(const std::filesystem::path& path) : DllImage{ParsePeFile(ReadImageFile(path))} {}
    explicit DllImage(const PeFile& dll);

    DriverEntry EntryPoint() const override { return entryPoint_; }

private:
    struct Unmap {
        std::size_t size;
        void operator()(std::uint8_t* base) const;
    };
    using Mapping = std::unique_ptr<std::uint8_t, Unmap>;

    static Mapping Map(std::size_t size);
    static Mapping Load(const PeFile& dll, ServiceThunks& thunks);

    ServiceThunks thunks_;
    Mapping mapping_;
    DriverEntry entryPoint_;
    Traps traps_;
};

}  // namespace sim
