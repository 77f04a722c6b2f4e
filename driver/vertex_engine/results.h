// What the pipeline builder's operations report besides NO_ERROR. The values are the system's own.
#pragma once

#include "platform/io_control.h"

namespace sp_error {
constexpr DWORD kRefused = ERROR_INVALID_FUNCTION;
constexpr DWORD kNoInstance = ERROR_INVALID_HANDLE;
constexpr DWORD kOutOfSpace = ERROR_OUTOFMEMORY;  // reset the caches and ask again
constexpr DWORD kBadArgument = ERROR_INVALID_PARAMETER;
constexpr DWORD kMemoryTooSmall = ERROR_INSUFFICIENT_BUFFER;
constexpr DWORD kEmptyProgram = 230;
constexpr DWORD kBadDataset = 1003;
constexpr DWORD kCounterUnreadable = 1012;
constexpr DWORD kNotCreated = 1154;
constexpr DWORD kNoFreeSlot = 1158;
constexpr DWORD kNoClient = 1168;
constexpr DWORD kSlotNotAttached = 1394;
constexpr DWORD kDatasetUnreadable = 1804;
constexpr DWORD kNothingToAttachTo = 0x80040007;
constexpr DWORD kOptionsUnusable = 0x80040154;
}  // namespace sp_error
