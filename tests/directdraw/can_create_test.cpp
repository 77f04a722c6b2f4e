// The requests that the driver accepts, refuses and leaves to the runtime.
#include "directdraw/four_cc.h"
#include "tests/support/directdraw_rig.h"

namespace {

using namespace sim::format;
using sim::kDone;
using sim::kNotHandled;
using sim::Refused;

constexpr DWORD kPlain = DDSCAPS_OFFSCREENPLAIN;
constexpr DWORD kMipmap = DDSCAPS_TEXTURE | DDSCAPS_MIPMAP;
constexpr DDPIXELFORMAT kYuy2 = FourCC(four_cc::kYuy2);

// Rows that differ in one value mark the limits. A plain surface of 2048 pixels passes and 2049 is
// refused, with separate codes for width and height, while a primary surface 2049 wide passes. A
// YUY2 mipmap may have 4 surfaces but not 5, and a video port 2 but not 3, unless DDSCAPS_3DDEVICE
// is added. At 32 bits that cap also swaps the answers for RGB565 and the palette format.
TEST(CanCreate, JudgesSizesAndFormats) {
    const struct {
        // Rows of one depth stand together, so the loop below changes the mode just twice, to 16
        // and then to 24.
        int depth;
        sim::SurfaceRequest request;
        sim::Answer answer;
    } kCases[] = {
        {32, {kPlain, {2048, 2048}}, kDone},
        {32, {kPlain, {2049, 8}}, Refused(DDERR_TOOBIGWIDTH)},
        {32, {kPlain, {8, 2049}}, Refused(DDERR_TOOBIGHEIGHT)},
        {32, {DDSCAPS_PRIMARYSURFACE, {2049, 8}}, kDone},
        {32, {DDSCAPS_TEXTURE, {400, 8}}, Refused(DDERR_INVALIDPIXELFORMAT)},
        {32, {kPlain, {8, 8}, kRgb565}, kDone},
        {32, {kPlain, {8, 8}, kArgb8888}, kDone},
        {32, {DDSCAPS_3DDEVICE, {8, 8}, kRgb565}, kNotHandled},
        {32, {kPlain, {8, 8}, kRgb888}, kNotHandled},
        {32, {kPlain, {8, 8}, kPalette8}, kNotHandled},
        {32, {DDSCAPS_3DDEVICE, {8, 8}, kPalette8}, kDone},
        {32, {kMipmap, {64, 64}, kYuy2, 4}, kDone},
        {32, {kMipmap, {64, 64}, kYuy2, 5}, Refused(DDERR_INVALIDPIXELFORMAT)},
        {32, {DDSCAPS_VIDEOPORT, {64, 64}, kYuy2, 2}, kDone},
        {32, {DDSCAPS_VIDEOPORT, {64, 64}, kYuy2, 3}, Refused(DDERR_OUTOFVIDEOMEMORY)},
        {32, {DDSCAPS_VIDEOPORT | DDSCAPS_3DDEVICE, {64, 64}, kYuy2, 3}, kDone},
        {32, {DDSCAPS_OVERLAY | DDSCAPS_NONLOCALVIDMEM, {8, 8}, kYuy2}, Refused(DDERR_NOOVERLAYHW)},
        {32, {kPlain, {8, 8}, FourCC(four_cc::kYv12)}, kNotHandled},
        {32, {kPlain, {8, 8}, FourCC(four_cc::kZlm0)}, kDone},
        {32, {kPlain, {8, 8}, FourCC(MakeFourCC("ABCD"))}, kNotHandled},
        {16, {kPlain, {8, 8}, kXrgb8888}, kDone},
        {16, {kPlain, {8, 8}, kYuy2}, kDone},
        {24, {kPlain, {8, 8}, kYuy2}, kNotHandled},
        {24, {kPlain, {8, 8}, kRgb565}, kNotHandled},
        {24, {DDSCAPS_ZBUFFER, {8, 8}, kZ16}, kDone},
    };
    DirectDrawRig rig;
    // Has to match the depth the rig starts in, because the first rows ask for 32 and so cause no
    // mode change.
    int depth = 32;
    for (const auto& c : kCases) {
        // std::exchange stores the new depth and returns the old one, so SmallMode already gets
        // the new value when the two differ.
        if (std::exchange(depth, c.depth) != c.depth) rig.Head(0).ChangeMode(SmallMode(depth));
        // The row number comes from the address of c, which works because c is a reference into
        // kCases and not a copy.
        EXPECT_EQ(rig.directDraw.CanCreate(c.request), c.answer) << "case " << &c - kCases;
    }
}

TEST(CanCreate, TheRegistryAdmitsIndexedSurfacesAndAnOlderChipStatesTheYuvDepth) {
    DirectDrawRig rig{{.chip = ChipType::Type13}, SmallMode(32), 0, WithOption(u"Enable8bppIn32bpp")};
    // The table above gets kNotHandled for this same request, where the option is not set.
    EXPECT_EQ(rig.directDraw.CanCreate({kPlain, {8, 8}, kPalette8}), kDone);

    // The driver writes into the description it judges, so the test keeps its own copy to read the
    // bit count from afterwards.
    DDSURFACEDESC description = rig.directDraw.Describe({kPlain, {8, 8}, kYuy2});
    EXPECT_EQ(rig.directDraw.CanCreate(description), kDone);
    EXPECT_EQ(description.ddpfPixelFormat.dwYUVBitCount, 16u);
}

TEST(CanCreate, WhatNoAllocatorServesIsOutOfMemory) {
    DirectDrawRig rig;
    // Taken before the refused requests, so that a block left behind by a creation that fails half
    // way shows up as a difference.
    const int blocks = rig.engine.LivePoolBlocks();
    for (const DDPIXELFORMAT& format : {FourCC(MakeFourCC("ABCD")), FourCC(four_cc::kYv12)}) {
        // CanCreate answers kNotHandled for plain surfaces of these two formats; creation itself
        // has to end in a definite error.
        EXPECT_EQ(rig.Create({DDSCAPS_TEXTURE, {8, 8}, format}).Result(), Refused(DDERR_OUTOFVIDEOMEMORY));
    }
    EXPECT_EQ(rig.engine.LivePoolBlocks(), blocks);
}

TEST(SurfaceCallbacks, LeaveToTheRuntimeWhatIsNotTheDrivers) {
    DirectDrawRig rig;
    const auto inSystem = rig.Create({.caps = DDSCAPS_SYSTEMMEMORY, .size = {8, 8}});
    DD_DESTROYSURFACEDATA destroy{nullptr, &*inSystem, DD_OK, nullptr};
    // Called straight through the driver's table, so the test sees the driver's own answer for a
    // surface that lives in system memory.
    EXPECT_EQ(rig.directDraw.Call(rig.directDraw.Tables().surface.DestroySurface, destroy), kNotHandled);
    // The memory pointer must survive, since the runtime still has to deal with the surface after
    // the driver declines.
    EXPECT_NE(inSystem->lpGbl->fpVidMem, 0u);

    EXPECT_EQ(rig.Create({kPlain, {8, 8}})->SetColorKey(1), kNotHandled);
    EXPECT_EQ(rig.Create({DDSCAPS_TEXTURE, {8, 8}})->SetColorKey(1), kDone);
    EXPECT_EQ(rig.directDraw.CreatePrimary()->SetColorKey(1, DDCKEY_DESTOVERLAY), kDone);
}

}  // namespace

namespace {

// With TV output of video on, a YV12 overlay is only for a TV on the second output; the refusal is left in
// the answer that the runtime is free to ignore.
TEST(CanCreate, AYv12OverlayWithTvOutputNeedsATvAttached) {
    const struct {
        const char* name;
        ULONG ulKinora;
        bool bTv;
        bool bStateFails;  // the miniport cannot say what the output is
        sim::Answer answer;
        HRESULT hr;  // left in the answer, handled or not
    } kCases[] = {
        {"TV attached", 1, true, false, kDone, DD_OK},
        {"a monitor", 1, false, false, kNotHandled, DDERR_NOOVERLAYHW},
        {"no answer", 1, true, true, kNotHandled, DDERR_NOOVERLAYHW},
        {"without TV output", 0, false, false, kDone, DD_OK},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // The hook gives every row its own option value and monitor state, and a fresh rig keeps
        // one row from affecting the next.
        DirectDrawRig rig{{}, SmallMode(16), 0, [&](Rig& machine) {
                              machine.Option(u"KinoraSupport") = c.ulKinora;
                              machine.miniport.Config().tvAttached = c.bTv;
                          }};
        DDSURFACEDESC description =
            rig.directDraw.Describe({DDSCAPS_OVERLAY, {64, 32}, FourCC(four_cc::kYv12)});
        // The structure is filled by hand because ddRVal must be readable even when the call comes
        // back as not handled.
        DD_CANCREATESURFACEDATA data{};
        data.lpDDSurfaceDesc = &description;
        data.bIsDifferentPixelFormat = TRUE;
        // Read after the rig is up, so that control calls made while enabling are not counted.
        const int cControls = rig.counters.ioControls;
        // Armed last, so that the first step to fail belongs to the driver's query and not to the
        // setup.
        if (c.bStateFails) rig.failures.FailStep(1);
        EXPECT_EQ(rig.directDraw.Call(rig.directDraw.Tables().device.CanCreateSurface, data), c.answer);
        // Proves that the failure was really met; otherwise the "no answer" row could pass without
        // testing it.
        EXPECT_EQ(rig.failures.Fired(), c.bStateFails);
        EXPECT_EQ(rig.counters.ioControls - cControls, c.ulKinora ? 1 : 0) << "the output is asked once";
        EXPECT_EQ(data.ddRVal, c.hr);
        // YV12 takes 12 bits a pixel, and the driver states that depth only when it accepts; after
        // a refusal the field is 0.
        EXPECT_EQ(description.ddpfPixelFormat.dwYUVBitCount, c.hr == DD_OK ? 12u : 0u);
    }
}

}  // namespace
