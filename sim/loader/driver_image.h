// The driver's code and data, ready to be called: the DLL itself, or the same sources linked into this
// program. An image starts with the driver's variables at their initial values.
#pragma once

#include "platform/ddi.h"

namespace sim {

using DriverEntry = decltype(&DrvEnableDriver);

class DriverImage {
public:
    DriverImage() = default;
    DriverImage(const DriverImage&) = delete;
    DriverImage& operator=(const DriverImage&) = delete;
    virtual ~DriverImage() = default;

    virtual DriverEntry EntryPoint() const = 0;
};

}  // namespace sim
