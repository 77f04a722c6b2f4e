// The driver as linked into this program. Making a LinkedImage sets all the driver's variables back to
// their initial values, as loading the DLL afresh does, so only one may exist at a time.
#pragma once

#include "sim/loader/driver_image.h"

namespace sim {

class LinkedImage final : public DriverImage {
public:
    LinkedImage();
    ~LinkedImage() override;

    DriverEntry EntryPoint() const override { return DrvEnableDriver; }
};

}  // namespace sim
