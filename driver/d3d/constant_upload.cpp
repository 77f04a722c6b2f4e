// Writes the vertex engine's dirty constants and control words into the stream.
#include <limits>

#include "chip/hw_vertex.h"
#include "chip/vertex_packets.h"
#include "core/stream_writer.h"
#include "d3d/context.h"

namespace {

constexpr ULONG kVectorDwords = sizeof(Vector4) / sizeof(ULONG);
constexpr ULONG kMatrixVectors = sizeof(D3DMATRIX) / sizeof(Vector4);
constexpr float kGuardBand = kMaxPointSize;

constexpr float kLargest = std::numeric_limits<float>::max();
constexpr ClipDepth kAnyDepth{{-kLargest, kLargest}, {-kLargest, kLargest}};

// A point is inside where its dot product with a plane is not negative. The bias has x and y run
// from 0 to w, so {-1, 0, 0, 1} means w − x ≥ 0: with w = 1, x = 2 gives −1 and is outside.
constexpr Vector4 kFrustumPlanes[] = {{0, 0, -1, 1}, {0, 0, 1, 0},  {0, 1, 0, 0},
                                      {0, -1, 0, 1}, {-1, 0, 0, 1}, {1, 0, 0, 0}};

// Each group of packets is written after one test for room, so that it never straddles two chunks. The
// margins are generous: each covers its group at its largest.
namespace room {
// The figures are bytes, as the multiplication in ClipPlanes shows. A group that gets more packets
// or vectors needs its figure checked along with it.
constexpr ULONG kControlWords = 160;
constexpr ULONG kClipRanges = 640;
constexpr ULONG kScreenMapping = 208;
constexpr ULONG kMinimumCorner = 80;
constexpr ULONG kPointSize = 208;
constexpr ULONG kTexture = 2368;  // for each texture of the pass
constexpr ULONG kScreenViewport = 208;
constexpr ULONG kScreenScale = 144;
constexpr ULONG kFog = 144;
constexpr ULONG kWorldBlock = 6400;
constexpr ULONG kBlendMatrices = 119808;
constexpr ULONG kToClip = 2880;
constexpr ULONG kMaterial = 464;
constexpr ULONG kLightsAndFog = 17408;
constexpr ULONG kOnlyFrustumPlanes = 1856;

// With user planes, sixteen dwords of room for each dword of the packet.
constexpr ULONG ClipPlanes(ULONG cUserPlanes) {
    // This equals what the formula gives for the six frustum planes alone: (64 × 6 + 80) × 4 =
    // 1856. Two user planes make it 2368.
    if (cUserPlanes == 0) return kOnlyFrustumPlanes;
    constexpr ULONG kPlaneMarginDwords = 64;
    constexpr ULONG kHeaderMarginDwords = 80;
    const ULONG cPlanes = cUserPlanes + std::size(::kFrustumPlanes);
    return (kPlaneMarginDwords * cPlanes + kHeaderMarginDwords) * sizeof(ULONG);
}
}  // namespace room

// A shader's positions come without the bias.
constexpr ViewportPair kShaderBias{{0.5f, 0.5f, 1, 1}, {0.5f, 0.5f, 0, 0}};

// The header counts the words behind it, so the room reserved is one dword more. Words that a
// caller leaves out of the list are 0.
void WriteShortPacket(StreamWriter& out, VePacket packet,
                      const std::array<ULONG, kVeShortPacketDwords>& words) {
    PacketCursor cursor = out.Reserve(1 + kVeShortPacketDwords);
    cursor.Dword(VePacketHeader(packet, kVeShortPacketDwords));
    cursor.Copy(words);
}

// Views the records in place, so they must outlive the copy. The assertion matters because
// LoadConstants counts in whole vectors.
template <typename Record>
std::span<const ULONG> DwordsOf(std::span<Record> records) {
    static_assert(sizeof(Record) % sizeof(Vector4) == 0);
    return {reinterpret_cast<const ULONG*>(records.data()), records.size_bytes() / sizeof(ULONG)};
}

template <typename Record>
std::span<const ULONG> DwordsOf(const Record& record) {
    return DwordsOf(std::span{&record, 1});
}

// One packet for all the parts, which are records of whole vectors or spans of such.
void LoadConstants(StreamWriter& out, ULONG ulAddress, const auto&... parts) {
    // The parts land at consecutive addresses in the order of the arguments, so the order in a
    // call is the layout of the constants.
    const ULONG cDwords = (DwordsOf(parts).size() + ...);
    // An empty load must end here: the count of vectors goes out less one, and 0 − 1 would wrap to
    // the largest ULONG. A matrix of 16 dwords sends 3.
    if (cDwords == 0) return;
    const ULONG aulHead[] = {VePacketHeader(VePacket::Constants, kVeShortPacketDwords + cDwords), ulAddress,
                             cDwords / kVectorDwords - 1, 0, 0};
    PacketCursor cursor = out.Reserve(std::size(aulHead) + cDwords);
    cursor.Copy(aulHead);
    (cursor.Copy(DwordsOf(parts)), ...);
}

void UploadControlWords(StreamWriter& out, VertexEngineState& ve) {
    if (!(ve.dwVeDirty & (upload::kCoordWord | upload::kCulling))) return;
    out.EnsureRoom(room::kControlWords);
    // One packet carries both words, so either flag calls for it. kCulling is only looked at here
    // and not taken, because the second packet still depends on it.
    if (TakeFlags(ve.dwVeDirty, upload::kCoordWord) || ve.dwVeDirty & upload::kCulling) {
        WriteShortPacket(out, VePacket::ControlWords,
                         {ve_control::kCull, ve.dwCullWord, kVeMiscWord, ve.dwCoordWord});
    }
    if (TakeFlags(ve.dwVeDirty, upload::kCulling)) {
        WriteShortPacket(out, VePacket::IntegerRegister, {kVeCullRegister, ve.dwCullWord & cull::kEnabled});
    }
}

// A point with a size may show although its centre is outside the viewport.
ClipArea ClipAreaFor(const VertexEngineState& ve, const StateKey& key) {
    // The comparison relies on the modes that need the margin standing at the end of
    // PrimitiveMode. The margin goes into a copy, and viewportArea keeps the plain viewport.
    const auto widened = [&](ClipInterval interval) {
        const float fMargin = key.primitive >= PrimitiveMode::SizedPoints ? kGuardBand : 0;
        return ClipInterval{interval.fMin - fMargin, interval.fMax + fMargin};
    };
    return {widened(ve.constants.viewportArea.x), widened(ve.constants.viewportArea.y)};
}

const ClipDepth& ClipDepthFor(const VertexEngineState& ve) {
    return ve.bVeTnL ? ve.constants.depth : kAnyDepth;
}

void UploadClipRanges(StreamWriter& out, const VertexEngineState& ve, const StateKey& key) {
    using enum VeClipRange;
    const auto load = [&](VeClipRange range, float fLimit) {
        WriteShortPacket(out, VePacket::ClipRange, {static_cast<ULONG>(range), FloatBitsOf(fLimit)});
    };
    const auto [x, y] = ClipAreaFor(ve, key);
    const auto [z, w] = ClipDepthFor(ve);
    const bool bGuardBand = key.primitive >= PrimitiveMode::SizedPoints;
    out.EnsureRoom(room::kClipRanges);
    load(MinX, x.fMin);
    if (bGuardBand) load(MinY, y.fMin);
    load(MaxX, x.fMax);
    if (!bGuardBand) load(MinY, y.fMin);
    load(MaxY, y.fMax);
    load(MinZ, z.fMin);
    load(MaxZ, z.fMax);
    load(MinW, w.fMin);
    load(MaxW, w.fMax);
}

void UploadMinimumCorner(StreamWriter& out, const VertexEngineState& ve, const StateKey& key) {
    const auto [x, y] = ClipAreaFor(ve, key);
    const auto [z, w] = ClipDepthFor(ve);
    out.EnsureRoom(room::kMinimumCorner);
    WriteShortPacket(out, VePacket::MinimumCorner,
                     {FloatBitsOf(w.fMin), FloatBitsOf(z.fMin), FloatBitsOf(y.fMin), FloatBitsOf(x.fMin)});
}

// For vertices that the engine does not transform by the fixed functions.
void UploadScreenMapping(StreamWriter& out, const VertexConstants& constants, const StateKey& key) {
    out.EnsureRoom(room::kScreenMapping);
    if (!IsShader(key.transform))
        return LoadConstants(out, ve_constant::kInverseViewport, constants.inverseViewport);

    ViewportPair biased = constants.viewport;
    for (ULONG iAxis = 0; iAxis < 2; ++iAxis) {
        // Works the bias of a half into the viewport: a scale of 640 and an offset of 0 become 320
        // and 320, so that −1 maps to 0 and 1 to 640. The result goes to the address that
        // otherwise holds the inverse matrix.
        biased.afScale[iAxis] /= 2;
        biased.afOffset[iAxis] += biased.afScale[iAxis];
    }
    LoadConstants(out, ve_constant::kInverseViewport, biased);
}

void UploadTextureConstants(StreamWriter& out, const VertexConstants& constants, const StateKey& key,
                            std::span<const ULONG> stages) {
    // The address goes by the texture's place in the pass, the source by its Direct3D stage: with
    // stages {1, 2}, texture 0 loads the matrix of stage 1.
    for (ULONG iTexture = 0; iTexture < stages.size(); ++iTexture) {
        const TextureKey texture = key.aTexture[iTexture];
        const ULONG ulMatrix = ve_constant::kTextureMatrices + kMatrixVectors * iTexture;
        const ULONG ulScale = ve_constant::kTextureScale + iTexture;
        out.EnsureRoom(room::kTexture);
        if (texture.bTransform) LoadConstants(out, ulMatrix, constants.aTextureMatrix[stages[iTexture]]);
        if (texture.bScaled) LoadConstants(out, ulScale, constants.afTextureScale[stages[iTexture]]);
        if (texture.generation == TexGen::FirstPassBuffer)
            LoadConstants(out, ulScale, constants.afFirstPassScale);
    }
}

// Fog that does not go by w goes by the screen's depth.
Vector4 FogVector(const FogParameters& fog, const StateKey& key) {
    constexpr float kInverseOfE = 0.36787945f;
    const float fScale = key.bFogFromW ? 1 : kDepthScale;
    // Start and end are brought to the unit of the fog coordinate: by depth, a start of 0.5
    // becomes 0.5 × kDepthScale.
    if (key.fog == FogKind::Linear) return {0, 0, fog.fEnd * fScale, fog.fStart * fScale};
    return {0, 0, kInverseOfE, fog.fDensity * fScale};
}

void UploadLightsAndFog(StreamWriter& out, D3DContext& ctx, const StateKey& key) {
    VertexEngineState& ve = ctx.ve;
    const bool bLights = ve.bVeTnL && key.bLighting && ctx.lights.dwActiveLights != 0;
    const bool bFog = key.fog != FogKind::None;
    // Only the flags of parts in use are taken; that of an idle part stays set until it is needed.
    // Either flag sends both parts in use, since the fog vector's address depends on the lights in
    // front of it.
    if (!TakeFlags(ve.dwVeDirty, (bLights ? upload::kLights : 0) | (bFog ? upload::kFog : 0))) return;

    out.EnsureRoom(bLights ? room::kLightsAndFog : room::kFog);
    Vector4 afVectors[kMaxDrawnLights * kMaxPackedLightVectors + 1];
    Vector4* pEnd = afVectors;
    if (bLights) {
        for (const DWORD dwIndex : ctx.lights.Drawn())
            pEnd = PackLight(ctx.lights.pLights[dwIndex], pEnd, key.bSpecular);
    }
    if (bFog) *pEnd++ = FogVector(ve.constants.fog, key);
    LoadConstants(out, ve_constant::kLightsAndFog, std::span{afVectors, pEnd});
}

void UploadScreenViewport(StreamWriter& out, const VertexConstants& constants, const StateKey& key) {
    out.EnsureRoom(room::kScreenViewport);
    // The bias lies right behind the viewport. For anything but a shader its span is empty and
    // adds nothing.
    LoadConstants(out, ve_constant::kViewportScale, constants.viewport,
                  std::span{&kShaderBias, IsShader(key.transform) ? 1u : 0u});
    out.EnsureRoom(room::kScreenScale);
    LoadConstants(out, ve_constant::kScreenScale, constants.afScreenScale);
}

// Without lights and user planes a program never works in eye space, and goes to clip space in one step.
void UploadWorldBlock(StreamWriter& out, VertexEngineState& ve, const StateKey& key) {
    const VertexConstants& constants = ve.constants;
    if (ve.dwVeDirty & upload::kWorld) {
        const D3DMATRIX& toClip =
            key.bLighting || key.cClipPlanes ? constants.eyeToClip : constants.modelToClip;
        out.EnsureRoom(room::kWorldBlock);
        LoadConstants(out, ve_constant::kModelToScreen, constants.modelToScreen, constants.aModelToEye[0],
                      constants.aModelNormal[0], toClip, constants.eyeToScreen, constants.viewport);
    }
    // Changes of view, projection and viewport each lead to DeriveWorld, which sets kWorld, so the
    // block above already holds them and their own flags can go.
    ve.dwVeDirty &= ~(upload::kWorld | upload::kView | upload::kProjection | upload::kViewport);
}

void UploadBlendBlock(StreamWriter& out, VertexEngineState& ve, const StateKey& key) {
    const VertexConstants& constants = ve.constants;
    const ULONG cMatrices = BlendMatrixCount(key.transform);
    // One changed matrix sends all that are in use, of both kinds. With a count of 0 the mask is
    // cleared and nothing is sent.
    if (TakeFlags(ve.dwBlendUploadMask, kAllMatrices) && cMatrices != 0) {
        out.EnsureRoom(room::kBlendMatrices);
        LoadConstants(out, ve_constant::kBlendMatrices, std::span{constants.aModelToEye, cMatrices});
        LoadConstants(out, ve_constant::kBlendNormalMatrices, std::span{constants.aModelNormal, cMatrices});
    }
    // kWorld and kView are left set, so that a later draw with the single world matrix loads its
    // block.
    if (TakeFlags(ve.dwVeDirty, upload::kProjection | upload::kViewport)) {
        out.EnsureRoom(room::kToClip);
        LoadConstants(out, ve_constant::kToClip, constants.eyeToClip, constants.eyeToScreen,
                      constants.viewport);
    }
}

}  // namespace

// Does not call EnsureRoom; that is left to the caller, who can put several loads under one test.
// An empty span writes nothing.
void LoadConstantVectors(StreamWriter& out, ULONG ulAddress, std::span<const Vector4> vectors) {
    LoadConstants(out, ulAddress, vectors);
}

// Sends what one pass needs, and must come after DeriveTransformConstants: ahead of it, old
// matrices would go out and their upload flags be cleared. The key and the stages describe the
// pass, while the dirty flags belong to the context.
void UploadVertexConstants(StreamWriter& out, D3DContext& ctx, const StateKey& key,
                           std::span<const ULONG> stages) {
    VertexEngineState& ve = ctx.ve;
    const VertexConstants& constants = ve.constants;
    // Only read here, since several uploads depend on it; the world block, the blend block or
    // UploadScreenViewport clears it further down.
    const bool bViewport = ve.dwVeDirty & upload::kViewport;
    UploadControlWords(out, ve);
    // TakeFlags stands first because the other order would skip it when the viewport has changed,
    // and leave kClipRanges set.
    if (TakeFlags(ve.dwVeDirty, upload::kClipRanges) || bViewport) UploadClipRanges(out, ve, key);
    if (bViewport && !ve.bVeTnL) UploadScreenMapping(out, constants, key);
    if (TakeFlags(ve.dwVeDirty, upload::kMinimumCorner)) {
        UploadMinimumCorner(out, ve, key);
        if (TakeFlags(ve.dwVeDirty, upload::kPoints)) {
            out.EnsureRoom(room::kPointSize);
            LoadConstants(out, ve_constant::kPointSize, constants.points);
        }
    }

    if (ve.bVeTnL) {
        // On this path kTextures is neither tested nor cleared: the texture constants go out at
        // each call.
        UploadTextureConstants(out, constants, key, stages);
        (key.transform == TransformKind::World ? UploadWorldBlock : UploadBlendBlock)(out, ve, key);
        if (TakeFlags(ve.dwVeDirty, upload::kMaterial)) {
            out.EnsureRoom(room::kMaterial);
            LoadConstants(out, ve_constant::kAmbientLight, constants.material);
        }
    } else {
        if (TakeFlags(ve.dwVeDirty, upload::kTextures)) UploadTextureConstants(out, constants, key, stages);
        if (TakeFlags(ve.dwVeDirty, upload::kViewport)) UploadScreenViewport(out, constants, key);
    }

    UploadLightsAndFog(out, ctx, key);
    if (TakeFlags(ve.dwVeDirty, upload::kClipPlanes)) {
        const ULONG cUserPlanes = ve.bVeTnL ? key.cClipPlanes : 0;
        out.EnsureRoom(room::ClipPlanes(cUserPlanes));
        // The frustum planes follow the user planes, so their address shifts with the count, and a
        // new count needs kClipPlanes set again. DeriveClipPlanes has packed the enabled planes at
        // the front.
        LoadConstants(out, ve_constant::kClipPlanes, std::span{constants.afUserPlanes, cUserPlanes},
                      kFrustumPlanes);
    }
}
