// Copies that a client of the private command surfaces asks for by addresses: between video memory, the
// AGP heap and the locked pages of ZLM4 surfaces. The client names the memory, so every side is checked to
// lie wholly inside memory of one of those kinds before the chip is told of it.
#pragma once

#include "platform/ddraw_callbacks.h"

// As the client writes it into its buffer.
struct BltRequest {
    ULONG ulSrcLocal;  // in video memory; the low bits are a byte offset within kSrcOffsetBytes
    ULONG ulSrcOther;  // elsewhere on the bus
    ULONG cjSrcPitch;
    ULONG ulDstLocal;  // the low bits are a byte offset within kDstOffsetBytes
    ULONG ulDstOther;  // of a page list: the address of the ZLM4 surface that has the pages
    ULONG cjDstPitch;
    ULONG cjWidth;
    ULONG cLines;
    ULONG flSrcKind;  // blt_kind::
    ULONG flDstKind;
    ULONG aulUnused[2];
    ULONG cBitsPerPixel;     // 8, 16 or 32
    ULONG flRequest;         // blt_request::; any of them makes the copy a stretch of the texture engine
    ULONG cDstBitsPerPixel;  // with blt_request::kOwnTargetFormat, like the next two
    ULONG cjDstWidth;
    ULONG cDstLines;
};
ASSERT_SIZE(BltRequest, 68);

namespace blt_kind {
constexpr ULONG kMemoryMask = 0xF;
constexpr ULONG kLocal = 0x1;
constexpr ULONG kAgp = 0x2;
constexpr ULONG kBus = 0x4;
constexpr ULONG kPageList = 0x20;
}  // namespace blt_kind

namespace blt_request {
constexpr ULONG kMirrorX = 0x2;
constexpr ULONG kMirrorY = 0x4;
constexpr ULONG kOwnTargetFormat = 0x10;
constexpr ULONG kNearest = 0x20;
constexpr ULONG kBilinear = 0x40;
constexpr ULONG kAveraging = 0x80;
constexpr ULONG kFromYuv = 0x100;
}  // namespace blt_request

constexpr ULONG kSrcOffsetBytes = 8;
constexpr ULONG kDstOffsetBytes = 64;

// Runs the request on behalf of the ZLM0 surface that is the blit's destination, and stamps that surface.
// ddRVal is E_INVALIDARG for a request that names memory it may not, or that the registers cannot hold.
DWORD RunBltRequest(PDEV& pdev, DD_BLTDATA& data, const BltRequest& request);
