// The throttle. A queue full of large copies keeps the chip busy for so long that the pointer would lag;
// when such a queue is found, every 2-D kick waits for the chip until the pointer has moved for a while.
#include "core/channel_operations.h"
#include "core/timing.h"

namespace {

constexpr ULONG kLongWaitMilliseconds = 20;
constexpr ULONG kMillisecondsPerThrottledMove = 2;

// A single buffer has no switches at which to measure, so there it is done by the dwords queued.
constexpr ULONG kMeasurementDwords = 0x10000;
constexpr ULONG kMeasurementLoadThreshold = 0x3200000;

bool IsDrawing2D(const DmaChannel& channel) {
    return channel.pAdapterShared->engineOwner == EngineOwner::Gdi;
}

void ThrottleIfQueueIsLong(DmaChannel& channel) {
    const LONGLONG llStart = GetTimeStamp();
    WaitWhileBusy(channel);
    const auto cMilliseconds = static_cast<ULONG>((GetTimeStamp() - llStart) / channel.llTicksPerMillisecond);
    if (cMilliseconds <= kLongWaitMilliseconds) return;
    channel.flFlags |= channel_flag::kThrottle;
    channel.cThrottleLimit = cMilliseconds / kMillisecondsPerThrottledMove;
}

void StartMeasurement(DmaChannel& channel) {
    channel.cThrottleMoves = 0;
    channel.ulLoadCounter = 0;
    channel.cDwordsQueued = 0;
}

void EndMeasurement(DmaChannel& channel, ULONG ulLoadThreshold) {
    const bool bThrottled = channel.flFlags & channel_flag::kThrottle;
    if (!bThrottled && channel.ulLoadCounter > ulLoadThreshold && IsDrawing2D(channel)) {
        ThrottleIfQueueIsLong(channel);
    }
    StartMeasurement(channel);
}

}  // namespace

void MeasureLoadAtSwitch(DmaChannel& channel, const DmaBuffer& bufferLeft) {
    EndMeasurement(channel, bufferLeft.ulLoadThreshold);
}

void MeasureLoadAtKick(DmaChannel& channel, ULONG ulEndAddress) {
    const ULONG ulLastEndAddress = channel.ulLastEndAddress;
    if (ulLastEndAddress == 0 || !IsDrawing2D(channel)) return;
    if (ulEndAddress <= ulLastEndAddress) {
        StartMeasurement(channel);
        return;
    }
    channel.cDwordsQueued += (ulEndAddress - ulLastEndAddress) / sizeof(ULONG);
    if (channel.cDwordsQueued > kMeasurementDwords) EndMeasurement(channel, kMeasurementLoadThreshold);
}

void ApplyThrottle(DmaChannel& channel) {
    if (IsDrawing2D(channel)) WaitWhileBusy(channel);
}

void CountThrottledMove(DmaChannel& channel) {
    if (channel.flFlags & channel_flag::kThrottle && ++channel.cThrottleMoves > channel.cThrottleLimit) {
        channel.flFlags &= ~channel_flag::kThrottle;
    }
}
