/*
 * Works out where each element of a vertex lies from its format code. The elements are placed one
 * behind the other in the fixed order of the format, so each offset depends on the sizes of all
 * that precede it.
 */
#include "d3d/fvf.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace {

constexpr ULONG kVectorDwords = sizeof(D3DVECTOR) / sizeof(DWORD);
constexpr ULONG kPositionCodeStep = D3DFVF_XYZB2 - D3DFVF_XYZB1;

ULONG TexSetComponents(DWORD dwFVF, ULONG iSet) {
    constexpr BYTE kComponentsOfFormat[] = {2, 3, 4, 1};
    // Each set has a two-bit field. The remainder by 4 cuts off the fields of higher sets, and
    // code 3 gives one component.
    return kComponentsOfFormat[(dwFVF >> FvfTextureFormatShift(iSet)) % std::size(kComponentsOfFormat)];
}

}  // namespace

FvfLayout DecodeFvf(DWORD dwFVF) {
    const DWORD dwPosition = dwFVF & D3DFVF_POSITION_MASK;
    FvfLayout layout{};
    layout.bTransformed = dwPosition == D3DFVF_XYZRHW;
    layout.bNormal = (dwFVF & D3DFVF_NORMAL) && !layout.bTransformed;
    layout.bPointSize = dwFVF & D3DFVF_PSIZE;
    layout.bDiffuse = dwFVF & D3DFVF_DIFFUSE;
    layout.bSpecular = dwFVF & D3DFVF_SPECULAR;
    // The codes from XYZB1 on go up in twos from 6, so XYZB3, which is 10, gives (10 - 4) / 2 = 3.
    layout.cBetas = dwPosition >= D3DFVF_XYZB1 ? (dwPosition - D3DFVF_XYZRHW) / kPositionCodeStep : 0;
    layout.cTexSets = std::min(FvfTexSetCount(dwFVF), kTexCoordSets);

    // Returns the old end as the element's offset and moves the end on. With XYZRHW, diffuse and
    // one two-component set, diffuse lands at 4, the set at 5, and cDwords ends at 7.
    const auto place = [&](ULONG cDwords) { return std::exchange(layout.cDwords, layout.cDwords + cDwords); };
    place(kVectorDwords + layout.bTransformed + layout.cBetas);
    layout.iNormal = place(layout.bNormal ? kVectorDwords : 0);
    layout.iPointSize = place(layout.bPointSize);
    layout.iDiffuse = place(layout.bDiffuse);
    layout.iSpecular = place(layout.bSpecular);
    for (ULONG iSet = 0; iSet < kTexCoordSets; ++iSet) {
        if (iSet < layout.cTexSets) layout.acTexComponents[iSet] = TexSetComponents(dwFVF, iSet);
        layout.aiTexSet[iSet] = place(layout.acTexComponents[iSet]);
    }
    return layout;
}
