// What the driver can find out about the computer around the board: the processor's identity, the
// system's architecture and the PCI configuration ports.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/machine.h"

namespace sim {

// The DLL asks the real processor, so only the linked driver sees the identity given here.
struct ProcessorConfig {
    int count = 1;
    bool hasCpuid = true;
    std::string vendor = "GenuineIntel";
    std::uint32_t signature = 0x683;      // family, model and stepping
    std::uint32_t features = 0x02801030;  // SSE, MMX, MTRR, MSR and the time-stamp counter
    std::uint32_t extendedFeatures = 0;   // 0: there are no extended functions
    SystemArchitecture architecture = SystemArchitecture::Standard;
};

CpuidResult AnswerCpuid(const ProcessorConfig& processor, std::uint32_t function);

struct PortAccess {
    enum Kind { Read, Write } kind;
    std::uint16_t port;
    std::uint32_t value;

    bool operator==(const PortAccess&) const = default;
};

// The only ports there are. The data port reads as an empty slot does.
class ConfigurationPorts {
public:
    static constexpr std::uint16_t kAddressPort = 0xCF8;
    static constexpr std::uint16_t kDataPort = 0xCFC;

    std::uint32_t Read(std::uint16_t port);
    void Write(std::uint16_t port, std::uint32_t value);

    // Every access so far.
    std::vector<PortAccess>& Log() { return log_; }

private:
    std::uint32_t address_ = 0;
    std::vector<PortAccess> log_;
};

}  // namespace sim
