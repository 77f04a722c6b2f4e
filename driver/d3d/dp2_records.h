// The shapes that the records of a command come in, and the handlers that are made from them: which of the
// records count, and what is called for them.
#pragma once

#include <type_traits>

#include "d3d/dp2_command.h"
#include "d3d/matrix.h"

// What follows a record before the next one begins; for most kinds, nothing.

constexpr ULONGLONG TailBytes(const D3DHAL_DP2SETLIGHT& change) {
    return change.dwDataType == D3DHAL_SETLIGHT_DATA ? sizeof(D3DLIGHT7) : 0;
}

constexpr ULONGLONG TailBytes(const D3DHAL_DP2UPDATEPALETTE& update) {
    return update.wNumEntries * sizeof(DWORD);
}

constexpr ULONGLONG TailBytes(const D3DHAL_DP2CREATEVERTEXSHADER& shader) {
    return ULONGLONG{shader.dwDeclSize} + shader.dwCodeSize;
}

constexpr ULONGLONG TailBytes(const D3DHAL_DP2CREATEPIXELSHADER& shader) {
    return shader.dwCodeSize;
}

constexpr ULONGLONG TailBytes(const D3DHAL_DP2SETVERTEXSHADERCONST& constants) {
    return ULONGLONG{constants.dwCount} * sizeof(Vector4);
}

constexpr ULONGLONG TailBytes(const D3DHAL_DP2DRAWRECTPATCH& patch) {
    return (patch.Flags & RTPATCHFLAG_HASSEGS ? sizeof(Vector4) : 0) +
           (patch.Flags & RTPATCHFLAG_HASINFO ? sizeof(D3DRECTPATCH_INFO) : 0);
}

template <typename Record>
concept HasTail = requires(const Record& record) {
    TailBytes(record);
};

template <typename Element>
std::span<const Element> TailOf(const HasTail auto& record) {
    return {reinterpret_cast<const Element*>(&record + 1),
            static_cast<ULONG>(TailBytes(record)) / sizeof(Element)};
}

template <typename Record>
ULONGLONG RecordBytes(const Record& record) {
    if constexpr (HasTail<Record>) return sizeof record + TailBytes(record);
    return sizeof record;
}

template <typename Record>
ULONGLONG MeasureRecords(const Dp2Call&, const Dp2Command& command, ULONG cjLeft) {
    if constexpr (!HasTail<Record>) return command.cItems * sizeof(Record);

    ULONGLONG cj = 0;
    for (ULONG i = 0; i < command.cItems; ++i) {
        if (cj + sizeof(Record) > cjLeft) return cj + sizeof(Record);
        cj += RecordBytes(command.At<Record>(cj));
    }
    return cj;
}

// The routine takes the context or the whole call, and may or may not have a result.
template <auto Apply, typename Record>
HRESULT ApplyRecord(Dp2Call& call, const Record& record) {
    auto& receiver = [&]() -> auto& {
        if constexpr (requires { Apply(call, record); }) {
            return call;
        } else {
            return call.ctx;
        }
    }
    ();
    if constexpr (std::is_void_v<decltype(Apply(receiver, record))>) {
        Apply(receiver, record);
        return DD_OK;
    } else {
        return Apply(receiver, record);
    }
}

// Stops at the first that fails.
template <typename Record, auto Apply>
HRESULT ApplyEach(Dp2Call& call, const Dp2Command& command) {
    for (ULONG i = 0, cjOffset = 0; i < command.cItems; ++i) {
        const Record& record = command.At<Record>(cjOffset);
        if (const HRESULT hr = ApplyRecord<Apply>(call, record); hr != DD_OK) return hr;
        cjOffset += RecordBytes(record);
    }
    return DD_OK;
}

template <typename Record, auto Apply>
HRESULT ApplyFirst(Dp2Call& call, const Dp2Command& command) {
    return command.cItems == 0 ? DD_OK : ApplyRecord<Apply>(call, command.Records<Record>().front());
}

template <typename Record, auto Apply>
HRESULT ApplyLast(Dp2Call& call, const Dp2Command& command) {
    return command.cItems == 0 ? DD_OK : ApplyRecord<Apply>(call, command.Records<Record>().back());
}

template <typename Record, auto Apply>
constexpr Dp2Handler Each = {MeasureRecords<Record>, ApplyEach<Record, Apply>};

template <typename Record, auto Apply>
constexpr Dp2Handler First = {MeasureRecords<Record>, ApplyFirst<Record, Apply>};

template <typename Record, auto Apply>
constexpr Dp2Handler Last = {MeasureRecords<Record>, ApplyLast<Record, Apply>};

// The routine takes the command as a whole.
template <typename Record, auto Run>
constexpr Dp2Handler All = {MeasureRecords<Record>, Run};

template <typename Record>
constexpr Dp2Handler Skipped = {MeasureRecords<Record>, [](Dp2Call&, const Dp2Command&) { return DD_OK; }};
