// The video port: its creation, the register words of each update, its queries, and the engine lock that
// every drawing path takes while it runs.
#include "chip/video_port.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "chip/overlay.h"
#include "directdraw/four_cc.h"
#include "directdraw/overlay.h"
#include "directdraw/surface_record.h"
#include "directdraw/video_port.h"
#include "platform/miniport_video_port.h"
#include "sim/engine/drawing.h"
#include "sim/runtime/commands.h"
#include "sim/runtime/video_port.h"
#include "tests/support/d3d_rig.h"
#include "tests/support/directdraw_rig.h"

namespace {

using Writes = std::vector<sim::RegisterWrite>;

constexpr SIZEL kField = {64, 32};
// Height 16 is a buffer size of its own: the VBI cases ask for 21 lines through dwVBIHeight, more
// than one of these buffers holds.
constexpr SIZEL kVbiLines = {64, 16};
// YUY2 and UYVY take two bytes a pixel, so 256 pixels make 512 bytes. Buffer words move by this
// byte count, while the pitch words hold the pixel count: 0x101 for a plain field and 0x201 for a
// woven one, which steps over every second line.
constexpr LONG kPitch = 512;  // a video-port surface's lines are 256 pixels apart

// Takes the first list by value and appends to that copy, so constants such as kReset can stand on
// the left without being changed.
Writes operator+(Writes first, const Writes& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// A reset keeps the word at 0x3E38, which reads 0 here.
const Writes kReset = {{Reg::VideoPortControl, 0}, {Reg::VideoPortControl, 1}, {Reg::VideoPortKept, 0}};

// The defaults are the words for two or fewer YUY2 buffers with no VBI lines, no weaving and a
// field as tall as the buffers. A case names only the words that differ, so changing a default
// changes what each case that leaves it out expects.
struct AutoFlipWords {
    ULONG control = 0x1000071;
    ULONG lines = kField.cy;
    ULONG timing = 0x080008;
    std::array<ULONG, 2> vbi{};
    std::array<ULONG, 4> video{};
    std::array<ULONG, 2> pitch = {0x101, 0x101};
    std::array<ULONG, 2> vbiPitch{};
};

// Builds the full list for a start with autoflip: the three reset writes and then fourteen more.
// The lists are compared element by element, so the order here is part of the expectation,
// including the control word, which is written once ahead of the buffers and once more at the end.
Writes AutoFlipWrites(const AutoFlipWords& w) {
    return kReset + Writes{{Reg::VideoPortControl, w.control},       {Reg::VideoPortLines, w.lines},
                           {Reg::VideoPortTiming, w.timing},         {Reg::VideoPortVbiBuffer0, w.vbi[0]},
                           {Reg::VideoPortVbiBuffer1, w.vbi[1]},     {Reg::VideoPortBufferA, w.video[0]},
                           {Reg::VideoPortBufferB, w.video[1]},      {Reg::VideoPortBufferC, w.video[2]},
                           {Reg::VideoPortBufferD, w.video[3]},      {Reg::VideoPortPitch0, w.pitch[0]},
                           {Reg::VideoPortPitch1, w.pitch[1]},       {Reg::VideoPortVbiPitch0, w.vbiPitch[0]},
                           {Reg::VideoPortVbiPitch1, w.vbiPitch[1]}, {Reg::VideoPortControl, w.control}};
}

// Fills in what the tests vary and leaves the rest of the structure zero, so a call such as
// Info(DDVP_AUTOFLIP) means no VBI lines, no prescaling and an origin of 0, 0.
constexpr DDVIDEOPORTINFO Info(DWORD dwVPFlags, DWORD dwVBIHeight = 0, DWORD dwPrescaleWidth = 0,
                               POINTL origin = {}) {
    DDVIDEOPORTINFO info{};
    info.dwOriginX = origin.x;
    info.dwOriginY = origin.y;
    info.dwVPFlags = dwVPFlags;
    info.dwPrescaleWidth = dwPrescaleWidth;
    info.dwVBIHeight = dwVBIHeight;
    return info;
}

// The buffer registers are expected to hold this offset as it is, unshifted, plus any bytes added
// for a woven field or an origin.
ULONG OffsetOf(const sim::DdSurface& surface) {
    return surface.lpGbl->fpVidMem;
}

class PortRig : public DirectDrawRig {
public:
    // Turns the VPEEnable option on at 16 bits per pixel. With the option set to 0 the creation of
    // a port is refused, as the first test shows.
    explicit PortRig(const sim::MachineConfig& machine = {})
        : DirectDrawRig{{.machine = machine}, SmallMode(16), 0, WithOption(u"VPEEnable")} {}

    static sim::SurfaceRequest BufferRequest(SIZEL size = kField, DWORD fourCC = four_cc::kYuy2) {
        return {.caps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOPORT,
                .size = size,
                .format = sim::format::FourCC(fourCC, 16)};
    }
    sim::SurfaceChain Buffer(SIZEL size = kField) { return Create(BufferRequest(size)); }

    // What `call` writes to the port's registers.
    template <typename Call>
    Writes PortWrites(Call call) {
        // The trace has to start before the call, and it is held by reference so that it shows
        // what the call adds. The filter keeps only registers between the pitch and lines words,
        // in the order written, so overlay or drawing writes made by the same call do not disturb
        // a comparison.
        const sim::ChipTrace& trace = chip.StartTrace();
        call();
        Writes writes;
        std::ranges::copy_if(trace.direct, std::back_inserter(writes), [](const sim::RegisterWrite& write) {
            return write.reg >= Reg::VideoPortPitch0 && write.reg <= Reg::VideoPortLines;
        });
        return writes;
    }

    // The requests pile up in the miniport's log over the life of the rig. A test that wants those
    // of one step alone clears the log first.
    std::vector<VideoPortSwitch> Switches() const { return miniport.Requests<ioctl::SwitchVideoPort>(); }
    // Returns the driver's own state by reference, so a test can also plant a value in it and see
    // whether the driver clears it.
    VideoPortState& Port() { return Pdev().directDraw.videoPort; }
};

TEST(VideoPort, TheAdapterHasOnePortWhileTheOptionIsOn) {
    {
        // A separate rig in its own scope, because the option is given when the rig is built.
        // Creation then fails with DDERR_VIDEONOTACTIVE and not with the DDERR_CURRENTLYNOTAVAIL
        // that a second port gets below.
        DirectDrawRig rig{{}, SmallMode(16), 0, WithOption(u"VPEEnable", 0)};
        sim::VideoPort port{rig.directDraw, sim::VideoPort::Describe(64, 32)};
        EXPECT_FALSE(port);
        EXPECT_EQ(port.Creation(), sim::Refused(DDERR_VIDEONOTACTIVE));
    }
    PortRig rig;
    AdapterShared& shared = rig.Shared();
    // Held in an optional so that both the creation and the destruction can run inside PortWrites
    // at a chosen moment.
    std::optional<sim::VideoPort> port;
    EXPECT_EQ(rig.PortWrites([&] { port.emplace(rig.directDraw, sim::VideoPort::Describe(64, 32)); }),
              kReset);
    ASSERT_TRUE(*port);
    // Creation alone, before any start, puts the engine lock in force. This shows in three places
    // that must agree: the flag in the shared block, the state bit of the PDEV and a nonzero port
    // lock word.
    EXPECT_TRUE(shared.bEngineLockInForce);
    EXPECT_TRUE(rig.Pdev().flState & state::kEngineLock);
    // The unary plus yields a plain value, since the macro takes its arguments by reference.
    EXPECT_NE(+shared.ulVideoPortLock, 0u);
    const auto settings = rig.miniport.Requests<ioctl::ConfigureVideoPort>();
    ASSERT_EQ(settings.size(), 1u);
    // Zeroed first because memcmp checks the whole structure: a field other than ulMode and
    // ulCount that the driver left nonzero would fail the test too.
    VideoPortSettings expected{};
    expected.ulMode = 1;
    expected.ulCount = 4;
    EXPECT_EQ(std::memcmp(&settings[0], &expected, sizeof expected), 0);

    // The second is refused and does nothing; the stand-in never destroys it, which would free the lock.
    const auto buffer = rig.Buffer();
    {
        sim::VideoPort second{rig.directDraw, sim::VideoPort::Describe(64, 32)};
        EXPECT_FALSE(second);
        EXPECT_EQ(second.Creation(), sim::Refused(DDERR_CURRENTLYNOTAVAIL));
        // An update through the refused port still reports kDone, so the empty list of writes is
        // the real evidence that it had no effect on the chip.
        EXPECT_EQ(rig.PortWrites([&] {
            EXPECT_EQ(second.Update(DDRAWI_VPORTSTART, Info(DDVP_AUTOFLIP), {&*buffer}), sim::kDone);
        }),
                  Writes{});
    }
    // The first port still owns the lock after the second has gone out of scope.
    EXPECT_NE(+shared.ulVideoPortLock, 0u);

    // Nonzero values are planted in the control copy and the prescaler, because no update has run
    // and the checks after the destruction would otherwise pass on state that was zero all along.
    rig.Port().ulControl = 77;
    PrescaleState& prescale = rig.Pdev().directDraw.prescale;
    prescale.dwPrescaleState = prescale_state::kScaling;
    prescale.ulHorizontalFactor = prescale.ulVerticalFactor = 2;
    // Destruction resets the port and then clears both pitches, both VBI buffers and buffers A and
    // B. Buffers C and D and the VBI pitches get no write, and as the lists must match exactly, an
    // extra clear would fail here.
    const Writes kDestruction = kReset + Writes{{Reg::VideoPortPitch0, 0},     {Reg::VideoPortPitch1, 0},
                                                {Reg::VideoPortVbiBuffer0, 0}, {Reg::VideoPortVbiBuffer1, 0},
                                                {Reg::VideoPortBufferA, 0},    {Reg::VideoPortBufferB, 0}};
    EXPECT_EQ(rig.PortWrites([&] { port.reset(); }), kDestruction);
    EXPECT_EQ(+shared.ulVideoPortLock, 0u);
    EXPECT_FALSE(shared.bEngineLockInForce);
    EXPECT_FALSE(rig.Pdev().flState & state::kEngineLock);
    EXPECT_EQ(rig.Port().ulControl, 0u);
    EXPECT_EQ(rig.Pdev().directDraw.prescale.dwPrescaleState, prescale_state::kOff);
    EXPECT_EQ(rig.Pdev().directDraw.prescale.ulHorizontalFactor, 0u);

    // The slot is free again after the destruction, and the refusal of the second port must not
    // linger in bCreationFailed.
    sim::VideoPort again{rig.directDraw, sim::VideoPort::Describe(64, 32)};
    EXPECT_TRUE(again);
    EXPECT_FALSE(rig.Port().bCreationFailed);
}

// The offsets of four video buffers and two VBI buffers, and what a start of autoflip writes with them.
struct StartCase {
    const char* name;
    DWORD connection;
    DDVIDEOPORTINFO info;
    DWORD count;
    DWORD vbiCount = 0;
    DWORD fourCC = four_cc::kYuy2;
    // The height described to the port when it is created, not that of the buffers, which stay 32
    // lines high. The two 240-line cases use the difference.
    DWORD fieldHeight = kField.cy;
    // Copied into the shared block's flFitted before the port is created. It is set in each case,
    // also to 0, so the decoder bit of one case cannot leak into another.
    ULONG fitted = 0;
    // A function and not a table of words, since the offsets are known only once the surfaces
    // exist. The lambdas below capture nothing, which is what lets them convert to this plain
    // pointer.
    AutoFlipWords (*words)(const std::array<ULONG, 4>& o, const std::array<ULONG, 2>& v);
};

constexpr DWORD kInvert = DDVPCONNECT_INVERTPOLARITY;

const StartCase kStartCases[] = {
    {"two buffers", 0, Info(DDVP_AUTOFLIP), 2, 0, four_cc::kYuy2, kField.cy, 0,
     [](auto& o, auto&) {
         // Buffers A to D alternate between the two surfaces. This is the base pattern from which
         // the other cases depart.
         return AutoFlipWords{.video = {o[0], o[1], o[0], o[1]}};
     }},
    {"inverted, even fields skipped", kInvert, Info(DDVP_AUTOFLIP | DDVP_SKIPEVENFIELDS), 2, 0,
     four_cc::kYuy2, kField.cy, 0,
     [](auto& o, auto&) {
         // Inverted polarity swaps the surfaces within each pair. Skipping a field clears bit 0 of
         // a pitch word, 0x101 to 0x100, and here even fields on an inverted port hit the second
         // word, just as odd fields do on a normal port in the next case.
         return AutoFlipWords{.video = {o[1], o[0], o[1], o[0]}, .pitch = {0x101, 0x100}};
     }},
    {"odd fields skipped", 0, Info(DDVP_AUTOFLIP | DDVP_SKIPODDFIELDS), 2, 0, four_cc::kYuy2, kField.cy, 0,
     [](auto& o, auto&) {
         return AutoFlipWords{.video = {o[0], o[1], o[0], o[1]}, .pitch = {0x101, 0x100}};
     }},
    {"one woven buffer", 0, Info(DDVP_AUTOFLIP | DDVP_INTERLEAVE), 1, 0, four_cc::kYuy2, kField.cy, 0,
     [](auto& o, auto&) {
         // Both fields share one surface, each using every second line, so the pitch doubles from
         // 0x100 to 0x200 with bit 0 kept. The first word of each pair starts one line down, 512
         // bytes in, and the second at the top.
         return AutoFlipWords{.video = {o[0] + kPitch, o[0], o[0] + kPitch, o[0]}, .pitch = {0x201, 0x201}};
     }},
    {"two woven buffers, inverted", kInvert, Info(DDVP_AUTOFLIP | DDVP_INTERLEAVE), 2, 0, four_cc::kYuy2,
     kField.cy, 0,
     [](auto& o, auto&) {
         // Two differences from the case above: inversion moves the 512 bytes to the second word
         // of each pair, and the second surface serves C and D instead of repeating the first.
         return AutoFlipWords{.video = {o[0], o[0] + kPitch, o[1], o[1] + kPitch}, .pitch = {0x201, 0x201}};
     }},
    {"four buffers on a double clock", DDVPCONNECT_DOUBLECLOCK, Info(DDVP_AUTOFLIP), 4, 0, four_cc::kYuy2,
     kField.cy, 0,
     [](auto& o, auto&) {
         // The surfaces do not go out in the order given: A to D take the first, third, second and
         // fourth. This is the only case with four buffers, which are refused without the double
         // clock.
         return AutoFlipWords{.control = 0x1C20341, .video = {o[0], o[2], o[1], o[3]}};
     }},
    {"UYVY from an origin", 0, Info(DDVP_AUTOFLIP, 0, 0, {4, 2}), 1, 0, four_cc::kUyvy, kField.cy, 0,
     [](auto& o, auto&) {
         const ULONG a = o[0] + 8 + 2 * 0x100;
         // A single unwoven surface fills all four buffer words. UYVY shows in the control word,
         // 0x1000075 against 0x1000071 for YUY2.
         return AutoFlipWords{.control = 0x1000075, .video = {a, a, a, a}};
     }},
    {"VBI lines, converted", 0, Info(DDVP_AUTOFLIP | DDVP_VBICONVERT, 21), 2, 2, four_cc::kYuy2, kField.cy, 0,
     [](auto& o, auto& v) {
         // Two VBI surfaces get one word each. Conversion sets one more bit in both VBI pitch
         // words, 0x107 here against 0x103 in the unconverted case below.
         return AutoFlipWords{.timing = 0x0B130A12,
                              .vbi = {v[0], v[1]},
                              .video = {o[0], o[1], o[0], o[1]},
                              .vbiPitch = {0x107, 0x107}};
     }},
    {"VBI lines, inverted", kInvert, Info(DDVP_AUTOFLIP, 21), 2, 1, four_cc::kYuy2, kField.cy, 0,
     [](auto& o, auto& v) {
         // The timing is that of the case above with its 16-bit halves exchanged, 0x0B13 and
         // 0x0A12, because the polarity is inverted. With just one VBI surface both VBI words
         // point to it, while the video words swap as usual.
         return AutoFlipWords{.timing = 0x0A120B13,
                              .vbi = {v[0], v[0]},
                              .video = {o[1], o[0], o[1], o[0]},
                              .vbiPitch = {0x103, 0x103}};
     }},
    {"fields taller than the buffers", 0, Info(DDVP_AUTOFLIP), 2, 0, four_cc::kYuy2, 240, 0,
     [](auto& o, auto&) {
         // The field has 240 lines and the buffers 32. Only the timing changes: the lines word
         // keeps its default of 32, so it follows the buffers and not the described field.
         return AutoFlipWords{.timing = 0x050D040C, .video = {o[0], o[1], o[0], o[1]}};
     }},
    {"... with a video decoder", 0, Info(DDVP_AUTOFLIP), 2, 0, four_cc::kYuy2, 240, fitted::kVideoDecoder,
     [](auto& o, auto&) {
         return AutoFlipWords{.timing = 0x0E160E16, .video = {o[0], o[1], o[0], o[1]}};
     }},
};

TEST(VideoPort, AStartProgramsTheBuffersThePitchesAndTheTiming) {
    PortRig rig;
    for (const StartCase& c : kStartCases) {
        SCOPED_TRACE(c.name);
        rig.Shared().info.flFitted = c.fitted;
        // Deques, because adding at the end of one moves no element, so the pointers collected
        // beside them stay good while the loops run. They also own the surfaces and must outlive
        // the port's use of them.
        std::deque<sim::SurfaceChain> video, vbi;
        std::vector<sim::DdSurface*> videoSurfaces, vbiSurfaces;
        std::array<ULONG, 4> o{};
        std::array<ULONG, 2> v{};
        for (DWORD i = 0; i < c.count; ++i) {
            videoSurfaces.push_back(
                &*video.emplace_back(rig.directDraw, rig.BufferRequest(kField, c.fourCC)));
            o[i] = OffsetOf(*videoSurfaces.back());
        }
        for (DWORD i = 0; i < c.vbiCount; ++i) {
            vbiSurfaces.push_back(&*vbi.emplace_back(rig.directDraw, rig.BufferRequest(kVbiLines)));
            v[i] = OffsetOf(*vbiSurfaces.back());
        }
        // Declared after the surfaces and so destroyed before them at the end of each case. The
        // next case needs that too, as the adapter grants one port at a time.
        sim::VideoPort port{rig.directDraw, sim::VideoPort::Describe(kField.cx, c.fieldHeight, c.connection)};
        // Drops what earlier cases and this creation logged, so that the check on Switches sees
        // this start alone.
        rig.miniport.Log().clear();
        EXPECT_EQ(rig.PortWrites([&] {
            EXPECT_EQ(port.Update(DDRAWI_VPORTSTART, c.info, videoSurfaces, vbiSurfaces), sim::kDone);
        }),
                  AutoFlipWrites(c.words(o, v)));
        EXPECT_EQ(rig.Switches(), std::vector{VideoPortSwitch::Start});
        EXPECT_TRUE(rig.miniport.VideoPortRunning());
        // With autoflip the port also becomes a source for the overlay, and bInterleaved follows
        // the DDVP_INTERLEAVE flag of this update rather than that of an earlier case.
        EXPECT_TRUE(rig.Port().bFeedsOverlay);
        EXPECT_EQ(rig.Port().bInterleaved, (c.info.dwVPFlags & DDVP_INTERLEAVE) != 0);
    }
}

TEST(VideoPort, WithoutAutoflipOnlyTheFirstPairIsProgrammed) {
    PortRig rig;
    const auto buffer = rig.Buffer();
    sim::VideoPort port{rig.directDraw, sim::VideoPort::Describe(kField.cx, kField.cy)};
    rig.miniport.Log().clear();
    const ULONG a = OffsetOf(*buffer);
    // Compared with autoflip, the control word is 0x1000031 instead of 0x1000071 and is written
    // once. Buffers C and D and the VBI words are not touched at all, so the expected list has ten
    // writes and not seventeen.
    const Writes kSingle =
        kReset + Writes{{Reg::VideoPortControl, 0x1000031}, {Reg::VideoPortLines, kField.cy},
                        {Reg::VideoPortTiming, 0x080008},   {Reg::VideoPortBufferA, a},
                        {Reg::VideoPortBufferB, a},         {Reg::VideoPortPitch0, 0x101},
                        {Reg::VideoPortPitch1, 0x101}};
    EXPECT_EQ(rig.PortWrites([&] { EXPECT_EQ(port.Update(DDRAWI_VPORTSTART, {}, {&*buffer}), sim::kDone); }),
              kSingle);
    // The miniport is told to start only for autoflip. Without it the surface does not count as a
    // port buffer either, although both buffer words point to it.
    EXPECT_TRUE(rig.Switches().empty());
    EXPECT_EQ(rig.Port().ulFieldSelect, field_select::kSingleSurface);
    EXPECT_FALSE(IsVideoPortBuffer(rig.Pdev(), *buffer));
}

TEST(VideoPort, SurfacesThatDoNotFillTheBuffersAreRefused) {
    PortRig rig;
    const auto first = rig.Buffer(), second = rig.Buffer(), third = rig.Buffer(), fourth = rig.Buffer();
    const std::vector<sim::DdSurface*> all = {&*first, &*second, &*third, &*fourth};
    sim::VideoPort port{rig.directDraw, sim::VideoPort::Describe(kField.cx, kField.cy)};
    const DDVIDEOPORTINFO autoflip = Info(DDVP_AUTOFLIP);
    const struct {
        std::vector<sim::DdSurface*> surfaces;
        // Passed apart from the list, so a case can announce a surface that is not there. The
        // cases are four and three buffers on a single clock, a missing first surface, and a count
        // of one with an empty list.
        DWORD count;
    } kCases[] = {{all, 4}, {all, 3}, {{nullptr, &*second}, 2}, {{}, 1}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.count);
        EXPECT_EQ(rig.PortWrites([&] {
            EXPECT_EQ(port.Update(DDRAWI_VPORTSTART, autoflip, c.surfaces, {}, c.count),
                      sim::Refused(DDERR_WRONGMODE));
        }),
                  Writes{});
    }
    // Without a double clock four buffers are too many; a second surface that is missing stands in for
    // the first.
    EXPECT_TRUE(rig.Switches().empty());
    // The refusals above leave the port usable: the same port now starts. The count says two while
    // one surface is given, so the first fills all four buffer addresses.
    EXPECT_EQ(port.Update(DDRAWI_VPORTSTART, autoflip, {&*first}, {}, 2), sim::kDone);
    EXPECT_EQ(rig.Port().buffers,
              (BufferAddresses{OffsetOf(*first), OffsetOf(*first), OffsetOf(*first), OffsetOf(*first)}));
}

TEST(VideoPort, StartFlipRepeatAndStop) {
    PortRig rig;
    const auto first = rig.Buffer(), second = rig.Buffer(), other = rig.Buffer();
    const std::vector<sim::DdSurface*> buffers = {&*first, &*second};
    sim::VideoPort port{rig.directDraw, sim::VideoPort::Describe(kField.cx, kField.cy)};
    const DDVIDEOPORTINFO autoflip = Info(DDVP_AUTOFLIP);
    ASSERT_EQ(port.Update(DDRAWI_VPORTSTART, autoflip, buffers), sim::kDone);
    EXPECT_TRUE(IsVideoPortBuffer(rig.Pdev(), *first));
    EXPECT_TRUE(IsVideoPortBuffer(rig.Pdev(), *second));
    EXPECT_FALSE(IsVideoPortBuffer(rig.Pdev(), *other));

    // Repeating a start with the same flags and buffers succeeds without touching the chip. A
    // reset here would interrupt a port that is already running as asked.
    EXPECT_EQ(
        rig.PortWrites([&] { EXPECT_EQ(port.Update(DDRAWI_VPORTSTART, autoflip, buffers), sim::kDone); }),
        Writes{});
    // A flip writes buffers A and B, both with the address of the new surface, and neither resets
    // the port nor rewrites its control, lines or timing words.
    EXPECT_EQ(
        rig.PortWrites([&] { EXPECT_EQ(port.Flip(*first, *second), sim::kDone); }),
        (Writes{{Reg::VideoPortBufferA, OffsetOf(*second)}, {Reg::VideoPortBufferB, OffsetOf(*second)}}));

    // A planted value, so that the later check proves the stop sets this to kNoOverlayBuffer and
    // did not just find it so.
    rig.Pdev().directDraw.overlay.dwBesLastBuffer = 2;
    EXPECT_EQ(rig.PortWrites([&] { EXPECT_EQ(port.Stop(), sim::kDone); }), kReset);
    // One start and one stop: neither the repeated start nor the flip sent the miniport a request.
    EXPECT_EQ(rig.Switches(), (std::vector{VideoPortSwitch::Start, VideoPortSwitch::Stop}));
    EXPECT_FALSE(rig.miniport.VideoPortRunning());
    EXPECT_FALSE(rig.Port().bFeedsOverlay);
    EXPECT_EQ(rig.Port().dwLastFlags, DDRAWI_VPORTSTOP);
    EXPECT_EQ(rig.Pdev().directDraw.overlay.dwBesLastBuffer, kNoOverlayBuffer);
    EXPECT_FALSE(IsVideoPortBuffer(rig.Pdev(), *first));
}

// The runtime lets a client destroy a surface that the port still writes to.
TEST(VideoPort, DestroyingABufferStopsThePort) {
    PortRig rig;
    // Optionals let each surface be destroyed on its own while the port runs. The port is declared
    // after them, so it is destroyed before the surface that is left.
    std::optional<sim::SurfaceChain> first, second, other;
    for (auto* chain : {&first, &second, &other}) chain->emplace(rig.directDraw, rig.BufferRequest());
    const std::vector<sim::DdSurface*> buffers = {&**first, &**second};
    sim::VideoPort port{rig.directDraw, sim::VideoPort::Describe(kField.cx, kField.cy)};
    ASSERT_EQ(port.Update(DDRAWI_VPORTSTART, Info(DDVP_AUTOFLIP), buffers), sim::kDone);

    // A surface of the same kind that the port does not use can go without any effect, so the stop
    // depends on the buffer and not on its capabilities.
    other.reset();
    EXPECT_EQ(rig.Switches(), std::vector{VideoPortSwitch::Start});
    // Losing one of the two buffers stops the whole port, with the same three reset writes as an
    // explicit stop. The surviving surface then no longer counts as a port buffer.
    EXPECT_EQ(rig.PortWrites([&] { second.reset(); }), kReset);
    EXPECT_EQ(rig.Switches(), (std::vector{VideoPortSwitch::Start, VideoPortSwitch::Stop}));
    EXPECT_FALSE(IsVideoPortBuffer(rig.Pdev(), **first));
}

// Each of the overlay's sets reads one of the buffers that the port fills, where the window's crop starts
// within it. Only the first set is shown until the miniport flips them.
std::array<ULONG, kOverlayBuffers> PlaneAddresses(Rig& rig) {
    std::array<ULONG, kOverlayBuffers> aulA;
    for (ULONG i = 0; i < kOverlayBuffers; ++i)
        aulA[i] = rig.chip.Peek(OverlayPlaneReg(Reg::OverlayPlaneA, i));
    return aulA;
}

TEST(VideoPort, FeedsTheOverlayFromItsBuffersWhileTheOverlayFlipsWithIt) {
    PortRig rig;
    sim::SurfaceChain primary = rig.directDraw.CreatePrimary();
    sim::SurfaceRequest request = rig.BufferRequest();
    // The same format and size as a plain port buffer, but as a flipping overlay chain of two
    // surfaces, so that the overlay's own surfaces are what the port fills.
    request.caps = DDSCAPS_OVERLAY | DDSCAPS_VIDEOPORT | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
    request.count = 2;
    const auto buffers = rig.Create(request);
    ASSERT_TRUE(buffers) << buffers.Result();
    sim::DdSurface &first = buffers[0], &second = buffers[1];
    sim::VideoPort port{rig.directDraw, sim::VideoPort::Describe(kField.cx, kField.cy)};
    ASSERT_EQ(port.Update(DDRAWI_VPORTSTART, Info(DDVP_AUTOFLIP), {&first, &second}), sim::kDone);
    const ULONG a = OffsetOf(first), b = OffsetOf(second);

    // Half the window lies above the screen, so every set starts 16 lines into its buffer.
    constexpr RECTL kSource{0, 0, kField.cx, kField.cy};
    constexpr RECTL kWindow{20, -16, 20 + kField.cx, 16};
    // The window is as large as the source, so nothing is scaled and the 16 hidden screen lines
    // are 16 source lines: 16 * 512 = 8192 bytes into each buffer.
    constexpr ULONG kCrop = 16 * kPitch;
    const auto Show = [&](DWORD flags) {
        return first.UpdateOverlay(*primary, kSource, kWindow, DDOVER_SHOW | flags);
    };
    ASSERT_EQ(Show(DDOVER_AUTOFLIP), sim::kDone);
    EXPECT_EQ(PlaneAddresses(rig), (std::array{a + kCrop, b + kCrop, a + kCrop, b + kCrop}));
    EXPECT_TRUE(rig.Shared().bOverlayAutoFlip);

    // The source again: the set being shown reads the first buffer, and the miniport flips nothing.
    ASSERT_EQ(Show(0), sim::kDone);
    // Only the set now on show is compared, because without autoflip the other sets need not hold
    // anything in particular.
    const ULONG iSet = rig.Pdev().directDraw.overlay.dwBesBuffer;
    EXPECT_EQ(PlaneAddresses(rig)[iSet], RecordOf(&first)->ulChipAddrTagged + kCrop);
    EXPECT_FALSE(rig.Shared().bOverlayAutoFlip);

    // Back to the port, whose buffers are taken again although the port itself was not reprogrammed.
    ASSERT_EQ(Show(DDOVER_AUTOFLIP), sim::kDone);
    EXPECT_EQ(PlaneAddresses(rig), (std::array{a + kCrop, b + kCrop, a + kCrop, b + kCrop}));
    EXPECT_TRUE(rig.Shared().bOverlayAutoFlip);

    // Bob: the even sets show the first field, which starts half a line higher and so on the line above.
    ASSERT_EQ(Show(DDOVER_AUTOFLIP | DDOVER_BOB), sim::kDone);
    // Sets 0 and 2 start at 8192 - 512 = 7680 bytes into the first buffer, while sets 1 and 3 stay
    // at 8192 in the second.
    EXPECT_EQ(PlaneAddresses(rig),
              (std::array{a + kCrop - kPitch, b + kCrop, a + kCrop - kPitch, b + kCrop}));

    // Stopped, the port feeds nothing, and the overlay reads its source again.
    ASSERT_EQ(port.Stop(), sim::kDone);
    // Asking for autoflip still succeeds with the port stopped, but the shared flag stays off, so
    // the request by itself is not enough.
    ASSERT_EQ(Show(DDOVER_AUTOFLIP), sim::kDone);
    EXPECT_FALSE(rig.Shared().bOverlayAutoFlip);
}

TEST(VideoPort, OnlyAWholeFactorOfTwoFourOrEightNarrowsTheOverlaySource) {
    PortRig rig;
    const auto buffer = rig.Buffer();
    // The source is 64 wide, so widths 32, 16 and 8 give the factors 2, 4 and 8. Width 64 gives 1,
    // which needs no scaling, 21 does not divide 64 evenly, and 0 must not be divided by. The last
    // row has a usable width but no DDVP_PRESCALE flag.
    const struct {
        DWORD flags;
        DWORD prescaleWidth;
        ULONG factor;  // 0 when the prescaler stays off
    } kCases[] = {
        {DDVP_PRESCALE, 32, 2},
        {DDVP_PRESCALE, 16, 4},
        {DDVP_PRESCALE, 8, 8},
        {DDVP_PRESCALE, 64, 0},
        {DDVP_PRESCALE, 21, 0},
        {DDVP_PRESCALE, 0, 0},
        {0, 32, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message{} << c.flags << ", " << c.prescaleWidth);
        // Each case gets a fresh port. Destroying the one before switches the prescaler off and
        // clears its factor, so a row that expects 0 does not see the factor of an earlier row.
        sim::VideoPort port{rig.directDraw, sim::VideoPort::Describe(kField.cx, kField.cy)};
        const DDVIDEOPORTINFO info = Info(DDVP_AUTOFLIP | c.flags, 0, c.prescaleWidth);
        ASSERT_EQ(port.Update(DDRAWI_VPORTSTART, info, {&*buffer}), sim::kDone);
        const PrescaleState& prescale = rig.Pdev().directDraw.prescale;
        EXPECT_EQ(prescale.dwPrescaleState, c.factor ? prescale_state::kScaling : prescale_state::kOff);
        EXPECT_EQ(prescale.ulHorizontalFactor, c.factor);
    }
}

// A capture tool that signs its first VBI buffer chooses the timing, and its signature is wiped.
TEST(VideoPort, ASignedVbiBufferGivesTheTiming) {
    PortRig rig;
    const auto video = rig.Buffer(), first = rig.Buffer(kVbiLines), second = rig.Buffer(kVbiLines);
    // Four words of signature, then the timing the port is expected to take, then a marker that
    // lies just past the wiped part and must survive.
    constexpr ULONG kSigned[6] = {0xF2038581, 0x11D302F0, 0x600011B3, 0x6C169608, 0x12345678, 0xAA};
    std::memcpy(first->Memory(), kSigned, sizeof kSigned);
    // The second buffer carries no signature, only a fill, yet its first five words are expected
    // to be wiped as well and its sixth kept.
    std::ranges::fill(std::span{reinterpret_cast<ULONG*>(second->Memory()), 6}, 0xBB);
    sim::VideoPort port{rig.directDraw, sim::VideoPort::Describe(kField.cx, 240)};
    const std::vector<sim::DdSurface*> vbi = {&*first, &*second};
    const Writes writes = rig.PortWrites([&] {
        EXPECT_EQ(port.Update(DDRAWI_VPORTSTART, Info(DDVP_AUTOFLIP, 21), {&*video}, vbi), sim::kDone);
    });
    // Only the timing word is looked for, as the other words of a start are covered by the table
    // of start cases.
    EXPECT_NE(std::ranges::find(writes, sim::RegisterWrite{Reg::VideoPortTiming, 0x12345678}), writes.end());
    EXPECT_EQ(
        std::vector(reinterpret_cast<ULONG*>(first->Memory()), reinterpret_cast<ULONG*>(first->Memory()) + 6),
        (std::vector<ULONG>{0, 0, 0, 0, 0, 0xAA}));
    EXPECT_EQ(std::vector(reinterpret_cast<ULONG*>(second->Memory()),
                          reinterpret_cast<ULONG*>(second->Memory()) + 6),
              (std::vector<ULONG>{0, 0, 0, 0, 0, 0xBB}));
}

TEST(VideoPort, DescribesItsFormatsConnectionAndBandwidth) {
    PortRig rig;
    sim::VideoPort port{rig.directDraw, sim::VideoPort::Describe(kField.cx, kField.cy)};
    const DD_VIDEOPORTCALLBACKS& callbacks = port.Callbacks();
    const DDPIXELFORMAT yuy2{32, DDPF_FOURCC, four_cc::kYuy2, {16}, {~0u}, {~0u}, {~0u}, {0}};
    const DDPIXELFORMAT uyvy{32, DDPF_FOURCC, four_cc::kUyvy, {16}, {~0u}, {~0u}, {~0u}, {0}};
    // Compares every byte, so size, flags, code, bit count and masks must all agree.
    const auto same = [](const DDPIXELFORMAT& a, const DDPIXELFORMAT& b) {
        return std::memcmp(&a, &b, sizeof a) == 0;
    };

    std::array<DDPIXELFORMAT, 3> formats{};
    DD_GETVPORTINPUTFORMATDATA input{};
    // Asked without an array, the query returns just the number of formats. The second call passes
    // the array and gets them filled in.
    input.dwFlags = DDVPFORMAT_VIDEO;
    EXPECT_EQ(port.Call(callbacks.GetVideoPortInputFormats, input), sim::kDone);
    EXPECT_EQ(input.dwNumFormats, 1u);
    input.lpddpfFormat = formats.data();
    input.dwFlags = DDVPFORMAT_VBI;
    EXPECT_EQ(port.Call(callbacks.GetVideoPortInputFormats, input), sim::kDone);
    EXPECT_TRUE(same(formats[0], yuy2));
    // The input query takes video or VBI but not both at once, and the output query below refuses
    // a call that names neither.
    input.dwFlags = DDVPFORMAT_VIDEO | DDVPFORMAT_VBI;
    EXPECT_EQ(port.Call(callbacks.GetVideoPortInputFormats, input), sim::Refused(E_INVALIDARG));

    DD_GETVPORTOUTPUTFORMATDATA output{};
    output.dwFlags = DDVPFORMAT_VIDEO;
    output.lpddpfOutputFormats = formats.data();
    EXPECT_EQ(port.Call(callbacks.GetVideoPortOutputFormats, output), sim::kDone);
    EXPECT_EQ(output.dwNumFormats, 2u);
    EXPECT_TRUE(same(formats[0], yuy2) && same(formats[1], uyvy));
    output.dwFlags = 0;
    EXPECT_EQ(port.Call(callbacks.GetVideoPortOutputFormats, output), sim::Refused(E_INVALIDARG));

    DDVIDEOPORTCONNECT connect{};
    DD_GETVPORTCONNECTDATA connection{};
    connection.lpConnect = &connect;
    // Sent through the DirectDraw object and not through the port, because the data of this query
    // names a port by its number and has no field for a port object.
    EXPECT_EQ(rig.directDraw.Call(callbacks.GetVideoPortConnectInfo, connection), sim::kDone);
    EXPECT_EQ(connection.dwNumEntries, 1u);
    EXPECT_EQ(connect.dwSize, 32u);
    EXPECT_EQ(connect.dwPortWidth, 8u);
    EXPECT_EQ(connect.guidTypeID, DDVPTYPE_CCIR656);
    EXPECT_EQ(connect.dwFlags, 0x24u);

    // Planted so that the expected figures are known: the UYVY row must return 1500 in its first
    // two figures and 1000 in the next two.
    rig.Pdev().directDraw.overlay.dwMinStretch = 1500;
    const DDPIXELFORMAT rgb = sim::format::kRgb565;
    const struct {
        const DDPIXELFORMAT* format;
        DWORD flags;
        DDVIDEOPORTBANDWIDTH expected;
    } kCases[] = {
        {&uyvy, 0, {32, DDVPBCAPS_DESTINATION, 1500, 1500, 1000, 1000, 7, 7}},
        {&yuy2, DDVPB_TYPE, {32, DDVPBCAPS_DESTINATION, 7, 7, 7, 7, 7, 7}},
        {&rgb, 0, {32, DDVPBCAPS_DESTINATION, 7, 7, 7, 7, 7, 7}},
    };
    for (const auto& c : kCases) {
        // Filled with 7 so that untouched fields show. The size and the capabilities are written
        // in each row, but the four figures only for UYVY without flags; with DDVPB_TYPE, or for
        // an RGB format, they keep their 7.
        DDVIDEOPORTBANDWIDTH bandwidth{7, 7, 7, 7, 7, 7, 7, 7};
        DD_GETVPORTBANDWIDTHDATA request{};
        request.lpddpfFormat = const_cast<DDPIXELFORMAT*>(c.format);
        request.dwFlags = c.flags;
        request.lpBandwidth = &bandwidth;
        EXPECT_EQ(port.Call(callbacks.GetVideoPortBandwidth, request), sim::kDone);
        EXPECT_EQ(std::memcmp(&bandwidth, &c.expected, sizeof bandwidth), 0) << &c - kCases;
    }
    DD_GETVPORTFLIPSTATUSDATA flipStatus{};
    EXPECT_EQ(rig.directDraw.Call(callbacks.GetVideoPortFlipStatus, flipStatus), sim::kDone);
}

// The source's field alternates with the clock, unless no source is connected.
TEST(VideoPort, FieldsSignalAndSyncFollowTheSource) {
    // A wait may overshoot its limit by the length of one polling round, so the upper bounds below
    // allow two rounds of 2 ms on top.
    constexpr std::uint64_t kLongestRound = sim::Clock::kTicksPerSecond / 500;  // of the chip's waits
    for (const std::uint32_t fieldsPerSecond : {0u, 60u}) {
        SCOPED_TRACE(fieldsPerSecond);
        PortRig rig{{.chip = {.videoFieldsPerSecond = fieldsPerSecond}}};
        const bool bSource = fieldsPerSecond != 0;
        sim::VideoPort port{rig.directDraw, sim::VideoPort::Describe(kField.cx, kField.cy)};
        const DD_VIDEOPORTCALLBACKS& callbacks = port.Callbacks();

        // A source changes field within 1/30 s, so the signal is given up for lost no sooner.
        DD_GETVPORTSIGNALDATA signal{};
        const std::uint64_t asked = rig.clock.Now();
        EXPECT_EQ(port.Call(callbacks.GetVideoSignalStatus, signal), sim::kDone);
        EXPECT_EQ(signal.dwStatus, bSource ? DDVPSQ_SIGNALOK : DDVPSQ_NOSIGNAL);
        const std::uint64_t listened = rig.clock.Now() - asked;
        // With 60 fields a second the change must be seen within 1/60 s, about 16.7 + 4 ms. With
        // no source the query has to listen for at least 33.3 ms and at most about 37.3 ms.
        EXPECT_LE(listened, sim::Clock::kTicksPerSecond / (bSource ? 60 : 30) + 2 * kLongestRound);
        if (!bSource) {
            EXPECT_GE(listened, sim::Clock::kTicksPerSecond / 30);
        }

        DD_WAITFORVPORTSYNCDATA wait{};
        wait.dwFlags = DDVPEVENT_BEGIN;
        // The timeout is in milliseconds: 50 ms is the 1/20 s used in the bounds below. With no
        // source the wait must last that long and then fail; with one it ends at the next field.
        wait.dwTimeOut = 50;
        const std::uint64_t before = rig.clock.Now();
        EXPECT_EQ(port.Call(callbacks.WaitForVideoPortSync, wait),
                  bSource ? sim::kDone : sim::Refused(DDERR_VIDEONOTACTIVE));
        const std::uint64_t waited = rig.clock.Now() - before;
        EXPECT_LE(waited, sim::Clock::kTicksPerSecond / (bSource ? 60 : 20) + 2 * kLongestRound);
        if (!bSource) {
            EXPECT_GE(waited, sim::Clock::kTicksPerSecond / 20);
        }
        // An event other than the beginning of a field is left unhandled, but the result field
        // still has to say E_NOTIMPL.
        wait.dwFlags = DDVPEVENT_BEGIN + 1;
        EXPECT_EQ(port.Call(callbacks.WaitForVideoPortSync, wait), sim::kNotHandled);
        EXPECT_EQ(wait.ddRVal, E_NOTIMPL);
    }
    // With no source the field bit stays clear: the even field, or the odd one for an inverted port.
    PortRig rig{{.chip = {.videoFieldsPerSecond = 0}}};
    // One rig serves both rounds, since the port is destroyed at the end of each and a new one can
    // then be created with the other polarity.
    for (const DWORD connection : {0u, kInvert}) {
        sim::VideoPort port{rig.directDraw, sim::VideoPort::Describe(kField.cx, kField.cy, connection)};
        DD_GETVPORTFIELDDATA field{};
        EXPECT_EQ(port.Call(port.Callbacks().GetVideoPortField, field), sim::kDone);
        EXPECT_EQ(field.bField, connection ? FALSE : TRUE);
    }
}

// Counts what the driver does with the engine lock, and what it holds at each kick of the channel.
struct LockProbe {
    // The routine that was installed before the probe. CountingLock passes each call on to it, so
    // locking still really happens.
    SharedLockRoutine pfnLock;
    // Address of the engine's lock word, used both to tell it from other locks and to see at a
    // kick whether it is held.
    const volatile ULONG* pulEngineLock;
    void (*pfnKick)(DmaChannel&);
    int cTaken = 0;
    int cReleased = 0;
    int cKicks = 0;
    int cKicksUnlocked = 0;
};
// Global because the two hooks are plain function pointers, with no argument through which they
// could be handed the probe.
LockProbe g_lock;

// The same routine may be called for other lock words, so only calls on the engine's word count. A
// take counts only when it succeeds; a failed attempt has no matching release and would upset the
// balance that the test checks.
ULONG APIENTRY CountingLock(volatile ULONG* pulLock, LockOperation operation) {
    const ULONG ulResult = g_lock.pfnLock(pulLock, operation);
    if (pulLock == g_lock.pulEngineLock) {
        if (operation == LockOperation::Take && ulResult == kLockTaken) ++g_lock.cTaken;
        if (operation == LockOperation::Release) ++g_lock.cReleased;
    }
    return ulResult;
}

void CountingKick(DmaChannel& channel) {
    ++g_lock.cKicks;
    // Looked at before the kick is passed on, while the caller's hold on the engine is still as it
    // was when it submitted the work. A zero word means that nobody holds it.
    if (*g_lock.pulEngineLock == 0) ++g_lock.cKicksUnlocked;
    g_lock.pfnKick(channel);
}

// GDI, DirectDraw and Direct3D each hold the engine for the whole of their call while the port runs, and
// give it back on the way out.
TEST(VideoPort, EveryDrawingPathHoldsTheEngineWhileThePortRuns) {
    D3DRig rig{{.bitsPerPixel = 16, .options = {{u"VPEEnable", 1}}}};
    sim::DirectDraw& directDraw = rig.DirectDraw();
    auto buffer = directDraw.Create({.caps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOPORT,
                                     .size = kField,
                                     .format = sim::format::FourCC(four_cc::kYuy2, 16)});
    auto plain = directDraw.Create({.size = {16, 16}});
    auto pages = directDraw.CreatePrimary(2);
    ASSERT_TRUE(pages);
    auto overlay = directDraw.Create(
        {.caps = DDSCAPS_OVERLAY, .size = kField, .format = sim::format::FourCC(four_cc::kYuy2, 16)});
    ASSERT_TRUE(overlay);
    sim::VideoPort port{directDraw, sim::VideoPort::Describe(kField.cx, kField.cy)};
    ASSERT_TRUE(port);
    // The port has to be running before the probe goes in, so that the counts cover the drawing
    // paths and not the start itself.
    ASSERT_EQ(port.Update(DDRAWI_VPORTSTART, Info(DDVP_AUTOFLIP), {&*buffer}), sim::kDone);

    PDEV& pdev = rig.Pdev();
    // The original routines must be saved before the next two lines replace them, or the hooks
    // would have nothing to pass their calls on to. The counters this list leaves out take their
    // default of 0.
    g_lock = {pdev.engineLock.pfnLock, &rig.Shared().ulEngineLock, rig.Channel().ops.Kick};
    pdev.engineLock.pfnLock = CountingLock;
    rig.Channel().ops.Kick = CountingKick;

    SURFOBJ& screen = rig.Head(0).Screen();
    const struct {
        const char* name;
        std::function<void()> draw;
    } kPaths[] = {
        {"GDI fill",
         [&] {
             EXPECT_TRUE(sim::FillRect(screen, {0, 0, 40, 20}, 0x1234));
         }},
        {"GDI copy",
         [&] {
             EXPECT_TRUE(sim::CopyBits(screen, {.rect = {50, 0, 90, 20}, .source = &screen, .from = {0, 0}}));
         }},
        {"DirectDraw fill", [&] { EXPECT_EQ(plain->Fill(0x5678), sim::kDone); }},
        {"DirectDraw blit", [&] { EXPECT_EQ(rig.Target().Blt(*plain), sim::kDone); }},
        {"DirectDraw lock", [&] { EXPECT_TRUE(plain->Lock()); }},
        {"DirectDraw flip", [&] { EXPECT_EQ(pages.Flip(), sim::kDone); }},
        {"overlay update",
         [&] {
             // This path shows the overlay that the next one moves, so the order of the two
             // matters.
             EXPECT_EQ(overlay->UpdateOverlay(*pages, {0, 0, 64, 32}, {8, 8, 72, 40}, DDOVER_SHOW),
                       sim::kDone);
         }},
        {"overlay move", [&] { EXPECT_EQ(overlay->SetOverlayPosition(*pages, 16, 16), sim::kDone); }},
        {"Direct3D draw",
         [&] {
             rig.Send(sim::Commands{}.Draw(D3DPT_TRIANGLESTRIP, 2), ScreenQuad{{0, 0, 8, 8}});
         }},
    };
    for (const auto& path : kPaths) {
        SCOPED_TRACE(path.name);
        // Counts start afresh for each path, so a failure points to the path named in the trace.
        g_lock.cTaken = g_lock.cReleased = g_lock.cKicks = g_lock.cKicksUnlocked = 0;
        rig.counters = {};
        path.draw();
        // A path may take the lock more than once, so the test asks for at least one take, as many
        // releases as takes, no kick while the word is zero and a free word at the end.
        EXPECT_GT(g_lock.cTaken, 0);
        EXPECT_EQ(g_lock.cReleased, g_lock.cTaken);
        EXPECT_EQ(g_lock.cKicksUnlocked, 0);
        EXPECT_EQ(+rig.Shared().ulEngineLock, 0u);
        EXPECT_EQ(rig.counters.handBacks, 0);
    }
    // Both hooks come out before the port, the surfaces and the rig are destroyed at the end of
    // the scope, so the teardown runs on the original routines.
    rig.Channel().ops.Kick = g_lock.pfnKick;
    pdev.engineLock.pfnLock = g_lock.pfnLock;
}

}  // namespace
