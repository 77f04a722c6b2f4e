// The clipping stage: a set-up piece, the cut against one plane, and the writing of what is left.
#include "vertex_engine/piece_families.h"
#include "vertex_engine/stage_builders.h"

namespace {

using enum Piece;

struct ClipPieces {
    Piece setUp;
    Piece cut;
    Piece write;
};

// A wrap flag on any one texture is enough; the choice is made for the primitive, not for each
// texture.
bool Wraps(const StateKey& key) {
    return AnyTexture(key, [](TextureKey texture) { return texture.flWrap != 0; });
}

bool Projects(const StateKey& key) {
    return AnyTexture(key, [](TextureKey texture) { return texture.bProjected; });
}

// A shader leaves its vertices where the set-up needs them.
Piece SetUpPiece(const StateKey& key, Piece remapping, Piece direct) {
    return key.transform == kClipAfterShader ? direct : remapping;
}

// The last enumerator of each enum is the number of cases before it, 3 cuts and 4 writes, and goes
// to Member as the size of that choice. A new case must go before it and needs its pieces in the
// family.
ClipPieces TrianglePieces(const StateKey& key) {
    enum Cut { kPlainCut, kZFogCut, kWFogCut, kCuts };
    enum Write { kPlainWrite, kBufferInSet0, kBufferInSet1, kFogWrite, kWrites };

    Cut cut = kPlainCut;
    Write write = kPlainWrite;
    // Tessellated linear table fog is tested first, so it decides the writing piece even for a
    // state that also reads the first pass's buffer.
    if (key.bFogTessellation && key.bTableFog && key.fog == FogKind::Linear) {
        cut = key.bFogFromW ? kWFogCut : kZFogCut;
        write = kFogWrite;
    } else if (Generates(key, TexGen::FirstPassBuffer)) {
        write = key.aTexture[0].generation == TexGen::FirstPassBuffer ? kBufferInSet0 : kBufferInSet1;
    }
    return {
        Member(SetUpPiece(key, CLIPSETUP_WRAPNONE, CLIPSETUP_WRAPNONE_NOREMAP), {Wraps(key), Projects(key)}),
        Member(CLIPTOPLANE_WRAPNONE, {Wraps(key), Projects(key), {cut, kCuts}}),
        Member(WRITETRIFAN_CLIPSPACE, {Projects(key), {write, kWrites}})};
}

// Each mode fills all three places, with CLIPEMPTYCODE where it has nothing to do, so the caller
// can append them without looking at the mode.
ClipPieces PiecesFor(const StateKey& key) {
    const Piece lineSetUp = SetUpPiece(key, CLIPLINESETUP_WRAPNONE, CLIPLINESETUP_WRAPNONE_NOREMAP);
    switch (key.primitive) {
        case PrimitiveMode::Triangles: return TrianglePieces(key);
        case PrimitiveMode::Lines:
            return {Member(lineSetUp, {Wraps(key), Projects(key)}),
                    Member(CLIPLINETOPLANE_WRAPNONE, {Wraps(key), Projects(key)}),
                    Member(WRITELINE_CLIPSPACE, {Projects(key)})};
        case PrimitiveMode::WireTriangles:
            return {SetUpPiece(key, CLIPSETUP_WIREFRAME, CLIPSETUP_WIREFRAME_NOREMAP), CLIPTOPLANE_WIREFRAME,
                    CLIPEMPTYCODE};
        case PrimitiveMode::PointTriangles: return {CLIPSETUP_POINTFILLMODE, CLIPEMPTYCODE, CLIPEMPTYCODE};
        case PrimitiveMode::PointLines: return {CLIPLINESETUP_POINTFILLMODE, CLIPEMPTYCODE, CLIPEMPTYCODE};
        // Only the set-up looks at wrapping and projection here; the cut and the write are the
        // same for all textures.
        case PrimitiveMode::WideLines:
            return {lineSetUp, CLIPLINETOPLANE_WRAPNONE, WRITELINE_CLIPSPACE_WIDELINE};
        // Modes without a clipper of their own, such as points and sprites, get a stage that only
        // returns.
        default: return {CLIPEMPTYCODE, CLIPEMPTYCODE, CLIPRETURN};
    }
}

}  // namespace

void SP_BuildClipStage(StageWriter& out, const StateKey& key) {
    const ClipPieces pieces = PiecesFor(key);
    out.Label(label::kClipStage);
    out.Append(pieces.setUp, pieces.cut, pieces.write);
}
