// The one way in which the driver calls the miniport: `MpCall<ioctl::QueryChipType>(hDriver, ulType)`.
// It takes the buffers that the control has, input first, and is true when the miniport accepted the call.
#pragma once

#include <concepts>
#include <span>

#include "platform/gdi_services.h"
#include "platform/io_control.h"

template <typename Buffer>
concept FixedBuffer = !std::is_empty_v<Buffer>;

inline bool SendIoControl(HANDLE hDriver, DWORD dwCode, const void* pvInput, ULONG cjInput, void* pvOutput,
                          ULONG cjOutput) {
    DWORD cjReturned;
    return EngDeviceIoControl(hDriver, dwCode, pvInput, cjInput, pvOutput, cjOutput, &cjReturned) == NO_ERROR;
}

// Input and output may be the same object. A failed call leaves the output as it was.
template <typename Control>
requires FixedBuffer<typename Control::Input> && FixedBuffer<typename Control::Output>
bool MpCall(HANDLE hDriver, const typename Control::Input& input, typename Control::Output& output) {
    return SendIoControl(hDriver, Control::kCode, &input, Control::kInputSize, &output, Control::kOutputSize);
}

template <typename Control>
requires FixedBuffer<typename Control::Input> && std::same_as<typename Control::Output, NoBuffer>
bool MpCall(HANDLE hDriver, const typename Control::Input& input) {
    return SendIoControl(hDriver, Control::kCode, &input, Control::kInputSize, nullptr, 0);
}

template <typename Control>
requires std::same_as<typename Control::Input, NoBuffer> && FixedBuffer<typename Control::Output>
bool MpCall(HANDLE hDriver, typename Control::Output& output) {
    return SendIoControl(hDriver, Control::kCode, nullptr, 0, &output, Control::kOutputSize);
}

template <typename Control>
requires std::same_as<typename Control::Input, NoBuffer> && std::same_as<typename Control::Output, NoBuffer>
bool MpCall(HANDLE hDriver) {
    return SendIoControl(hDriver, Control::kCode, nullptr, 0, nullptr, 0);
}

template <typename Control, typename Element>
requires std::same_as<typename Control::Input, NoBuffer> &&
    std::same_as<typename Control::Output, SizedByCaller>
bool MpCall(HANDLE hDriver, std::span<Element> output) {
    return SendIoControl(hDriver, Control::kCode, nullptr, 0, output.data(), output.size_bytes());
}

template <typename Control>
requires std::same_as<typename Control::Input, SizedByCaller> &&
    std::same_as<typename Control::Output, SizedByCaller>
bool MpCall(HANDLE hDriver, std::span<const BYTE> input, std::span<BYTE> output) {
    return SendIoControl(hDriver, Control::kCode, input.data(), input.size(), output.data(), output.size());
}
