#include "host_vertex/clipping.h"

#include "host_vertex/process_vertices.h"
#include "host_vertex/vectors.h"

namespace {

// The distance is negative outside.
struct Boundary {
    DWORD dwCode;
    float (*pfnDistance)(const SwTnLParams&, const SwTnLVertex&);
    bool bFrustum = false;  // everything behind the eye is outside
};

template <Component kAxis, int kSide>
float FromFrustum(const SwTnLParams&, const SwTnLVertex& vertex) {
    return vertex.vClip[kW] - kSide * vertex.vClip[kAxis];
}

template <ULONG kPlane>
float FromUserPlane(const SwTnLParams& params, const SwTnLVertex& vertex) {
    return SwTnLDot4(vertex.vClip, params.afClipPlaneClip[kPlane]);
}

// Screen positions are in samples by now.
template <Component kAxis, int kSide, float ClipLimits::*pfEdge>
float FromViewport(const SwTnLParams& params, const SwTnLVertex& vertex) {
    const float fEdge = params.view.*pfEdge * params.afSamples[kAxis];
    const float fPosition = kAxis == kX ? vertex.sx : vertex.sy;
    return kSide < 0 ? fPosition - fEdge : fEdge - fPosition;
}

constexpr int kLow = -1;
constexpr int kHigh = 1;

// The near plane comes first, so that the others meet no negative w.
constexpr Boundary kClipSpaceBoundaries[] = {
    {CLIP_NEAR, FromFrustum<kZ, kLow>, true},  {CLIP_YMIN, FromFrustum<kY, kLow>, true},
    {CLIP_XMIN, FromFrustum<kX, kLow>, true},  {CLIP_FAR, FromFrustum<kZ, kHigh>, true},
    {CLIP_YMAX, FromFrustum<kY, kHigh>, true}, {CLIP_XMAX, FromFrustum<kX, kHigh>, true},
    {CLIP_PLANE0 << 0, FromUserPlane<0>},      {CLIP_PLANE0 << 1, FromUserPlane<1>},
    {CLIP_PLANE0 << 2, FromUserPlane<2>},      {CLIP_PLANE0 << 3, FromUserPlane<3>},
    {CLIP_PLANE0 << 4, FromUserPlane<4>},      {CLIP_PLANE0 << 5, FromUserPlane<5>},
};

constexpr Boundary kScreenBoundaries[] = {
    {CLIP_XMIN, FromViewport<kX, kLow, &ClipLimits::fMinX>},
    {CLIP_YMIN, FromViewport<kY, kLow, &ClipLimits::fMinY>},
    {CLIP_XMAX, FromViewport<kX, kHigh, &ClipLimits::fMaxX>},
    {CLIP_YMAX, FromViewport<kY, kHigh, &ClipLimits::fMaxY>},
};

// A user plane counts only while it is enabled, whatever codes the vertices carry.
DWORD CodesToClip(const SoftwarePipeline& sw, DWORD dwCodes) {
    constexpr DWORD kUserPlaneCodes = CLIP_PLANE0 * ((1u << kUserClipPlanes) - 1);
    return dwCodes & (~kUserPlaneCodes | sw.state.dwClipPlaneEnable * CLIP_PLANE0);
}

// A vertex as one boundary sees it.
struct Placed {
    SwTnLVertex* pVertex;
    float fDistance;
    bool bOutside;
};

Placed Place(const SoftwarePipeline& sw, const Boundary& boundary, SwTnLVertex& vertex) {
    const float fDistance = boundary.pfnDistance(sw.params, vertex);
    return {&vertex, fDistance, IsNegative(fDistance) || (boundary.bFrustum && IsNegative(vertex.vClip[kW]))};
}

float Lerp(float fFrom, float fTo, float t) {
    return fFrom + t * (fTo - fFrom);
}

void LerpComponents(Vector4& vector, const Vector4& to, float t,
                    std::initializer_list<Component> components) {
    for (const Component i : components) vector[i] = Lerp(vector[i], to[i], t);
}

// These three move a vertex part of the way towards another.
void LerpColors(const SwTnLPipe& pipe, SwTnLVertex& vertex, const SwTnLVertex& to, float t) {
    if (pipe.dwPipeFlags & PIPE_LERP_DIFFUSE) {
        LerpComponents(vertex.afDiffuse, to.afDiffuse, t, {kRed, kGreen, kBlue, kAlpha});
    }
    if (pipe.dwPipeFlags & PIPE_LERP_SPECULAR) {
        LerpComponents(vertex.afSpecular, to.afSpecular, t, {kRed, kGreen, kBlue});
    }
    LerpComponents(vertex.afSpecular, to.afSpecular, t, {kAlpha});
}

void SwTnLLerpClipSpace(const SwTnLPipe& pipe, SwTnLVertex& vertex, const SwTnLVertex& to, float t) {
    LerpComponents(vertex.vClip, to.vClip, t, {kX, kY, kZ, kW});
    vertex.vClip[kW] = x87::Abs(vertex.vClip[kW]);
    for (ULONG iSet = 0; iSet < kTextureStages; ++iSet) {
        if (pipe.SendsTexSet(iSet)) LerpComponents(vertex.afTex[iSet], to.afTex[iSet], t, {kS, kT, kQ});
    }
}

// Across the screen, texture coordinates are linear only when divided by w.
void SwTnLLerpScreenSpace(const SwTnLPipe& pipe, SwTnLVertex& vertex, const SwTnLVertex& to, float t) {
    const float fFromRhw = vertex.rhw;
    vertex.sx = Lerp(vertex.sx, to.sx, t);
    vertex.sy = Lerp(vertex.sy, to.sy, t);
    vertex.sz = Lerp(vertex.sz, to.sz, t);
    vertex.rhw = Lerp(vertex.rhw, to.rhw, t);

    const float fW = x87::Abs(1 / vertex.rhw);
    vertex.vClip[kW] = fW;
    for (ULONG iSet = 0; iSet < kTextureStages; ++iSet) {
        if (!pipe.SendsTexSet(iSet)) continue;
        Vector4& coords = vertex.afTex[iSet];
        for (const Component i : {kS, kT, kQ}) {
            coords[i] = Lerp(coords[i] * fFromRhw, to.afTex[iSet][i] * to.rhw, t) * fW;
        }
    }
}

// The boundaries of one space, and how a vertex is moved and finished there.
struct ClipPair {
    std::span<const Boundary> boundaries;
    void (*pfnLerp)(const SwTnLPipe&, SwTnLVertex&, const SwTnLVertex&, float);
    bool bProject;  // the screen position follows from the clip-space one
};

constexpr ClipPair kHomogeneous = {kClipSpaceBoundaries, SwTnLLerpClipSpace, true};
constexpr ClipPair kScreen = {kScreenBoundaries, SwTnLLerpScreenSpace, false};

// Always from the inside out, so that two triangles cut their common edge at the very same point.
SwTnLVertex Intersect(const SoftwarePipeline& sw, const ClipPair& pair, const Placed& a, const Placed& b) {
    const Placed& inside = a.bOutside ? b : a;
    const Placed& outside = a.bOutside ? a : b;
    const float fSpan = inside.fDistance - outside.fDistance;
    const float t = SwTnLIsTiny(inside.fDistance) ? 0 : SwTnLIsTiny(fSpan) ? 1 : inside.fDistance / fSpan;

    SwTnLVertex vertex = *inside.pVertex;
    pair.pfnLerp(sw.pipe, vertex, *outside.pVertex, t);
    LerpColors(sw.pipe, vertex, *outside.pVertex, t);
    vertex.dwEdgeBits |= outside.pVertex->dwEdgeBits;
    return vertex;
}

void BeginClipping(SwTnLVertex& vertex) {
    vertex.afDiffuse = UnpackColor(vertex.dwDiffuse);
    vertex.afSpecular = UnpackColor(vertex.dwSpecular);
}

// A triangle's pieces lose their codes, which the second back-face test relies on; a line keeps them.
void FinishClipping(const SoftwarePipeline& sw, const ClipPair& pair, SwTnLVertex& vertex, bool bPolygon) {
    if (pair.bProject) SwTnLProject(sw.params, vertex);
    if (bPolygon) vertex.dwClipCode = 0;
    vertex.dwDiffuse = PackColor(vertex.afDiffuse);
    vertex.dwSpecular = PackColor(vertex.afSpecular);
    if (sw.fog.IsTableFog()) SwTnLApplyTableFog(sw.fog, vertex);
}

using Polygon = std::span<SwTnLVertex*>;

// Writes what is inside to `room`, and takes new vertices from the front of `spare`. Rounding, or a position
// that is no number, can break convexity; a polygon that then outgrows either is dropped.
Polygon CutPolygon(const SoftwarePipeline& sw, const ClipPair& pair, const Boundary& boundary,
                   Polygon polygon, Polygon room, std::span<SwTnLVertex>& spare) {
    ULONG cCorners = 0;
    Placed previous = Place(sw, boundary, *polygon.back());
    for (SwTnLVertex* const pCorner : polygon) {
        const Placed current = Place(sw, boundary, *pCorner);
        const bool bCrosses = previous.bOutside != current.bOutside;
        if (cCorners + bCrosses + !current.bOutside > room.size() || (bCrosses && spare.empty())) return {};

        if (bCrosses) {
            spare.front() = Intersect(sw, pair, previous, current);
            room[cCorners++] = &spare.front();
            spare = spare.subspan(1);
        }
        if (!current.bOutside) room[cCorners++] = pCorner;
        previous = current;
    }
    return room.first(cCorners);
}

std::span<SwTnLVertex* const> ClipTriangle(const SoftwarePipeline& sw, const ClipPair& pair,
                                           ClipStorage& storage) {
    Polygon polygon{storage.aapList[0], std::size(storage.aCorner)};
    DWORD dwCodes = 0;
    for (ULONG i = 0; i < polygon.size(); ++i) {
        polygon[i] = &storage.aCorner[i];
        dwCodes |= polygon[i]->dwClipCode;
        BeginClipping(*polygon[i]);
    }
    dwCodes = CodesToClip(sw, dwCodes);

    std::span<SwTnLVertex> spare = storage.aNew;
    ULONG iList = 0;
    for (const Boundary& boundary : pair.boundaries) {
        if (!(dwCodes & boundary.dwCode)) continue;
        iList ^= 1;
        polygon = CutPolygon(sw, pair, boundary, polygon, storage.aapList[iList], spare);
        if (polygon.size() < std::size(storage.aCorner)) return {};
    }
    for (SwTnLVertex* const pCorner : polygon) FinishClipping(sw, pair, *pCorner, true);
    return polygon;
}

bool ClipLine(const SoftwarePipeline& sw, const ClipPair& pair, SwTnLVertex& a, SwTnLVertex& b) {
    const DWORD dwCodes = CodesToClip(sw, a.dwClipCode | b.dwClipCode);
    BeginClipping(a);
    BeginClipping(b);
    for (const Boundary& boundary : pair.boundaries) {
        if (!(dwCodes & boundary.dwCode)) continue;
        const Placed first = Place(sw, boundary, a);
        const Placed second = Place(sw, boundary, b);
        if (first.bOutside && second.bOutside) return false;
        if (first.bOutside || second.bOutside) (first.bOutside ? a : b) = Intersect(sw, pair, first, second);
    }
    FinishClipping(sw, pair, a, false);
    FinishClipping(sw, pair, b, false);
    return true;
}

}  // namespace

std::span<SwTnLVertex* const> SwTnLClipTriangleHomogeneous(const SoftwarePipeline& sw, ClipStorage& storage) {
    return ClipTriangle(sw, kHomogeneous, storage);
}

std::span<SwTnLVertex* const> SwTnLClipTriangleScreen(const SoftwarePipeline& sw, ClipStorage& storage) {
    return ClipTriangle(sw, kScreen, storage);
}

bool SwTnLClipLineHomogeneous(const SoftwarePipeline& sw, SwTnLVertex& a, SwTnLVertex& b) {
    return ClipLine(sw, kHomogeneous, a, b);
}

bool SwTnLClipLineScreen(const SoftwarePipeline& sw, SwTnLVertex& a, SwTnLVertex& b) {
    return ClipLine(sw, kScreen, a, b);
}

// Screen vertices carry codes only with the guard band, and are then cut on the screen.
std::span<SwTnLVertex* const> SwTnLClipTriangle(const SoftwarePipeline& sw, ClipStorage& storage) {
    return (sw.format.bTransformed ? SwTnLClipTriangleScreen : SwTnLClipTriangleHomogeneous)(sw, storage);
}

bool SwTnLClipLine(const SoftwarePipeline& sw, SwTnLVertex& a, SwTnLVertex& b) {
    return (sw.format.bTransformed ? SwTnLClipLineScreen : SwTnLClipLineHomogeneous)(sw, a, b);
}
