#include "directdraw/bes_window.h"

#include <algorithm>

#include "core/pdev.h"
#include "directdraw/beam.h"

namespace {

constexpr ULONG kScaleFraction = 16;  // bits below the point of the scale factors
constexpr ULONG kOne = 1 << kScaleFraction;
constexpr ULONG kHalf = kOne / 2;
constexpr ULONG kFraction = 14;  // bits below the point of the scaler's steps
constexpr ULONG kFineFraction = 20;
constexpr ULONG kFineToStep = kFineFraction - kFraction;
// Where a line count meets a step, each carries half the step's fraction, so that the product fits.
constexpr ULONG kHalfFraction = kFraction / 2;
constexpr ULONG kStepUnit = 1 << kFraction;
constexpr ULONG kHalfStep = kStepUnit / 2;
constexpr ULONG kStepMask = kStepUnit - 1;
// The whole part of a step, as far as the rounding test and the shrinking half-line offset keep it.
constexpr ULONG kReachedWholeMask = 0x3FFC000;
constexpr ULONG kHalfLineWholeMask = 0x7FFFC000;
constexpr ULONG kMostStepX = 0x1FFFFC;
constexpr ULONG kRegisterScale = 4;  // the registers hold steps, starts and weights four times over
constexpr ULONG kLatchLead = 2;      // lines before the window's top at which its new words are taken

struct FormatTraits {
    ULONG ulGlobal;
    ULONG f;  // bytes of a pixel of the first plane
    ULONG g;  // lines of the first plane for one of the others
    bool bRgb;
};

bool TraitsOf(BesFormat format, bool bSuspended, FormatTraits& traits) {
    using namespace bes_global;
    switch (format) {
        case BesFormat::Packed: traits = {kPacked, 2, 1, false}; return true;
        case BesFormat::PackedOther:
            // A suspended overlay keeps the byte order bit clear until it is shown again.
            traits = {bSuspended ? kPacked : kPacked | kOtherByteOrder, 2, 1, false};
            return true;
        case BesFormat::Planar: traits = {kThreePlanes, 1, 2, false}; return true;
        case BesFormat::Rgb15: traits = {kRgb15, 2, 1, true}; return true;
        case BesFormat::Rgb16: traits = {kRgb16, 2, 1, true}; return true;
        case BesFormat::Rgb32: traits = {kRgb32, 4, 1, true}; return true;
        default: return false;
    }
}

ULONG UWidth(const RECTL& rcl) {
    return static_cast<ULONG>(rcl.right - rcl.left);
}

ULONG UHeight(const RECTL& rcl) {
    return static_cast<ULONG>(rcl.bottom - rcl.top);
}

ULONG AbsoluteDifference(ULONG a, ULONG b) {
    return a > b ? a - b : b - a;
}

// The step across or down, in 14-bit fractions. A step that is not filtered is rounded up where
// truncation would leave the last destination pixel short of the last source pixel.
struct Axis {
    ULONG step;        // truncated
    ULONG correction;  // 0 or 1
    ULONG r;
};

Axis InverseStep(ULONG cSrc, ULONG cDest, ULONG scale, bool bFiltered) {
    ULONG r = scale != kOne && (bFiltered || scale <= kOne) ? 1 : 0;
    if (cDest == 1 || cSrc == 1) r = 0;
    const ULONG step = ((cSrc - r) << kFraction) / (cDest - r);
    if (bFiltered) return {step, 0, r};
    const ULONG fine = ((cSrc - r) << kFineFraction) / (cDest - r);
    const ULONG reached = (cDest - 1) * step & ~kStepMask;
    const ULONG wanted = ((fine + r) * (cDest - 1)) >> kFineToStep & kReachedWholeMask;
    return {step, reached < wanted ? 1UL : 0UL, r};
}

ULONG WeightWord(LONG lWeight) {
    const ULONG ulMagnitude = static_cast<ULONG>(lWeight < 0 ? -lWeight : lWeight);
    return (ulMagnitude & kStepMask) * kRegisterScale | (lWeight < 0 ? kOverlayWeightNegative : 0);
}

struct FieldInput {
    ULONG stepY;  // V'
    ULONG r;
    ULONG cSrc, cDest, cBounds;
    ULONG tc;  // source top within the surface
    ULONG t;   // lines of the destination clipped away at the top
    bool bEnlarging;
    bool bHalfLine;
};

BesFieldWords ComputeField(const FieldInput& in, const FormatTraits& traits, BesFormat format,
                           const BesWindowRequest& request) {
    const ULONG V = in.stepY;
    ULONG u, n, m;
    LONG w = static_cast<LONG>(V * in.t);
    if (in.bEnlarging) {
        const ULONG e = in.bHalfLine ? ((in.cDest - in.r) << kFraction) / (2 * (in.cSrc - in.r)) : 0;
        u = AbsoluteDifference(in.t << kHalfFraction, e >> kHalfFraction) * V >> (kHalfFraction + kFraction);
        n = u + in.tc;
        // The chroma of three planes starts with the luma: the other reading would subtract a fraction from
        // a line number and point far outside the surface.
        m = format == BesFormat::Planar ? n : (AbsoluteDifference(in.t, e) * V >> kFraction) + in.tc;
        if (e != 0) {
            w = V * in.t < kHalfStep ? -static_cast<LONG>(kHalfStep) - static_cast<LONG>(V * in.t)
                                     : static_cast<LONG>((in.t << kFraction) - kHalfStep);
        }
    } else {
        const ULONG e = in.bHalfLine ? ((2 * V - kStepUnit) >> 1) & kHalfLineWholeMask : 0;
        u = (V * in.t + e) >> kFraction;
        n = m = u + in.tc;
        if (e != 0) {
            w = in.t != 0 ? static_cast<LONG>(V * in.t) - static_cast<LONG>(kHalfStep)
                          : -static_cast<LONG>(kHalfStep) - static_cast<LONG>(V);
        }
    }

    const ULONG bW = UWidth(request.rclBounds);
    const ULONG mirror = request.bMirror ? 1 : 0;
    const ULONG Y = format == BesFormat::Planar ? in.cBounds * request.ulPitch : 0;
    const ULONG Vc = format == BesFormat::Planar ? Y + Y / 4 : 0;
    BesFieldWords field{};
    field.ulWeight = WeightWord(w);
    field.ulLastLine = std::min<ULONG>(kOverlayMostLastLine, in.cBounds - u - in.tc - 1);
    field.ulFirstLine = n;
    field.offsets.a = n * traits.f * request.ulPitch + (bW * traits.f - 1) * mirror;
    field.offsets.b = (m / (2 * traits.g)) * request.ulPitch + (bW * traits.f / traits.g - 1) * mirror + Vc;
    field.offsets.c = (m / 4) * request.ulPitch + (bW / 2 - 1) * mirror + Y;
    return field;
}

ULONG ControlWord(const BesWindowRequest& request, const FormatTraits& traits, ULONG hs, ULONG vs) {
    using namespace bes_ctl;
    ULONG ul = request.bEnable ? kEnable : 0;
    if (request.bFilter && !traits.bRgb) {
        if (hs != kOne) ul |= kFilterX;
        if (hs < kHalf) ul |= kShrinkBelowHalfX;
        if (vs > kOne || vs == kHalf) ul |= kFilterY;
    }
    if (request.bMirror) ul |= kMirrored;
    if (request.bBit18) ul |= kAlwaysOn;
    ul |= Set(request.iBuffer);
    if (!traits.bRgb) ul |= kYuv;
    if (request.bColorOff) ul |= kColorOff;
    if (request.format == BesFormat::Planar) ul |= kThreePlanes;
    return ul;
}

// The horizontal step, start and end, with the step of the clipped-off columns counted in.
void ComputeHorizontal(const BesWindowRequest& request, ULONG hs, BesWindowWords& words) {
    const RECTL& s = request.rclSrc;
    const RECTL& b = request.rclBounds;
    const RECTL& c = request.rclClipped;
    const RECTL& d = request.rclDest;
    const ULONG k = request.bHighPixelClock ? 2 : 1;
    const Axis x = InverseStep(UWidth(s), UWidth(d), hs, words.ulControl & bes_ctl::kFilterX);
    const ULONG H = k * x.step + x.correction;
    const ULONG S = (x.step + x.correction) * static_cast<ULONG>(c.left - d.left) +
                    (static_cast<ULONG>(request.bMirror ? b.right - s.right : s.left - b.left) << kFraction);
    words.ulStepX = kRegisterScale * std::min(H, kMostStepX);
    words.ulStartX = kRegisterScale * S;
    words.ulEndX = kRegisterScale * ((static_cast<ULONG>(c.right - c.left - 1) / k) * H + S);
}

// Every set takes its own base and the offsets of its field, or the one set asked for takes base 0.
void PlaceAddresses(const BesWindowRequest& request, BesWindowWords& words) {
    const auto Place = [&](ULONG i, ULONG ulBase, const PlaneOffsets& offsets) {
        words.aOffsets[i] = offsets;
        words.aAddresses[i] = {ulBase + offsets.a, ulBase + offsets.b, ulBase + offsets.c};
        words.abWritten[i] = true;
    };
    if (request.bAllBuffers) {
        for (ULONG i = 0; i < kOverlayBuffers; i++) {
            Place(i, request.aulBase[i], i % 2 == 0 ? words.field1.offsets : words.field0.offsets);
        }
    } else {
        Place(request.iBuffer % kOverlayBuffers, request.aulBase[0], words.field1.offsets);
    }
}

}  // namespace

bool ComputeBesWindow(const BesWindowRequest& request, BesWindowWords& words) {
    const RECTL& s = request.rclSrc;
    const RECTL& b = request.rclBounds;
    const RECTL& c = request.rclClipped;
    const RECTL& d = request.rclDest;
    const ULONG dW = UWidth(d), dH = UHeight(d), sW = UWidth(s), sH = UHeight(s);
    if (dW == 0 || dH == 0 || sW == 0 || sH == 0) return false;
    FormatTraits traits;
    if (!TraitsOf(request.format, request.bSuspended, traits)) return false;

    const ULONG hs = (dW << kScaleFraction) / sW;
    const ULONG vs = (dH << kScaleFraction) / sH;
    words = {};
    words.ulGlobal =
        traits.ulGlobal | bes_global::kAlwaysOn | (request.bHighPixelClock ? bes_global::kHighPixelClock : 0);
    const LONG lLatch = d.top - static_cast<LONG>(kLatchLead);
    words.ulLatchLine = lLatch >= 0 ? static_cast<ULONG>(lLatch)
                                    : request.ulDisplayEnd + request.ulVerticalBlank - kLatchLead;
    words.ulControl = ControlWord(request, traits, hs, vs);

    words.ulWindowX = static_cast<ULONG>(c.right - 1) | static_cast<ULONG>(c.left) << kOverlayFirstShift;
    words.ulWindowY = static_cast<ULONG>(c.top) << kOverlayFirstShift | static_cast<ULONG>(c.bottom - 1);
    words.ulPitch = request.ulPitch;
    words.ulSourceWidth = (UWidth(b) - 1) << kOverlayFirstShift;
    ComputeHorizontal(request, hs, words);

    const Axis y = InverseStep(sH, dH, vs, words.ulControl & bes_ctl::kFilterY);
    const ULONG V = y.step + y.correction;
    words.ulStepY = kRegisterScale * V;

    FieldInput field{V,
                     y.r,
                     sH,
                     dH,
                     UHeight(b),
                     static_cast<ULONG>(s.top - b.top),
                     static_cast<ULONG>(c.top - d.top),
                     vs >= kOne,
                     false};
    field.bHalfLine = request.bBob && request.bField;
    words.field0 = ComputeField(field, traits, request.format, request);
    field.bHalfLine = request.bBob && !request.bField;
    words.field1 = ComputeField(field, traits, request.format, request);

    PlaceAddresses(request, words);
    if (words.field1.ulFirstLine % 2) words.ulControl |= bes_ctl::kOddFirstLineField1;
    if (words.field0.ulFirstLine % 2) words.ulControl |= bes_ctl::kOddFirstLineField0;
    return true;
}

namespace {

void WriteBesWords(RegisterWindow* pRegisters, const BesWindowWords& words) {
    WriteReg(pRegisters, Reg::OverlayWindowX, words.ulWindowX);
    WriteReg(pRegisters, Reg::OverlayWindowY, words.ulWindowY);
    WriteReg(pRegisters, Reg::OverlayPitch, words.ulPitch);
    WriteReg(pRegisters, Reg::OverlaySourceWidth, words.ulSourceWidth);
    WriteReg(pRegisters, Reg::OverlayStepX, words.ulStepX);
    WriteReg(pRegisters, Reg::OverlayStartX, words.ulStartX);
    WriteReg(pRegisters, Reg::OverlayEndX, words.ulEndX);
    WriteReg(pRegisters, Reg::OverlayStepY, words.ulStepY);
    WriteReg(pRegisters, Reg::OverlayWeightField0, words.field0.ulWeight);
    WriteReg(pRegisters, Reg::OverlayLastLineField0, words.field0.ulLastLine);
    WriteReg(pRegisters, Reg::OverlayWeightField1, words.field1.ulWeight);
    WriteReg(pRegisters, Reg::OverlayLastLineField1, words.field1.ulLastLine);
    for (ULONG i = 0; i < kOverlayBuffers; i++) {
        if (!words.abWritten[i]) continue;
        WriteReg(pRegisters, OverlayPlaneReg(Reg::OverlayPlaneA, i), words.aAddresses[i].a);
        WriteReg(pRegisters, OverlayPlaneReg(Reg::OverlayPlaneB, i), words.aAddresses[i].b);
        WriteReg(pRegisters, OverlayPlaneReg(Reg::OverlayPlaneC, i), words.aAddresses[i].c);
    }
    WriteReg(pRegisters, Reg::OverlayControl, words.ulControl);
}

// A window that moves down by a line, or not at all, can take its words at once. Any other move would show
// one frame with the old top and the new addresses, so the latch waits at the end of the picture while the
// beam passes the top.
void MoveLatchLine(PDEV& pdev, const BesWindowRequest& request, const BesWindowWords& words) {
    OverlayState& overlay = pdev.directDraw.overlay;
    const ULONG ulTop = static_cast<ULONG>(request.rclClipped.top);
    if (ulTop - overlay.dwLastTop >= kLatchLead && !request.bSuspended) {
        const ULONG ulEnd = request.ulDisplayEnd;
        WriteReg(pdev.pRegisters, Reg::OverlayGlobal, ulEnd << bes_global::kLatchLineShift | words.ulGlobal);
        SpinUntil([&] { return ReadScanLine(pdev) <= ulEnd; });
        SpinUntil([&] { return ReadScanLine(pdev) > ulEnd; });
    }
    overlay.dwLastTop = ulTop;
    WriteReg(pdev.pRegisters, Reg::OverlayGlobal,
             words.ulLatchLine << bes_global::kLatchLineShift | words.ulGlobal);
}

}  // namespace

void ProgramBesWindow(PDEV& pdev, const BesWindowRequest& request) {
    BesWindowWords words;
    if (!ComputeBesWindow(request, words)) return;
    OverlayState& overlay = pdev.directDraw.overlay;
    overlay.dwBesLatchLine = words.ulLatchLine;
    pdev.pAdapterShared->bOverlayAutoFlip = request.bAutoFlip;
    WriteBesWords(pdev.pRegisters, words);
    for (ULONG i = 0; i < kOverlayBuffers; i++) {
        if (words.abWritten[i]) overlay.aOffsets[i] = words.aOffsets[i];
    }
    MoveLatchLine(pdev, request, words);
}
