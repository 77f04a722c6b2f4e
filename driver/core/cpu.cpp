/*
 * Turns the answers of the CPUID instruction into a mask of feature flags, and answers a few
 * single questions about the processor's family and 3DNow!. Cpuid is reached only through
 * QueryProcessor, whose zeros for a missing function make the tests built on it fail without
 * checks of their own. Nothing is cached, so each question queries the processor again.
 */
#include "core/cpu.h"

#include <string_view>

#include "platform/machine.h"

namespace {

constexpr ULONG kVendorFunction = 0;
constexpr ULONG kFeatureFunction = 1;
constexpr ULONG kExtendedRange = 0x80000000;
constexpr ULONG kExtendedFeatureFunction = kExtendedRange + 1;

// The feature function's EAX holds the family, the model and the stepping, four bits each.
constexpr ULONG kSignatureMask = 0xFFF;
constexpr ULONG kFamilyShift = 8;
constexpr ULONG kFamily6 = 6;
constexpr ULONG kFirstAmdWithWriteCombining = 0x588;

constexpr ULONG kExtended3DNow = 1u << 31;
constexpr ULONG kExtended3DNowPlus = 1u << 30;

struct FeatureBit {
    ULONG ulEdxBit;
    FLONG flCpu;
};

constexpr FeatureBit kFeatureBits[] = {
    {1 << 4, cpu::kTimeStampCounter},
    {1 << 5, cpu::kModelRegisters},
    {1 << 12, cpu::kMemoryTypeRanges},
    {1 << 23, cpu::kMmx},
    {1 << 25, cpu::kSse},
};

// Zeros for a function that the processor lacks: the first function of each range tells the range's last.
CpuidResult QueryProcessor(ULONG ulFunction) {
    // For 0x80000001 the mask leaves 0x80000000, whose EAX must be at least 0x80000001 for the
    // query to go ahead.
    if (!HasCpuid() || Cpuid(ulFunction & kExtendedRange).eax < ulFunction) return {};
    return Cpuid(ulFunction);
}

bool IsMadeBy(std::string_view vendor) {
    const CpuidResult result = QueryProcessor(kVendorFunction);
    // The vendor's twelve letters lie in EBX, EDX and ECX, in that order. Without CPUID they are
    // all zero and match no name.
    const ULONG aulName[] = {result.ebx, result.edx, result.ecx};
    return vendor == std::string_view{reinterpret_cast<const char*>(aulName), sizeof(aulName)};
}

ULONG ProcessorSignature() {
    return QueryProcessor(kFeatureFunction).eax & kSignatureMask;
}

FLONG VendorFeatures() {
    if (IsMadeBy("GenuineIntel")) return cpu::kIntel;
    if (!IsMadeBy("AuthenticAMD")) return 0;

    FLONG flCpu = cpu::kAmd;
    // Compares family, model and stepping as one number, the family weighing most: 0x588 is family
    // 5, model 8, stepping 8, so 0x580 fails and any family 6 part, such as 0x612, passes.
    if (ProcessorSignature() >= kFirstAmdWithWriteCombining) flCpu |= cpu::kAmdWriteCombining;
    if (Has3DNow()) flCpu |= cpu::kAmd3DNow;
    return flCpu;
}

}  // namespace

FLONG DetectCpuFeatures() {
    // kKnown is set in every result, so even a processor without CPUID gives a mask that is not
    // zero.
    if (!HasCpuid()) return cpu::kKnown;

    FLONG flCpu = cpu::kKnown | cpu::kCpuid | VendorFeatures();
    const ULONG ulFeatures = QueryProcessor(kFeatureFunction).edx;
    for (const FeatureBit& feature : kFeatureBits) {
        if (ulFeatures & feature.ulEdxBit) flCpu |= feature.flCpu;
    }
    return flCpu;
}

bool IsFamily6Processor() {
    // The family must match exactly: 0x686 gives 6, while 0xF24 gives 15 and fails.
    return ProcessorSignature() >> kFamilyShift == kFamily6;
}

bool Has3DNow() {
    return QueryProcessor(kExtendedFeatureFunction).edx & kExtended3DNow;
}

bool HasExtended3DNow() {
    constexpr ULONG kBoth = kExtended3DNow | kExtended3DNowPlus;
    return (QueryProcessor(kExtendedFeatureFunction).edx & kBoth) == kBoth;
}
