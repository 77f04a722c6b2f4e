// The worker that takes any bit-block transfer: it sorts the call by what its raster operation reads.
#pragma once

#include "gdi2d/punt.h"

// The arguments of DrvBitBlt.
struct BitBltCall {
    SURFOBJ* psoDst = nullptr;
    SURFOBJ* psoSrc = nullptr;
    SURFOBJ* psoMask = nullptr;
    CLIPOBJ* pco = nullptr;
    XLATEOBJ* pxlo = nullptr;
    RECTL rclDst{};
    const POINTL* pptlSrc = nullptr;
    const POINTL* pptlMask = nullptr;
    BRUSHOBJ* pbo = nullptr;
    const POINTL* pptlBrush = nullptr;
    ROP4 rop4 = 0;
};

BOOL GenericBitBlt(const BitBltCall& call);

inline BOOL PuntBitBlt(const BitBltCall& call) {
    return PuntBitBlt(call.psoDst, call.psoSrc, call.psoMask, call.pco, call.pxlo, &call.rclDst, call.pptlSrc,
                      call.pptlMask, call.pbo, call.pptlBrush, call.rop4);
}
