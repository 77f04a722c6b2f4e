/*
 * Answers CPUID from a configured identity and plays the two PCI configuration ports, logging each
 * access it accepts. A function or port outside the few known ones ends in Fault.
 */
#include "sim/processor.h"

#include "sim/fault.h"

namespace sim {
namespace {

constexpr std::uint32_t kVendorFunction = 0;
constexpr std::uint32_t kFeaturesFunction = 1;
constexpr std::uint32_t kExtendedLimitFunction = 0x80000000;
constexpr std::uint32_t kExtendedFeaturesFunction = 0x80000001;

constexpr std::uint32_t kEmptySlot = 0xFFFFFFFF;

CpuidResult AnswerVendor(const std::string& vendor) {
    // CPUID spells the vendor through ebx, edx, ecx, so "GenuineIntel" goes out as "Genu", "ineI",
    // "ntel". A shorter name leaves zero bytes, a longer one is cut at 12.
    std::uint32_t words[3] = {};
    vendor.copy(reinterpret_cast<char*>(words), sizeof words);
    return {.eax = kFeaturesFunction, .ebx = words[0], .ecx = words[2], .edx = words[1]};
}

}  // namespace

CpuidResult AnswerCpuid(const ProcessorConfig& processor, std::uint32_t function) {
    if (!processor.hasCpuid) Fault("CPUID on a processor that has none");
    const bool extended = processor.extendedFeatures != 0;
    if (function == kVendorFunction) return AnswerVendor(processor.vendor);
    if (function == kFeaturesFunction) return {processor.signature, 0, 0, processor.features};
    // A limit of 0 tells the caller that there are no extended functions to ask for.
    if (function == kExtendedLimitFunction) return {extended ? kExtendedFeaturesFunction : 0, 0, 0, 0};
    if (function == kExtendedFeaturesFunction && extended) return {0, 0, 0, processor.extendedFeatures};
    Fault("CPUID function %#x, which the processor does not have", function);
}

std::uint32_t ConfigurationPorts::Read(std::uint16_t port) {
    if (port != kAddressPort && port != kDataPort) Fault("read of port %#x", port);
    // The address port gives back what was last written; the data port ignores that address.
    const std::uint32_t value = port == kAddressPort ? address_ : kEmptySlot;
    log_.push_back({PortAccess::Read, port, value});
    return value;
}

void ConfigurationPorts::Write(std::uint16_t port, std::uint32_t value) {
    if (port != kAddressPort) Fault("write to port %#x", port);
    address_ = value;
    log_.push_back({PortAccess::Write, port, value});
}

}  // namespace sim
