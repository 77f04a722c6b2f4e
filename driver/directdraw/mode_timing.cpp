#include "directdraw/mode_timing.h"

#include <algorithm>
#include <span>

#include "core/pdev.h"

namespace {

using TimingLimits = std::array<TimingLimit, kLimitTriples>;

// A mode takes the first row that is at least as large. Every row serves all depths.
constexpr SIZEL kCommonRows[] = {{400, 300},  {512, 384},  {640, 480},   {800, 600},  {1024, 768},
                                 {1152, 864}, {1280, 960}, {1280, 1024}, {1600, 1200}};
constexpr SIZEL kOtherMemoryRows[] = {{400, 300},  {512, 384},  {640, 400},  {640, 480},   {800, 600},
                                      {1024, 768}, {1152, 864}, {1280, 960}, {1280, 1024}, {1600, 1200}};
constexpr SIZEL kPlainOverlayRows[] = {{320, 400},   {400, 300},   {512, 384},  {640, 480},
                                       {800, 600},   {1024, 768},  {1152, 864}, {1280, 960},
                                       {1280, 1024}, {1600, 1024}, {1600, 1200}};

// A row's clocks fall from its top clock in steps of a fortieth. The top clock grows with the row's area.
constexpr ULONG kClockSteps = 40;
constexpr ULONG kClocksPerRow = 32;
constexpr ULONG kBaseArea = 640 * 480;

// Cautious enough for every clock, and for whatever the second CRTC does.
constexpr TimingLimits kCautiousLimits = [] {
    TimingLimits aLimits;
    aLimits.fill({1024, 500, 0});
    return aLimits;
}();

// Where the record's triples are found in a table's entry.
struct TripleRun {
    ULONG iFirst;
    ULONG cTriples;
};
constexpr TripleRun kRecordOrder[] = {{0, kLimitTriples}};
constexpr TripleRun kEnhancedOrder[] = {{0, 22}, {32, 2}, {26, 6}, {22, 4}};

struct TimingTable {
    std::span<const SIZEL> rows;
    ULONG ulTopClockHz;  // of the rows up to kBaseArea
    const TimingLimits* pLimits;
    std::span<const TripleRun> order;
};

constexpr TimingTable kKnownMemoryTable{kCommonRows, 84'697'600, &kCautiousLimits, kEnhancedOrder};
constexpr TimingTable kOtherMemoryTable{kOtherMemoryRows, 74'048'000, &kCautiousLimits, kEnhancedOrder};
constexpr TimingTable kPlainOverlayTable{kPlainOverlayRows, 51'712'000, &kCautiousLimits, kRecordOrder};

// By the speed that the board's straps give its memory.
constexpr const TimingTable* kEnhancedTables[straps::kFieldMask + 1] = {
    &kOtherMemoryTable, &kKnownMemoryTable, &kKnownMemoryTable, &kKnownMemoryTable,
    &kOtherMemoryTable, &kOtherMemoryTable, &kOtherMemoryTable, &kOtherMemoryTable};

const TimingTable& ChooseTable(const PDEV& pdev) {
    const AdapterInfo& info = *pdev.pInfo;
    if (!(info.flFitted & fitted::kEnhancedOverlay) || pdev.options.bForceOverlayBandwidthTable) {
        return kPlainOverlayTable;
    }
    return *kEnhancedTables[info.flStraps >> straps::kMemorySpeedShift & straps::kFieldMask];
}

// In kHz.
ULONG ClockOfEntry(const TimingTable& table, SIZEL sizlRow, ULONG iEntry) {
    constexpr ULONGLONG kDivisor = ULONGLONG{kBaseArea} * kClockSteps * 1000;
    const ULONG cArea = std::max<ULONG>(sizlRow.cx * sizlRow.cy, kBaseArea);
    return ULONGLONG{table.ulTopClockHz} * cArea * (kClockSteps - iEntry) / kDivisor;
}

// The lowest of the row's clocks that is not below the mode's, or 0.
ULONG CoveringClock(const TimingTable& table, SIZEL sizlRow, ULONG ulModeClock) {
    ULONG ulCovering = 0;
    for (ULONG i = 0; i < kClocksPerRow; i++) {
        const ULONG ulClock = ClockOfEntry(table, sizlRow, i);
        if (ulClock < ulModeClock) break;
        ulCovering = ulClock;
    }
    return ulCovering;
}

}  // namespace

bool FindModeTiming(const PDEV& pdev, ModeTimingRecord& record) {
    record = {};
    const CrtcInfo& crtc = pdev.pInfo->aCrtc[0];
    const TimingTable& table = ChooseTable(pdev);
    const auto row = std::ranges::find_if(table.rows, [&](SIZEL sizl) {
        return static_cast<ULONG>(sizl.cx) >= crtc.ulWidth && static_cast<ULONG>(sizl.cy) >= crtc.ulHeight;
    });
    if (row == table.rows.end()) return false;
    record.ulPixelClock = CoveringClock(table, *row, pdev.mode.ulPixelClock);
    if (record.ulPixelClock == 0) return false;

    record.ulWidth = crtc.ulWidth;
    record.ulHeight = crtc.ulHeight;
    record.cBitsPerPixel = pdev.mode.cjPixel * 8;
    auto next = record.aLimits.begin();
    for (const TripleRun& run : table.order)
        next = std::copy_n(&(*table.pLimits)[run.iFirst], run.cTriples, next);
    return true;
}
