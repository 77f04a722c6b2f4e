// How an I/O control is described: one type that carries its code and the types of its two buffers.
// The driver's calls and a miniport's size checks both come from that one description.
#pragma once

#include <type_traits>

#include "platform/types.h"

constexpr DWORD NO_ERROR = 0;
constexpr DWORD ERROR_INVALID_FUNCTION = 1;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_OUTOFMEMORY = 14;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;

struct NoBuffer {};

// A buffer whose length the caller chooses.
struct SizedByCaller {};

template <typename Buffer>
constexpr ULONG kBufferSize = std::is_empty_v<Buffer> ? 0 : sizeof(Buffer);

template <DWORD dwCode, typename InputType, typename OutputType, ULONG cjInput = kBufferSize<InputType>>
struct IoControl {
    using Input = InputType;
    using Output = OutputType;

    static constexpr DWORD kCode = dwCode;
    static constexpr ULONG kInputSize = cjInput;
    static constexpr ULONG kOutputSize = kBufferSize<OutputType>;
};

// A reply that ends with a word saying whether the rest of it means anything.
template <typename Value>
struct Validated {
    Value value;
    BOOL bValid;
};

#define ASSERT_BUFFERS(Control, cjInput, cjOutput) \
    static_assert(Control::kInputSize == (cjInput) && Control::kOutputSize == (cjOutput))
