/*
 * Draws a batch that uses three texture stages on two texture units by sending it in two passes.
 * The first pass writes an intermediate picture, and the second samples it texel for pixel and
 * adds what is left. MultiPassPhase drives this in the order Save, SetUpFirst, SetUpSecond,
 * Restore, with the register images in ctx.hw changed in between and put back from the save area.
 * The plain variant draws stages 0 and 1 first and reads the result back for stage 2; the bump
 * variant draws stages 1 and 2 first, if possible into a separate buffer, and then stage 0. That
 * buffer is recorded per PDEV and is an own allocation or a flip chain surface.
 */
#include "d3d/two_pass.h"

#include <algorithm>
#include <span>

#include "chip/combiner.h"
#include "chip/draw_control.h"
#include "chip/pixel_tests.h"
#include "chip/texture.h"
#include "core/stream_writer.h"
#include "d3d/bits.h"
#include "d3d/combiner.h"
#include "d3d/context.h"
#include "d3d/state_emission.h"
#include "directdraw/flip_status.h"
#include "directdraw/surface_record.h"
#include "directdraw/video_memory.h"
#include "vertex_engine/microcode_pool.h"

namespace {

constexpr ULONG kFirstStage = 0;
constexpr ULONG kSecondStage = 1;
constexpr ULONG kThirdStage = 2;

// Surfaces and the buffer start on a multiple of 64 bytes; the bits below tell the chip other things.
constexpr DWORD kAddressLowBits = 63;
// A multiple of 64, so masking kAddressLowBits off an address with this alignment loses nothing.
constexpr ULONG kBufferAlignment = 1024;

// Room that each group of packets takes at most, so that none straddles two chunks.
constexpr ULONG kStageWordRoom = 80;
constexpr ULONG kUnitGroupsRoom = 640;
constexpr ULONG kBumpSecondPassRoom = 720;
constexpr ULONG kSetupWordsRoom = 80;
constexpr ULONG kUnitAddressRoom = 160;

// The buffer is read texel for pixel.
constexpr DWORD kBothFilters = texture_filter::kMask | texture_filter::kEnlargingMask;

// The first pass writes its colours as they are; the application's blend waits for the second.
constexpr ULONG kFirstPassBlendFields = blend::kFactorsMask | blend::kAlphaModeMask | blend::kAlphaSourceMask;
// Only the fields in kFirstPassBlendFields are replaced by this; other bits of the blend image
// stay. MultiPassPhase puts the saved word back before the second pass.
constexpr ULONG kFirstPassBlend = blend::kReplace | blend::kAlphaChannel;

// How the setup engine is told that a unit samples at each pixel's own place: its first two words are half a
// texel of the drawn surface, which a real texture's reciprocal sizes never are.
constexpr DWORD kWholeScreenStep = 0x100000;

// The combiner word of the stage that the bump map perturbs, in the first pass: it hands on the colour that
// unit 0 passes it, and the alpha of the bump map's stage when that stage selects its texel, else its own.
constexpr DWORD kBumpTexelAlphaCombiner = combine_alpha::kResultIsSecond | combine_alpha::kSecondIsPrevious |
                                          combine_color::kResultIsSecond | combine_color::kSecondIsPrevious;
constexpr DWORD kBumpPassedAlphaCombiner = combine_color::kResultIsSecond | combine_color::kSecondIsPrevious;
// Both words pass the previous colour on through the same 0x200003; the 0x43000000 in the first
// comes from the alpha constants alone.
static_assert(kBumpTexelAlphaCombiner == 0x43200003 && kBumpPassedAlphaCombiner == 0x200003);

// One record serves all contexts of the PDEV, so a batch of one context can change the buffer that
// another one used before.
MultiPassBufferRecord& BufferOf(PDEV& pdev) {
    return pdev.d3d.multiPass;
}

// The chain addresses are stored with the same mask, so the two can be compared directly when a
// chain surface is chosen.
DWORD TargetAddress(const D3DContext& ctx) {
    return ctx.hw.adwTargetImage[kTargetColorOrigin] & ~kAddressLowBits;
}

// Where the first pass draws and the second one samples, at which pixel size, pitch and rows.
struct FirstPassPicture {
    // DrawnTarget leaves the low bits in, FirstPassPictureOf clears them. A texture origin needs
    // the cleared form.
    DWORD dwAddress;
    DWORD dwBytesPerPixel;
    ULONG cPitch;  // in pixels
    ULONG cRows;
};

// Where the drawing really goes: the anti-aliasing buffer, with its own pitch and rows, while the target is
// redirected.
FirstPassPicture DrawnTarget(D3DContext& ctx) {
    const RenderTarget& target = ctx.target;
    // The binding copies the three words, so a redirected address or pitch stays in these locals
    // and the register images keep describing the application's target.
    auto [dwColor, dwDepth, dwPitch] = ctx.hw.adwTargetImage;
    ULONG cRows = target.dwRTRows;
    const DWORD flMode =
        ctx.antiAlias.dwAntiAliasResult ? RemapToAntiAliasBuffer(*ctx.pPDev, dwColor, dwDepth, dwPitch) : 0;
    // The rows grow with the anti-aliasing buffer: 768 rows become 1536 in the two by two mode,
    // and 768 + 384 = 1152 in the one and a half mode. With no redirection flMode is 0 and the
    // count stays.
    if (flMode & aa_mode::kTwoByTwo) {
        cRows *= 2;
    } else if (flMode & aa_mode::kOneAndAHalf) {
        cRows += cRows / 2;
    }
    return {dwColor, target.dwRTBytesPerPixel, dwPitch, cRows};
}

// The first pass draws at the target's pitch and at the buffer's pixel size. A surface of the flip chain
// takes the target's pixel size, and has its chain's rows and pitch: a 32-bit target is twice as wide in
// bytes as a 16-bit chain.
bool BufferHoldsTarget(const MultiPassBufferRecord& record, const RenderTarget& target) {
    // For a chain surface dwBufBytesPerPixel is the target's own size. A 32-bit target 1024 texels
    // wide needs 1024 * 4 = 4096 bytes a row, so a 16-bit chain with a pitch of 2048 is refused. A
    // pixel size of 0, left by a failed allocation, is refused as well.
    const bool bChainSurface = record.dwBufState == PassBufferState::ChainSurface;
    const ULONG cRows = bChainSurface ? record.dwChainHeight : record.dwBufHeight;
    const LONG lPitch = bChainSurface ? record.lChainPitch : record.lBufPitch;
    const DWORD dwBytes = record.dwBufBytesPerPixel;
    return dwBytes != 0 && target.dwRTRows <= cRows &&
           target.dwRTPitchTexels * dwBytes <= static_cast<ULONG>(lPitch);
}

// Only the bump variant draws aside. A target that the buffer cannot hold, or that is redirected to the
// larger buffer of anti-aliasing, whose pitch it does not have, takes its own first pass.
FirstPassPicture FirstPassPictureOf(D3DContext& ctx) {
    // Both passes ask this question separately, the first to know where to draw and the second to
    // know where to sample. The buffer record, the target and the anti-aliasing result must
    // therefore not change between them, or the second pass would read a picture that the first
    // did not draw.
    const MultiPassBufferRecord& record = BufferOf(*ctx.pPDev);
    const RenderTarget& target = ctx.target;
    const bool bAside = IsBumpVariant(ctx) && record.dwBufState != PassBufferState::None &&
                        BufferHoldsTarget(record, target) && !ctx.antiAlias.dwAntiAliasResult;
    if (bAside)
        return {record.dwBufferAddr, record.dwBufBytesPerPixel, target.dwRTPitchTexels, target.dwRTRows};
    FirstPassPicture drawn = DrawnTarget(ctx);
    drawn.dwAddress &= ~kAddressLowBits;
    return drawn;
}

// Any size other than 2 or 4 counts as one byte.
ULONG PixelSizeBits(ULONG cjPixel) {
    if (cjPixel == 2) return pixel_format::kTwoBytes;
    return cjPixel == 4 ? pixel_format::kFourBytes : pixel_format::kOneByte;
}

ULONG TextureFormatOfPixels(ULONG cjPixel) {
    if (cjPixel == 2) return static_cast<ULONG>(TextureFormat::Rgb565);
    return cjPixel == 4 ? static_cast<ULONG>(TextureFormat::Argb8888) : 0;
}

// The low 16 bits name the set; one beyond the eight has no wrap word.
DWORD* WrapOfStage(D3DContext& ctx, ULONG iStage) {
    const ULONG iSet = ctx.stages.CoordSet(iStage);
    return iSet < kTexCoordSets ? &ctx.rs.afWrap[iSet] : nullptr;
}

// The texture and its coordinates move together, so a unit reads the coordinate set of the stage
// it samples. The mapping functions and SetupWords come after this, because the stage of each unit
// is what they have to describe.
void SetUnits(D3DContext& ctx, ULONG iUnit0, ULONG iUnit1) {
    TextureStages& stages = ctx.stages;
    stages.dwUnitStage[0] = stages.dwUnitCoordStage[0] = iUnit0;
    stages.dwUnitStage[1] = stages.dwUnitCoordStage[1] = iUnit1;
}

// False when the driver held no buffer of its own.
bool ReleaseOwnBuffer(PDEV& pdev) {
    // Frees only what the driver allocated; a chain surface belongs to the application's flip
    // chain and is left alone. The address and the state are not reset here, so each caller sets
    // both right after.
    MultiPassBufferRecord& record = BufferOf(pdev);
    if (record.dwBufState != PassBufferState::OwnAllocation) return false;
    FreeVideoMemory(pdev, record.pBufAllocation);
    record.pBufOwner = nullptr;
    return true;
}

void AllocMultiPassBuffer(PDEV& pdev, const DD_DIRECTDRAW_GLOBAL* pOwner, ULONG cx, ULONG cy, ULONG cjPixel) {
    MultiPassBufferRecord& record = BufferOf(pdev);
    // A failed allocation leaves a recorded size of 0, so later calls end here and do not try
    // again until RecordFlipChain records a new size.
    if (cx == 0 || cy == 0) return;
    const bool bSameSize =
        cx == record.dwBufWidth && cy == record.dwBufHeight && cjPixel == record.dwBufBytesPerPixel;
    if (record.dwBufState != PassBufferState::None && bSameSize) return;

    // The old buffer goes first, so its memory is available to the new one. The record says None
    // until an allocation succeeds.
    ReleaseOwnBuffer(pdev);
    record.dwBufferAddr = 0;
    record.dwBufState = PassBufferState::None;
    for (;;) {
        // The size comes from the record. With 768 rows and a pitch of 4096 the first try asks for
        // 3145728 bytes. If that fails, two bytes a pixel and a pitch of 2048 ask for 1572864, and
        // after a second failure the loop ends.
        record.pBufAllocation = AllocateVideoMemory(pdev, record.dwBufHeight * record.lBufPitch,
                                                    kBufferAlignment, vidmem::kLocal);
        if (VidMemAllocation* const pAllocation = record.pBufAllocation) {
            record.dwBufState = PassBufferState::OwnAllocation;
            // An own buffer has a fixed pixel size, so SelectPassBuffer must not overwrite it with
            // the target's.
            record.bBppFollowsTarget = false;
            record.dwBufferAddr = pAllocation->ulChipAddr & ~kAddressLowBits;
            record.pBufCpu = pAllocation->pjCpu;
            record.pBufOwner = pOwner;
            return;
        }
        if (record.dwBufBytesPerPixel != 4) break;
        record.dwBufBytesPerPixel = 2;
        record.lBufPitch /= 2;
    }
    // Clearing the sizes marks that no buffer is to be had. FirstPassPictureOf then lets the bump
    // variant draw its first pass into the target itself.
    record.dwBufWidth = record.dwBufHeight = record.dwBufBytesPerPixel = 0;
    record.lBufPitch = 0;
}

void AllocRecordedSize(PDEV& pdev, const DD_DIRECTDRAW_GLOBAL* pOwner) {
    const MultiPassBufferRecord& record = BufferOf(pdev);
    AllocMultiPassBuffer(pdev, pOwner, record.dwBufWidth, record.dwBufHeight, record.dwBufBytesPerPixel);
}

ULONG NextChainEntry(ULONG i) {
    return (i + 1) % kFlipChainSurfaces;
}

// Looks at each surface once at most; false when none answers.
template <typename Skip>
bool SkipChainEntries(const MultiPassBufferRecord& record, ULONG& i, Skip skip) {
    // The index must be below kFlipChainSurfaces on entry. It stops at the first entry that the
    // predicate does not skip; after a full round without one it is back where it started.
    for (ULONG cLooked = 0; cLooked < kFlipChainSurfaces; ++cLooked, i = NextChainEntry(i)) {
        if (!skip(record.adwChainAddr[i])) return true;
    }
    return false;
}

// The surface that is neither drawn nor likely to be shown: after two batches into the same target, the one
// that was neither; after a change of target, the one that was drawn before. When no surface answers, the
// first that is not the target.
ULONG ChooseChainEntry(const MultiPassBufferRecord& record, DWORD dwTarget) {
    // With chain surfaces A, B and C, a last and current target of C and a previous target of B,
    // the search skips B and C and takes A. While no previous target is known, any surface other
    // than the target will do. The search starts at the cursor, so equal candidates are used in
    // turn.
    ULONG i = record.dwChainCursor;
    bool bFound;
    if (dwTarget == record.dwLastTarget) {
        bFound = SkipChainEntries(
            record, i, [&](DWORD dw) { return dw == record.dwLastTarget || dw == record.dwPrevTarget; });
    } else if (record.dwPrevTarget == kNoPassTarget) {
        bFound = SkipChainEntries(record, i, [&](DWORD dw) { return dw == dwTarget; });
    } else {
        bFound = SkipChainEntries(record, i, [&](DWORD dw) { return dw != record.dwPrevTarget; });
    }
    if (bFound) return i;
    // Reached when the recorded targets rule out each entry, for example when the last or previous
    // target is not in the chain.
    for (ULONG j = 0; j < kFlipChainSurfaces; ++j) {
        if (record.adwChainAddr[j] != dwTarget) return j;
    }
    return i;
}

void TakeChainSurface(PDEV& pdev, const D3DContext& ctx) {
    // Needs a full chain, which SelectMultiPassBuffer checks, since the choice looks at all
    // kFlipChainSurfaces entries.
    MultiPassBufferRecord& record = BufferOf(pdev);
    const ULONG i = ChooseChainEntry(record, TargetAddress(ctx));

    // The chain's surface takes the place of an own buffer, which is not kept for later.
    ReleaseOwnBuffer(pdev);
    record.dwBufferAddr = record.adwChainAddr[i];
    record.dwBufState = PassBufferState::ChainSurface;
    // The first pass is about to draw into this surface, so a flip that still involves it has to
    // finish first. The recorded address is an offset from the start of the frame buffer.
    WaitForFlipDone(pdev, pdev.pFrameBuffer + record.dwBufferAddr);
    // The surface is used at whatever pixel size the target has; SelectPassBuffer copies that size
    // into the record once this returns.
    record.bBppFollowsTarget = true;
    record.dwChainCursor = NextChainEntry(i);
}

void SelectPassBuffer(D3DContext& ctx) {
    PDEV& pdev = *ctx.pPDev;
    MultiPassBufferRecord& record = BufferOf(pdev);
    // In the bump order a buffer that already has an owner keeps it, so an allocation made now is
    // not charged to another DirectDraw object. Otherwise the context's own object is passed.
    const bool bSameOwner = ctx.hw.dwModeWord & mode_word::kBumpPassOrder && record.pBufOwner;
    SelectMultiPassBuffer(pdev, &ctx, bSameOwner ? record.pBufOwner : ctx.pDDGbl);
    if (record.bBppFollowsTarget) record.dwBufBytesPerPixel = ctx.target.dwRTBytesPerPixel;
}

void NoteRenderTarget(D3DContext& ctx) {
    MultiPassBufferRecord& record = BufferOf(*ctx.pPDev);
    // Called at the end of a batch, so the choice at the start of the next one still sees the
    // earlier targets. Batches into A, A and B leave B as the last target and A as the previous
    // one; repeated targets do not push the previous one out.
    const DWORD dwTarget = TargetAddress(ctx);
    if (record.dwLastTarget != kNoPassTarget) {
        if (record.dwLastTarget == dwTarget) return;
        record.dwPrevTarget = record.dwLastTarget;
    }
    record.dwLastTarget = dwTarget;
}

void SaveMultiPassState(D3DContext& ctx, MultiPassSaveArea& area) {
    // Holds the words that the two setups overwrite and that nothing else could rebuild. It must
    // run before SetupFirstPass, which already changes the blend, access and stage words.
    const RegisterImages& hw = ctx.hw;
    area.dwTriDrawCtl = hw.dwTriDrawCtl;
    area.dwPointDrawCtl = hw.dwPointDrawCtl;
    area.dwAccessImage = hw.dwAccessImage;
    area.dwStageGlobal = hw.dwStageGlobal;
    area.dwBlendImage = hw.dwBlendImage;
    area.dwThirdStageWidth = hw.adwTexImage8A[kThirdStage];
    area.dwThirdStageHeight = hw.adwTexImage8B[kThirdStage];
    for (ULONG iStage = 0; iStage < kTextureStages; ++iStage) {
        // Wrap words belong to coordinate sets, not to stages. Stages that share a set save the
        // same word, so writing it back more than once gives the same result. A stage without a
        // wrap word saves 0, which is not used on the way back.
        const DWORD* const pflWrap = WrapOfStage(ctx, iStage);
        area.afWrap[iStage] = pflWrap ? *pflWrap : 0;
    }
}

void RestoreMultiPassState(D3DContext& ctx, const MultiPassSaveArea& area) {
    RegisterImages& hw = ctx.hw;
    hw.dwTriDrawCtl = area.dwTriDrawCtl;
    hw.dwPointDrawCtl = area.dwPointDrawCtl;
    hw.dwAccessImage = area.dwAccessImage;
    hw.dwStageGlobal = area.dwStageGlobal;
    hw.dwBlendImage = area.dwBlendImage;
    hw.adwTexImage8A[kThirdStage] = area.dwThirdStageWidth;
    hw.adwTexImage8B[kThirdStage] = area.dwThirdStageHeight;
    for (ULONG iStage = 0; iStage < kTextureStages; ++iStage) {
        if (DWORD* const pflWrap = WrapOfStage(ctx, iStage)) *pflWrap = area.afWrap[iStage];
    }
    // Units 0 and 1 return to stages 0 and 1, and the wrap words are already back. Only then are
    // the derived words mapped again, or they would describe the second pass.
    SetUnits(ctx, kFirstStage, kSecondStage);
    hw.dwModeWord &= ~mode_word::kSecondPass;
    MapTexWrap(ctx);
    MapTexProjection(ctx);
    MapDitherUnits(ctx);
}

// The unit that samples what the first pass drew takes its place at the pixel, and does not wrap.
void StopWrapping(D3DContext& ctx, ULONG iStage) {
    // The unit assignment must already be that of the second pass. The wrap word is cleared before
    // MapTexWrap, so that the mapped state no longer wraps the picture's coordinates.
    // RestoreMultiPassState brings the word back.
    MapDitherUnits(ctx);
    if (DWORD* const pflWrap = WrapOfStage(ctx, iStage)) *pflWrap = 0;
    MapTexWrap(ctx);
    MapTexProjection(ctx);
}

class PassWriter {
public:
    explicit PassWriter(D3DContext& ctx) : ctx_{ctx}, hw_{ctx.hw}, out_{*ctx.pCmdStream} {
        // The stream now carries this context's state, and is marked with it before the first
        // packet goes out.
        ctx.pCmdStream->pvOwnerContext = &ctx;
    }

    StreamWriter& Stream() { return out_; }

    void StageGlobal() {
        out_.EnsureRoom(kStageWordRoom);
        out_.Packet<Reg::TextureStage, Reg::TextureHeight, Reg::TextureWidth>(hw_.dwStageGlobal, 0, 0);
    }

    // Unit 0 takes stage x.
    void FirstUnit(ULONG x) {
        // Reserves no room itself. The caller must have called EnsureRoom for the whole group, so
        // that the packets of both units stay in one chunk. It goes out before unit 1 is selected,
        // since both units are written through the same registers.
        out_.Packet<Reg::TextureWidth, Reg::TextureHeight, Reg::Blend, Reg::TextureFilter>(
            hw_.adwTexImage8A[x], hw_.adwTexImage8B[x], hw_.dwBlendImage, TextureControlWord(ctx_, x));
        Controls(x);
    }

    // Unit 1 takes stage t, and its combiner stage follows that of stage s in unit 0.
    void SecondUnit(ULONG s, ULONG t, DWORD dwCombinerOfT) {
        DWORD* const adwCombiner = hw_.adwTexImageBE;
        // MergeCombinerWords works on the images in place and needs the word of t there first.
        // Both words are put back once the packet has been written, so the images still hold the
        // unmerged words for the second pass and for later batches.
        const DWORD adwSaved[] = {adwCombiner[s], adwCombiner[t]};
        adwCombiner[t] = dwCombinerOfT;
        MergeCombinerWords(ctx_, s, t);
        // From this stage word on, the packets describe unit 1. SecondUnitSize closes the group
        // with the stage word of t, to which kSelectUnit1 is not added.
        out_.Packet<Reg::Combiner0, Reg::Combiner1, Reg::TextureStage, Reg::TextureFilter>(
            adwCombiner[s], adwCombiner[t], StageWord(s) | texture_stage::kSelectUnit1,
            TextureControlWord(ctx_, t));
        Controls(t);
        adwCombiner[s] = adwSaved[0];
        adwCombiner[t] = adwSaved[1];
        SecondUnitSize(t, hw_.adwTexImage8A[t], hw_.adwTexImage8B[t]);
    }

    void SecondUnitSize(ULONG t, DWORD dwWidth, DWORD dwHeight) {
        out_.Packet<Reg::TextureWidth, Reg::TextureHeight, Reg::Blend, Reg::TextureStage>(
            dwWidth, dwHeight, hw_.dwBlendImage, StageWord(t));
    }

    void SetupWords() {
        // Reads the stage of unit 0 and the coordinate control image, so it comes after SetUnits
        // and the mapping of wrap and projection.
        out_.EnsureRoom(kSetupWordsRoom);
        out_.Packet<Reg::CoordinateControl, Reg::SetupTextureStage>(hw_.dwTexCoordCtlImage,
                                                                    StageWord(ctx_.stages.dwUnitStage[0]));
    }

    // The vertex engine's program places the coordinates by these.
    void UnitAddresses() {
        // Without the vertex engine no program reads these words. With it, the program is selected
        // first, then the addresses that it works with are sent.
        if (!ctx_.Settings().bVertexEngine) return;
        SelectVertexProgram(ctx_);
        const auto& [first, second] = hw_.aUnitAddrImage;
        out_.EnsureRoom(kUnitAddressRoom);
        out_.Packet<Reg::Unit0ScreenU, Reg::Unit0ScreenV, Reg::Unit0Width, Reg::Unit0Height>(
            first.dwU, first.dwV, first.dwWidth, first.dwHeight);
        out_.Packet<Reg::Unit1ScreenU, Reg::Unit1ScreenV, Reg::Unit1Width, Reg::Unit1Height>(
            second.dwU, second.dwV, second.dwWidth, second.dwHeight);
    }

    // The global bits are merged at the time of the call. A change of dwStageGlobal, such as
    // dropping bump mapping, must come before the first word that should show it.
    DWORD StageWord(ULONG x) const { return hw_.adwTexStageImage[x] | hw_.dwStageGlobal; }

private:
    void Controls(ULONG x) {
        out_.Packet<Reg::TextureControl, Reg::TextureKeyLow, Reg::TextureKeyHigh, Reg::TextureOrigin>(
            hw_.adwTexCtlImage[x] | hw_.dwTexCtlGlobal, hw_.adwColorKeyLowImage[x],
            hw_.adwColorKeyHighImage[x], hw_.adwTexImage89[x]);
        out_.Packet<Reg::MipOrigin1, Reg::MipOrigin2, Reg::MipOrigin3, Reg::MipOrigin4>(
            hw_.adwTexImageA9[x], hw_.adwTexImageAA[x], hw_.adwTexImageAB[x], hw_.adwTexImageAC[x]);
    }

    D3DContext& ctx_;
    RegisterImages& hw_;
    StreamWriter out_;
};

void SetFogAndSpecular(RegisterImages& hw, bool bOn) {
    // The mode word tells what the application wants, and the flags are touched only for what it
    // enabled. They are off in the first pass and on in the second, so that fog and specular are
    // added once and not twice.
    const DWORD flMode = hw.dwModeWord;
    if (flMode & mode_word::kSpecular) SetFlags(hw.dwStageGlobal, texture_stage::kSpecular, bOn);
    if (flMode & (mode_word::kTableFog | mode_word::kFog))
        SetFlags(hw.dwAccessImage, pixel_format::kFog, bOn);
}

DWORD BumpStageCombiner(const D3DContext& ctx) {
    const DWORD* const pdwStates = ctx.stages.adwTSS[kSecondStage];
    const DWORD dwAlphaOp = pdwStates[D3DTSS_ALPHAOP];
    // The arguments are compared whole. D3DTOP_SELECTARG1 with D3DTA_TEXTURE gives 0x43200003; the
    // same operation with D3DTA_DIFFUSE, or with a modifier such as D3DTA_COMPLEMENT added to the
    // texture, gives 0x200003.
    const bool bTexelAlpha =
        (dwAlphaOp == D3DTOP_SELECTARG1 && pdwStates[D3DTSS_ALPHAARG1] == D3DTA_TEXTURE) ||
        (dwAlphaOp == D3DTOP_SELECTARG2 && pdwStates[D3DTSS_ALPHAARG2] == D3DTA_TEXTURE);
    return bTexelAlpha ? kBumpTexelAlphaCombiner : kBumpPassedAlphaCombiner;
}

void SetupFirstPass(D3DContext& ctx) {
    RegisterImages& hw = ctx.hw;
    PassWriter out{ctx};
    // These two lines change the images before any packet is built, since StageGlobal and the unit
    // groups below send them.
    SetFogAndSpecular(hw, false);
    ReplaceField(hw.dwBlendImage, kFirstPassBlendFields, kFirstPassBlend);
    out.StageGlobal();
    AdjustTextureFilters(ctx);

    if (!IsBumpVariant(ctx)) {
        SetUnits(ctx, kFirstStage, kSecondStage);
        MapDitherUnits(ctx);
        out.Stream().EnsureRoom(kUnitGroupsRoom);
        out.FirstUnit(kFirstStage);
        out.SecondUnit(kFirstStage, kSecondStage, hw.adwTexImageBE[kSecondStage]);
        // The target origin is not sent in this variant: the first pass draws into the target that
        // is already set.
        out.Stream().Packet<Reg::PixelFormat>(hw.dwAccessImage);
    } else {
        SetUnits(ctx, kSecondStage, kThirdStage);
        MapDitherUnits(ctx);
        const FirstPassPicture picture = FirstPassPictureOf(ctx);
        // The buffer may have another pixel size than the target, for example four bytes beside a
        // 16-bit target. The second pass sets the target's size again.
        ReplaceField(hw.dwAccessImage, pixel_format::kSizeMask, PixelSizeBits(picture.dwBytesPerPixel));
        out.Stream().EnsureRoom(kUnitGroupsRoom);
        out.Stream().Packet<Reg::BumpLuminance, Reg::BumpMatrix, Reg::PixelFormat, Reg::TargetOrigin>(
            hw.adwTexImageBD[kSecondStage], hw.adwTexImageBC[kSecondStage], hw.dwAccessImage,
            picture.dwAddress);
        out.FirstUnit(kSecondStage);
        out.SecondUnit(kSecondStage, kThirdStage, BumpStageCombiner(ctx));
    }

    const ULONG s = ctx.stages.dwUnitStage[0], t = ctx.stages.dwUnitStage[1];
    const auto copied = [](DWORD dwSize) { return dwSize | texture_size::kSetupCopy; };
    // Both units sample textures of the application here, so the first two words are 0 and not the
    // half-texel steps that mark a read at the pixel's own place. The sizes carry kSetupCopy in
    // these words only; the size images stay as they are.
    hw.aUnitAddrImage[0] = {0, 0, copied(hw.adwTexImage8A[s]), copied(hw.adwTexImage8B[s])};
    hw.aUnitAddrImage[1] = {0, 0, copied(hw.adwTexImage8A[t]), copied(hw.adwTexImage8B[t])};
    MapTexWrap(ctx);
    MapTexProjection(ctx);
    out.SetupWords();
    out.UnitAddresses();
    out.Stream().Submit();
}

// How the second pass's unit reads what the first pass drew, texel for pixel.
struct BufferTexture {
    DWORD dwStepU, dwStepV;  // 1 / the power-of-two size, as floats
    DWORD dwHalfU, dwHalfV;  // half of those, where kWholeScreenStep is 1
    DWORD dwWidth, dwHeight;
    DWORD dwControl;
    DWORD dwAddress;
};

constexpr DWORD kFloatExponentBias = 127;
constexpr DWORD kFloatFractionBits = 23;
constexpr ULONG kWholeReciprocal = 0x1F;

// The bits of 2^-n.
constexpr DWORD ReciprocalOfPowerOfTwo(ULONG n) {
    // Puts the exponent into an IEEE single with no fraction bits: n = 10 gives 117 << 23 =
    // 0x3A800000, which is 1/1024. It holds for n below 127; beyond that the exponent field is no
    // longer that of a normal number.
    return (kFloatExponentBias - n) << kFloatFractionBits;
}
static_assert(ReciprocalOfPowerOfTwo(10) == FloatBitsOf(1.0f / 1024));

BufferTexture BufferTextureOf(D3DContext& ctx) {
    const FirstPassPicture picture = FirstPassPictureOf(ctx);
    const ULONG cPitch = picture.cPitch, cRows = picture.cRows;
    // The steps use the logarithms, while the control word carries the real pitch. With a
    // logarithm of 10 the half step is 0x80000 >> 10 = 0x200, which is 1/2048 of kWholeScreenStep
    // and so half of one step of 1/1024.
    const ULONG lp = LogTextureSize(cPitch), lr = LogTextureSize(cRows);
    using namespace texture_control;
    return {ReciprocalOfPowerOfTwo(lp),
            ReciprocalOfPowerOfTwo(lr),
            kWholeScreenStep / 2 >> lp,
            kWholeScreenStep / 2 >> lr,
            SizeWordOf(cPitch, kWholeReciprocal, lp + texture_size::kSetupLogBias),
            SizeWordOf(cRows, kWholeReciprocal, lr + texture_size::kSetupLogBias),
            kClamp | kLinearPitch | (cPitch & kPitchMask) << kPitchShift |
                TextureFormatOfPixels(picture.dwBytesPerPixel),
            picture.dwAddress};
}

// The second pass draws exactly the first pass's pixels, and stores no depth again.
bool KeepsFirstPassPixels(const D3DContext& ctx) {
    // An equal test finds the first pass's pixels only if that pass tested and stored depth in a
    // depth surface; otherwise it would compare with older values. With D3DCMP_ALWAYS the depth
    // test rejected nothing, so there is nothing to single out.
    constexpr DWORD kDepthTestAndWrites = mode_word::kZTest | mode_word::kZWrite;
    return (ctx.hw.dwModeWord & kDepthTestAndWrites) == kDepthTestAndWrites && ctx.target.pZRecord &&
           ctx.rs[D3DRENDERSTATE_ZFUNC] != D3DCMP_ALWAYS;
}

void DrawOnlyFirstPassPixels(DWORD& dwDrawCtl) {
    draw::kDepthTest.Set(dwDrawCtl, Comparison::Equal);
    dwDrawCtl |= draw::kInterpolated;
}

PrimitiveMode CurrentPrimitive(const D3DContext& ctx) {
    // The software pipeline and the vertex engine each track the primitive they draw, so the
    // source depends on which of them is at work. The result decides between the triangle and the
    // point draw control.
    return ctx.bSwTnL ? ctx.sw.state.dwPrimKind : ctx.ve.keyA.primitive;
}

void EmitPassModeChange(D3DContext& ctx) {
    using namespace texture_stage;
    PDEV& pdev = *ctx.pPDev;
    ULONG& flLoaded = pdev.pAdapterShared->ulTextureStage;
    const ULONG flWanted = ctx.hw.dwStageGlobal;
    // Entering is tested on bits that are wanted but not loaded, leaving on bits that are loaded
    // but no longer wanted; with equal words neither is sent. The loaded word is kept in the
    // adapter's shared data, so it also covers what other contexts left there.
    if (flWanted & ~flLoaded & kBumpMapping) EmitModeEnterPackets(pdev, *ctx.pCmdStream);
    if (flLoaded & ~flWanted & (kSecondCombiner | kBumpMapping)) EmitModeLeavePackets(pdev, *ctx.pCmdStream);
    flLoaded = flWanted;
}

void SetupBumpSecondPass(D3DContext& ctx, PassWriter& out, const BufferTexture& buffer) {
    RegisterImages& hw = ctx.hw;
    // The flag tells that the first pass's picture is in unit 1, which takes the third stage's
    // place. Unit 0 draws stage 0, the one the first pass left out.
    hw.dwModeWord |= mode_word::kSecondPass | mode_word::kBufferInUnit1;
    SetUnits(ctx, kFirstStage, kThirdStage);
    hw.aUnitAddrImage[0] = {buffer.dwStepU, buffer.dwStepV,
                            hw.adwTexImage8A[kFirstStage] | texture_size::kSetupCopy,
                            hw.adwTexImage8B[kFirstStage] | texture_size::kSetupCopy};
    hw.aUnitAddrImage[1] = {buffer.dwHalfU, buffer.dwHalfV, buffer.dwWidth, buffer.dwHeight};
    StopWrapping(ctx, kThirdStage);

    // The perturbation was done in the first pass. The bit is cleared before the mode change is
    // sent and before the stage words below are built, as both read dwStageGlobal.
    hw.dwStageGlobal &= ~texture_stage::kBumpMapping;
    EmitPassModeChange(ctx);
    AdjustTextureFilters(ctx);
    ReplaceField(hw.dwAccessImage, pixel_format::kSizeMask, PixelSizeBits(ctx.target.dwRTBytesPerPixel));

    StreamWriter& stream = out.Stream();
    stream.EnsureRoom(kBumpSecondPassRoom);
    const DWORD dwDrawCtl =
        CurrentPrimitive(ctx) == PrimitiveMode::Triangles ? hw.dwTriDrawCtl : hw.dwPointDrawCtl;
    // The first pass may have drawn into the buffer at another pixel size, so format and origin go
    // back to the real drawing surface. The address is sent with its low bits, which also mean
    // something to the chip.
    stream.Packet<Reg::PixelFormat, Reg::TargetOrigin, Reg::CoordinateControl, Reg::DrawControl>(
        hw.dwAccessImage, DrawnTarget(ctx).dwAddress, hw.dwTexCoordCtlImage, dwDrawCtl);
    out.FirstUnit(kFirstStage);

    DWORD* const adwCombiner = hw.adwTexImageBE;
    // As in SecondUnit, the merge changes the images in place, so the words are kept aside and put
    // back after they have been sent.
    const DWORD adwSaved[] = {adwCombiner[kFirstStage], adwCombiner[kThirdStage]};
    MergeCombinerWords(ctx, kFirstStage, kThirdStage);
    const DWORD dwStage = out.StageWord(kFirstStage);
    stream.Packet<Reg::Combiner0, Reg::Combiner1, Reg::TextureStage, Start(Reg::Length)>(
        adwCombiner[kFirstStage], adwCombiner[kThirdStage], dwStage, kSynchronizeOnly);
    stream.Packet<Reg::TextureStage, Start(Reg::Length), Reg::TextureStage, Reg::TextureControl>(
        dwStage, kSynchronizeOnly, dwStage | texture_stage::kSelectUnit1,
        hw.dwTexCtlGlobal | buffer.dwControl);
    // The picture must arrive unfiltered and without colour keying, or the second pass would blend
    // neighbouring pixels or drop some. It has no mip levels either, hence the four zero origins
    // that follow.
    stream.Packet<Reg::TextureFilter, Reg::TextureKeyLow, Reg::TextureKeyHigh, Reg::TextureOrigin>(
        hw.adwTexFilterImage[kThirdStage] & ~kBothFilters, kNoTextureKey, kNoTextureKey, buffer.dwAddress);
    stream.Packet<Reg::MipOrigin1, Reg::MipOrigin2, Reg::MipOrigin3, Reg::MipOrigin4>(0, 0, 0, 0);
    adwCombiner[kFirstStage] = adwSaved[0];
    adwCombiner[kThirdStage] = adwSaved[1];

    // Unlike the address words, these are the size images of the application's third stage, and
    // the save area holds their old values for the Restore phase.
    hw.adwTexImage8A[kThirdStage] = buffer.dwWidth;
    hw.adwTexImage8B[kThirdStage] = buffer.dwHeight;
    out.SecondUnitSize(kThirdStage, buffer.dwWidth, buffer.dwHeight);
}

void SetupPlainSecondPass(D3DContext& ctx, PassWriter& out, const BufferTexture& buffer, bool bKeepPixels) {
    RegisterImages& hw = ctx.hw;
    hw.dwModeWord = (hw.dwModeWord & ~mode_word::kBufferInUnit1) | mode_word::kSecondPass;
    SetUnits(ctx, kSecondStage, kThirdStage);
    // The units are the other way round from the bump variant: the picture is in unit 0 with the
    // half steps, and the application's third stage texture is in unit 1 with the steps as floats.
    hw.aUnitAddrImage[0] = {buffer.dwHalfU, buffer.dwHalfV, buffer.dwWidth, buffer.dwHeight};
    hw.aUnitAddrImage[1] = {buffer.dwStepU, buffer.dwStepV,
                            hw.adwTexImage8A[kThirdStage] | texture_size::kSetupCopy,
                            hw.adwTexImage8B[kThirdStage] | texture_size::kSetupCopy};
    StopWrapping(ctx, kSecondStage);

    StreamWriter& stream = out.Stream();
    stream.EnsureRoom(kUnitGroupsRoom);
    const PrimitiveMode primitive = CurrentPrimitive(ctx);
    if (bKeepPixels && (primitive == PrimitiveMode::Triangles || DrawsPoints(primitive))) {
        // Without it the depth test of the first pass would hold, and the second would draw nothing.
        const DWORD dwDrawCtl = primitive == PrimitiveMode::Triangles ? hw.dwTriDrawCtl : hw.dwPointDrawCtl;
        stream.Packet<Reg::PixelFormat, Reg::CoordinateControl, Reg::DrawControl>(
            hw.dwAccessImage, hw.dwTexCoordCtlImage, dwDrawCtl);
    } else {
        // Here the draw control is not sent, so the chip goes on with the one it already has.
        stream.Packet<Reg::PixelFormat, Reg::CoordinateControl>(hw.dwAccessImage, hw.dwTexCoordCtlImage);
    }
    stream.Packet<Reg::TextureWidth, Reg::TextureHeight, Reg::Blend, Reg::TextureFilter>(
        buffer.dwWidth, buffer.dwHeight, hw.dwBlendImage, hw.adwTexFilterImage[kSecondStage] & ~kBothFilters);
    stream.Packet<Reg::TextureControl, Reg::TextureKeyLow, Reg::TextureKeyHigh, Reg::TextureOrigin>(
        hw.dwTexCtlGlobal | buffer.dwControl, kNoTextureKey, kNoTextureKey, buffer.dwAddress);
    stream.Packet<Reg::MipOrigin1, Reg::MipOrigin2, Reg::MipOrigin3, Reg::MipOrigin4>(0, 0, 0, 0);

    // What the first pass drew is taken as it stands, and the third stage works on it.
    constexpr DWORD kTakesTexel = combine_color::kResultIsFirst | combine_alpha::kResultIsFirst;
    stream.Packet<Reg::Combiner0, Reg::Combiner1, Reg::TextureStage, Reg::TextureFilter>(
        kTakesTexel, hw.adwTexImageBE[kThirdStage], out.StageWord(kSecondStage) | texture_stage::kSelectUnit1,
        TextureControlWord(ctx, kThirdStage));
    // The third stage's registers are written directly and not through SecondUnit, which would
    // merge its combiner word with that of the second stage, whose place the picture has taken.
    stream.Packet<Reg::TextureControl, Reg::TextureKeyLow, Reg::TextureKeyHigh, Reg::TextureOrigin>(
        hw.adwTexCtlImage[kThirdStage] | hw.dwTexCtlGlobal, hw.adwColorKeyLowImage[kThirdStage],
        hw.adwColorKeyHighImage[kThirdStage], hw.adwTexImage89[kThirdStage]);
    stream.Packet<Reg::MipOrigin1, Reg::MipOrigin2, Reg::MipOrigin3, Reg::MipOrigin4>(
        hw.adwTexImageA9[kThirdStage], hw.adwTexImageAA[kThirdStage], hw.adwTexImageAB[kThirdStage],
        hw.adwTexImageAC[kThirdStage]);
    out.SecondUnitSize(kThirdStage, hw.adwTexImage8A[kThirdStage], hw.adwTexImage8B[kThirdStage]);
}

void SetupSecondPass(D3DContext& ctx) {
    RegisterImages& hw = ctx.hw;
    // Comes before StageGlobal, which sends the stage word that this changes. The same holds for
    // the draw control images below, which the variants send if they need them.
    SetFogAndSpecular(hw, true);
    const bool bKeepPixels = KeepsFirstPassPixels(ctx);
    if (bKeepPixels) {
        DrawOnlyFirstPassPixels(hw.dwTriDrawCtl);
        DrawOnlyFirstPassPixels(hw.dwPointDrawCtl);
    }

    PassWriter out{ctx};
    out.StageGlobal();
    // Taken before the variant is set up, because the bump variant overwrites images while it uses
    // these values.
    const BufferTexture buffer = BufferTextureOf(ctx);
    if (IsBumpVariant(ctx)) {
        SetupBumpSecondPass(ctx, out, buffer);
    } else {
        SetupPlainSecondPass(ctx, out, buffer, bKeepPixels);
    }
    out.SetupWords();
    out.UnitAddresses();
    out.Stream().Submit();
}

}  // namespace

SIZEL SecondPassPictureSize(D3DContext& ctx) {
    // While anti-aliasing redirects the target this is the size of the larger buffer, not that of
    // the application's surface.
    const FirstPassPicture picture = DrawnTarget(ctx);
    return {static_cast<LONG>(picture.cPitch), static_cast<LONG>(picture.cRows)};
}

bool IsBumpVariant(const D3DContext& ctx) {
    const DWORD dwColorOp = ctx.stages.adwTSS[kSecondStage][D3DTSS_COLOROP];
    // The mode bit alone is not enough: the second stage must also use one of the two bump
    // operations. Every choice between the variants comes through here, so both passes of a batch
    // agree as long as these states stay unchanged.
    return ctx.hw.dwModeWord & mode_word::kBumpPassOrder &&
           (dwColorOp == D3DTOP_BUMPENVMAP || dwColorOp == D3DTOP_BUMPENVMAPLUMINANCE);
}

void MultiPassPhase(D3DContext& ctx, MultiPassSaveArea& area, PassPhase phase) {
    // A batch that needs one pass goes through all phases without effect, so callers need not test
    // for it.
    if (!(ctx.hw.dwModeWord & mode_word::kTwoPass)) return;
    switch (phase) {
        case PassPhase::Save:
            // The buffer is chosen before the setups ask where the first pass draws.
            SelectPassBuffer(ctx);
            SaveMultiPassState(ctx, area);
            break;
        case PassPhase::SetUpFirst: SetupFirstPass(ctx); break;
        case PassPhase::SetUpSecond:
            // The first pass replaced the blend fields with a plain copy. The application's blend
            // has to be back before the second pass sends the image, since that pass is the one
            // that combines with the target.
            ctx.hw.dwBlendImage = area.dwBlendImage;
            SetupSecondPass(ctx);
            break;
        case PassPhase::Restore:
            RestoreMultiPassState(ctx, area);
            NoteRenderTarget(ctx);
            // The passes left the chip with units, sizes and addresses that the restored images no
            // longer describe. Marking everything dirty makes EmitContextState send the images
            // again.
            ctx.hw.dwHwDirty = HWDIRTY_ALL;
            EmitContextState(ctx);
            break;
    }
}

void RecordFlipChain(PDEV& pdev, SIZEL sizl, LONG lPitch, ULONG cjPixel, bool bExclusive) {
    MultiPassBufferRecord& record = BufferOf(pdev);
    // Starts an empty chain and forgets the earlier targets, so the surfaces have to be added
    // after this call.
    record.bTripleBuffer = bExclusive;
    record.dwLastTarget = record.dwPrevTarget = kNoPassTarget;
    record.dwChainCount = 0;
    record.dwChainHeight = sizl.cy;
    record.lChainPitch = lPitch;
    // A buffer of the driver's own is still allocated, and the record must keep describing its
    // real size and pitch.
    if (record.pBufOwner) return;

    // The buffer has the primary's pixel pitch, at four bytes a pixel.
    record.dwBufWidth = sizl.cx;
    record.dwBufHeight = sizl.cy;
    record.dwBufBytesPerPixel = 4;
    // A pitch of 2048 bytes at two bytes a pixel is 1024 pixels, which gives 4096. The pixel size
    // must not be 0.
    record.lBufPitch = lPitch / static_cast<LONG>(cjPixel) * 4;
}

void AddFlipChainSurface(PDEV& pdev, const DD_SURFACE_LOCAL& surface) {
    MultiPassBufferRecord& record = BufferOf(pdev);
    const DdSurfaceRecord* const pSurface = RecordOf(&surface);
    if (!record.bTripleBuffer || !HasCaps(surface, DDSCAPS_FLIP | DDSCAPS_PRIMARYSURFACE) || !pSurface)
        return;
    // Further surfaces are ignored once the chain is full. Only a full chain is used for the first
    // pass, as SelectMultiPassBuffer requires the exact count.
    if (record.dwChainCount >= kFlipChainSurfaces) return;
    record.adwChainAddr[record.dwChainCount++] = pSurface->ulChipAddr & ~kAddressLowBits;
}

bool IsFlipChainSurface(const PDEV& pdev, const DD_SURFACE_LOCAL& surface) {
    const MultiPassBufferRecord& record = pdev.d3d.multiPass;
    const DdSurfaceRecord* const pSurface = RecordOf(&surface);
    if (!pSurface) return false;
    // Only the entries added so far are searched, and the address is masked as it was when it was
    // stored.
    const std::span chain{record.adwChainAddr, record.dwChainCount};
    return std::ranges::find(chain, pSurface->ulChipAddr & ~kAddressLowBits) != chain.end();
}

void ForgetFlipChainSurface(PDEV& pdev, const DD_SURFACE_LOCAL& surface) {
    MultiPassBufferRecord& record = BufferOf(pdev);
    const DdSurfaceRecord* const pSurface = RecordOf(&surface);
    if (record.dwChainCount != 0 && pSurface) {
        const DWORD dwAddress = pSurface->ulChipAddr & ~kAddressLowBits;
        ULONG cLeft = 0;
        // A forgotten entry becomes 0 and the count stays, so the other entries keep their places.
        // With A, B and C, forgetting A leaves two and the count at 3; forgetting B leaves one,
        // and the count drops to 0.
        for (ULONG i = 0; i < record.dwChainCount; ++i) {
            DWORD& dwEntry = record.adwChainAddr[i];
            if (dwEntry == dwAddress) {
                dwEntry = 0;
            } else if (dwEntry != 0) {
                ++cLeft;
            }
        }
        if (cLeft == 1) {
            record.dwChainCursor = 2;
            record.dwChainCount = 0;
        }
    }
    // Done whether or not the surface was in the chain. With bTripleBuffer off, the next selection
    // allocates a buffer of the driver's own instead of taking a chain surface.
    FreeMultiPassBuffer(pdev);
    record.bTripleBuffer = false;
    record.dwLastTarget = record.dwPrevTarget = kNoPassTarget;
}

void SelectMultiPassBuffer(PDEV& pdev, const D3DContext* pContext, const DD_DIRECTDRAW_GLOBAL* pOwner) {
    MultiPassBufferRecord& record = BufferOf(pdev);
    // Without a triple buffer an existing buffer is kept as it is. With one, an incomplete chain
    // falls back to an own allocation, and a full chain gives a surface chosen anew for each
    // batch. That choice needs the context's target, so without a context a full chain changes
    // nothing.
    if (!record.bTripleBuffer) {
        if (record.dwBufState == PassBufferState::None) AllocRecordedSize(pdev, pOwner);
        return;
    }
    if (record.dwChainCount != kFlipChainSurfaces) return AllocRecordedSize(pdev, pOwner);
    if (pContext) TakeChainSurface(pdev, *pContext);
}

void FreeMultiPassBuffer(PDEV& pdev) {
    MultiPassBufferRecord& record = BufferOf(pdev);
    // An own allocation is freed, while a chain surface is merely no longer referred to. The
    // recorded size stays, so a later selection can allocate the same buffer again.
    if (ReleaseOwnBuffer(pdev)) record.bBppFollowsTarget = true;
    record.dwBufferAddr = 0;
    record.dwBufState = PassBufferState::None;
}
