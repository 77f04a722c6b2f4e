// The whole driver at once, on both heads of a lazy chip: GDI drawing into the screens and into device
// bitmaps, the pointer, DirectDraw blits, flips and the overlay, several Direct3D contexts, the OpenGL
// client, configuration changes, mode switches, video memory held by other clients until little is left,
// fences that wrap, and the driver unloaded and loaded again between episodes. Every picture is judged by
// something computed another way: the graphics engine's own software drawing for GDI and the OpenGL client,
// known frames for DirectDraw and the overlay, plain rectangles for Direct3D's screen-space quads. Nothing
// may leak from one episode to the next. Q770_SEED picks other episodes, Q770_ROUNDS runs more of them.
#include <algorithm>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/fence.h"
#include "core/rect.h"
#include "sim/runtime/config_tool.h"
#include "sim/runtime/d3d_device.h"
#include "sim/runtime/direct3d.h"
#include "sim/runtime/direct_draw.h"
#include "sim/runtime/opengl_client.h"
#include "tests/support/d3d_rig.h"
#include "tests/support/drawing_rig.h"
#include "tests/support/pictures.h"
#include "tests/support/random.h"
#include "tests/support/rig.h"

namespace {

using sim::Answer;
using sim::Commands;
using sim::kDone;

constexpr int kActionsPerEpisode = 24;
constexpr int kHeads = kHeadCount;
constexpr ULONG kLastFence = 0xFFFFFFFC;
constexpr ULONG kSetConfiguration = 0x40003;
constexpr ULONG kCloneItem = 1;

// Small, so that whole screens can be compared under emulation; head 1 also runs a palette.
constexpr sim::Mode kFirstModes[] = {{320, 240, 32}, {320, 240, 16}, {400, 300, 32}};
constexpr sim::Mode kSecondModes[] = {{320, 240, 16}, {400, 300, 32}, {320, 240, 8}, {320, 240, 15}};

bool HasDirect3D(const sim::Mode& mode) {
    return mode.bitsPerPixel == 16 || mode.bitsPerPixel == 32;
}

testing::AssertionResult SamePixels(const sim::Bitmap& expected, const sim::Bitmap& actual) {
    if (expected.sizlBitmap.cx != actual.sizlBitmap.cx || expected.sizlBitmap.cy != actual.sizlBitmap.cy)
        return testing::AssertionFailure() << "the sizes differ";
    for (int y = 0; y < expected.sizlBitmap.cy; ++y) {
        for (int x = 0; x < expected.sizlBitmap.cx; ++x) {
            if (expected.Get(x, y) != actual.Get(x, y))
                return testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << std::hex
                                                   << actual.Get(x, y) << ", not " << expected.Get(x, y);
        }
    }
    return testing::AssertionSuccess();
}

// A Direct3D context with its own target, and the picture that its quads must have left there.
struct Context3D {
    Context3D(sim::Direct3D& direct3d, sim::DirectDraw& directDraw, SIZEL size, DWORD dwLevel)
        : target{directDraw, {DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE, size}}, level{dwLevel} {
        if (target) device.emplace(direct3d, *target, nullptr, sim::DeviceOptions{.level = level});
    }

    explicit operator bool() const { return device && *device; }

    sim::SurfaceChain target;
    DWORD level;
    std::optional<sim::D3DDevice> device;
    std::optional<sim::Picture> expected;  // none until the first clear
};

// What the clients of one head hold. They go in the reverse order of their making.
struct HeadClients {
    std::optional<Canvas> screen;
    std::optional<sim::DeviceBitmap> bitmap;
    std::optional<Canvas> bitmapCanvas;
    std::optional<sim::DirectDraw> directDraw;
    std::optional<sim::Direct3D> direct3d;
    std::deque<Context3D> contexts;
    std::deque<sim::SurfaceChain> hogs;  // video memory that another client holds

    void DropDirectX() {
        contexts.clear();
        hogs.clear();
        direct3d.reset();
        directDraw.reset();
    }
    void DropAll() {
        DropDirectX();
        bitmapCanvas.reset();
        bitmap.reset();
        screen.reset();
    }
};

class Soak {
public:
    Soak(Rig& rig, Random& random) : rig_{rig}, random_{random} {}

    // What the last episode did, for the messages of the checks that follow it.
    const std::string& History() const { return history_; }

    void Episode() {
        history_.clear();
        EnableHeads();
        if (testing::Test::HasFailure()) return;
        BringFenceNearItsWrap();
        for (int action = 0; action < kActionsPerEpisode && !testing::Test::HasFailure(); ++action) {
            const auto& [name, act] = random_.Pick(kActions);
            history_ += std::string{history_.empty() ? "" : ", "} + name;
            const int head = random_.Between(0, 1);
            SCOPED_TRACE(testing::Message{} << "action " << action << ": " << name << " on head " << head
                                            << ", " << modes_[0].bitsPerPixel << " and "
                                            << modes_[1].bitsPerPixel << " bits"
                                            << (cloned_ ? ", cloned" : ""));
            (this->*act)(head);
            if (!testing::Test::HasFailure()) CheckScreens();
        }
        EndEpisode();
    }

private:
    using Action = void (Soak::*)(int head);
    struct NamedAction {
        const char* name;
        Action act;
    };

    // Clients.

    HeadClients& Clients(int head) { return heads_[head]; }
    sim::Display& Head(int head) { return rig_.Head(head); }

    sim::DirectDraw& DirectDrawOf(int head) {
        HeadClients& clients = Clients(head);
        if (!clients.directDraw) clients.directDraw.emplace(Head(head));
        return *clients.directDraw;
    }

    void Adopt(int head) {
        HeadClients& clients = Clients(head);
        clients.screen.emplace(Head(head).Screen());
        clients.bitmap.emplace(Head(head), SIZEL{random_.Between(8, 96), random_.Between(8, 64)});
        clients.bitmapCanvas.emplace(clients.bitmap->Object());
        // A new bitmap is black to whoever reads it, but its video memory holds anything until it is drawn.
        Canvas& canvas = *clients.bitmapCanvas;
        const sim::Pixel color = RandomPixel(random_, canvas[Side::Reference]);
        Draw([&](Side side) { sim::FillRect(canvas[side], canvas.Bounds(), color); });
    }

    void EnableHeads() {
        modes_ = {random_.Pick(kFirstModes), random_.Pick(kSecondModes)};
        for (int head = 0; head < kHeads; ++head) {
            ASSERT_TRUE(Head(head).Enable(modes_[head])) << "head " << head;
        }
        Head(1).SetOrigin({modes_[0].width, 0});
        cloned_ = false;
        for (int head = 0; head < kHeads; ++head) Adopt(head);
    }

    // The counter goes on from here, so that the episode's fences pass the top and start again.
    void BringFenceNearItsWrap() {
        wrapFrom_ = 0;
        if (!random_.OneIn(2)) return;
        rig_.chip.RunUntilIdle();
        wrapFrom_ = kLastFence - random_.Between(1, 4) * kFenceStep;
        rig_.Shared().ulFenceCounter = wrapFrom_;
        IssueFenceAndWait(rig_.Pdev(0));
    }

    // The configuration is saved in the registry and would come back with the next driver.
    void EndEpisode() {
        if (wrapFrom_ && !testing::Test::HasFailure()) {
            EXPECT_LT(rig_.Shared().ulFenceCounter, wrapFrom_) << "the fences did not wrap";
        }
        if (cloned_) Configure(0);
        for (HeadClients& clients : heads_) clients.DropAll();
        rig_.Head(1).Disable();
        rig_.Head(0).Disable();
        rig_.ReloadDriver();
    }

    // Judging.

    void CheckScreens() {
        for (int head = 0; head < kHeads; ++head) {
            SCOPED_TRACE(testing::Message{} << "head " << head);
            HeadClients& clients = Clients(head);
            ASSERT_TRUE(clients.screen->Agrees());
            ASSERT_TRUE(clients.bitmapCanvas->Agrees());
        }
    }

    // What a head's desktop shows, as the reference holds it.
    sim::Picture ExpectedDesktop(int head) { return Clients(head).screen->Reference().ToPicture(); }

    // Scan-out widens fields of fewer bits than the reference does, by a step at most. The pointer goes
    // first, since scan-out lays it over the picture.
    void CheckMonitor(int head, const sim::Picture& expected, int tolerance = 0) {
        if (cloned_ && head == 1) return;
        Head(head).HidePointer();
        if (modes_[head].bitsPerPixel != 32) tolerance = std::max(tolerance, 8);
        ASSERT_TRUE(SamePicture(expected, rig_.Monitor(head), tolerance));
    }

    // GDI through the engine, into the screen or the device bitmap, clipped at random.
    void Gdi(int head) {
        HeadClients& clients = Clients(head);
        Canvas& canvas = random_.OneIn(3) ? *clients.bitmapCanvas : *clients.screen;
        const RECTL bounds = canvas.Bounds();
        for (int i = random_.Between(1, 6); i > 0; --i) {
            const RECTL rect = RandomRect(random_, bounds, {96, 64});
            const sim::Clip clip = RandomClip(random_, rect);
            switch (random_.Between(0, 3)) {
                case 0: {
                    const sim::Pixel color = RandomPixel(random_, canvas[Side::Reference]);
                    Draw([&](Side side) { sim::FillRect(canvas[side], rect, color, &clip); });
                    break;
                }
                case 1: {
                    sim::Bitmap image =
                        RandomBitmapLike(random_, canvas.Reference(), {Width(rect), Height(rect)});
                    Draw([&](Side side) {
                        sim::CopyBits(canvas[side], {.rect = rect, .source = &image, .clip = &clip});
                    });
                    break;
                }
                case 2: {
                    const RECTL from = RandomRect(random_, bounds, {Width(rect), Height(rect)});
                    const RECTL to = RectAt({rect.left, rect.top}, {Width(from), Height(from)});
                    Draw([&](Side side) {
                        sim::CopyBits(canvas[side], {.rect = to,
                                                     .source = &canvas[side],
                                                     .from = {from.left, from.top},
                                                     .clip = &clip});
                    });
                    break;
                }
                default: {
                    const sim::Pixel color = RandomPixel(random_, canvas[Side::Reference]);
                    const POINTL a{random_.Between(bounds.left, bounds.right - 1),
                                   random_.Between(bounds.top, bounds.bottom - 1)};
                    const POINTL b{random_.Between(bounds.left, bounds.right - 1),
                                   random_.Between(bounds.top, bounds.bottom - 1)};
                    Draw([&](Side side) {
                        sim::LineTo(canvas[side], {.from = a, .to = b, .color = color, .clip = &clip});
                    });
                    break;
                }
            }
        }
    }

    void Draw(const std::function<void(Side)>& drawing) {
        drawing(Side::Driver);
        drawing(Side::Reference);
    }

    // The pointer lies over the frame buffer, never in it.
    void Pointer(int head) {
        sim::Display& display = Head(head);
        sim::Bitmap mask = RandomBitmap(random_, {32, 64}, BMF_1BPP);
        const POINTL at{random_.Between(-16, modes_[head].width), random_.Between(-16, modes_[head].height)};
        const POINTL origin = head == 1 ? POINTL{modes_[0].width, 0} : POINTL{};
        display.SetPointerShape({.mask = &mask, .hotSpot = {random_.Between(0, 31), random_.Between(0, 31)}},
                                {origin.x + at.x, origin.y + at.y});
        for (int i = random_.Between(0, 4); i > 0; --i)
            display.MovePointer({origin.x + random_.Between(0, modes_[head].width), origin.y + 10});
        if (random_.OneIn(2)) display.HidePointer();
    }

    // A known frame goes through video memory: into a surface, blitted to another and to the screen.
    void DirectDrawBlit(int head) {
        sim::DirectDraw& directDraw = DirectDrawOf(head);
        if (!directDraw.IsEnabled()) return;
        const SIZEL size{random_.Between(4, 64), random_.Between(4, 48)};
        sim::SurfaceChain from = directDraw.Create({.size = size});
        sim::SurfaceChain to = directDraw.Create({.size = size});
        if (!from || !to) return;  // memory is short
        Canvas& screen = *Clients(head).screen;
        sim::Bitmap frame = RandomBitmapLike(random_, screen.Reference(), size);
        from->Write(frame);
        ASSERT_EQ(to->Blt(*from), kDone);
        ASSERT_TRUE(SamePixels(frame, to->Read()));

        sim::SurfaceChain primary = directDraw.CreatePrimary();
        ASSERT_TRUE(primary);
        const RECTL place = RandomRect(random_, screen.Bounds(), size);
        ASSERT_EQ(primary->Blt(*to, {.to = place, .from = RectAt({}, {Width(place), Height(place)})}), kDone);
        sim::CopyBits(screen[Side::Reference], {.rect = place, .source = &frame});
    }

    // Two flips show a known frame and then the desktop again.
    void Flip(int head) {
        sim::DirectDraw& directDraw = DirectDrawOf(head);
        if (!directDraw.IsEnabled()) return;
        directDraw.SetExclusive(true);
        {
            sim::SurfaceChain chain = directDraw.CreatePrimary(2);
            if (chain) {
                Canvas& screen = *Clients(head).screen;
                sim::Bitmap frame = RandomBitmapLike(random_, screen.Reference(), chain.Back().Size());
                chain.Back().Write(frame);
                ASSERT_EQ(chain.Flip(), kDone);
                AwaitFlip(chain);
                CheckMonitor(head, frame.ToPicture());
                ASSERT_EQ(chain.Flip(), kDone);
                AwaitFlip(chain);
                CheckMonitor(head, ExpectedDesktop(head));
            }
        }
        directDraw.SetExclusive(false);
    }

    void AwaitFlip(const sim::SurfaceChain& chain) {
        while (chain->FlipStatus() == sim::kBusy) rig_.chip.Pause();
    }

    // A 32-bit overlay at its own size shows its frame texel for texel in its window, and goes again.
    void Overlay(int) {
        constexpr int head = 0;
        if (modes_[head].bitsPerPixel != 32) return;
        sim::DirectDraw& directDraw = DirectDrawOf(head);
        if (!directDraw.IsEnabled()) return;
        const SIZEL size{random_.Between(8, 64), random_.Between(8, 48)};
        sim::SurfaceChain overlay = directDraw.Create({DDSCAPS_OVERLAY, size, sim::format::kXrgb8888});
        if (!overlay) return;
        sim::SurfaceChain primary = directDraw.CreatePrimary();
        ASSERT_TRUE(primary);
        sim::Bitmap frame{size, BMF_32BPP};
        random_.Fill(frame.Bytes());
        overlay->Write(frame);
        const RECTL window = RandomRect(random_, RectAt({}, {modes_[head].width, modes_[head].height}), size);
        const RECTL from = RectAt({}, {Width(window), Height(window)});
        ASSERT_EQ(overlay->UpdateOverlay(*primary, from, window, DDOVER_SHOW), kDone);
        sim::Picture expected = ExpectedDesktop(head);
        for (int y = window.top; y < window.bottom; ++y) {
            for (int x = window.left; x < window.right; ++x)
                expected.At(x, y) = frame.Get(x - window.left, y - window.top) & 0xFFFFFF;
        }
        CheckMonitor(head, expected, 2);
        ASSERT_EQ(overlay->UpdateOverlay(*primary, from, window, DDOVER_HIDE), kDone);
        CheckMonitor(head, ExpectedDesktop(head));
    }

    // Video memory that another client takes, or gives back.
    void Hog(int head) {
        HeadClients& clients = Clients(head);
        if (!clients.hogs.empty() && random_.OneIn(2)) {
            clients.hogs.clear();
            return;
        }
        sim::DirectDraw& directDraw = DirectDrawOf(head);
        if (!directDraw.IsEnabled()) return;
        for (int i = 0; i < 24; ++i) {
            sim::SurfaceChain& hog =
                clients.hogs.emplace_back(directDraw, sim::SurfaceRequest{.size = {256, 128}});
            if (!hog) {
                clients.hogs.pop_back();
                break;
            }
        }
    }

    // Screen-space quads into one of the contexts, which may be new; the quads' pixels are their colours.
    void Direct3D(int head) {
        if (!HasDirect3D(modes_[head])) return;
        HeadClients& clients = Clients(head);
        sim::DirectDraw& directDraw = DirectDrawOf(head);
        if (!directDraw.IsEnabled()) return;
        if (!clients.direct3d) clients.direct3d.emplace(directDraw);
        // As the runtime does, no device where the driver offers no drawing, as on a dual view.
        if (!clients.direct3d->CanDraw()) return;
        if (clients.contexts.empty() || (clients.contexts.size() < 3 && random_.OneIn(3))) {
            const SIZEL size{random_.Between(8, 40), random_.Between(8, 32)};
            Context3D& made = clients.contexts.emplace_back(*clients.direct3d, directDraw, size,
                                                            random_.OneOf({kDirectX7Level, kDirectX8Level}));
            if (!made) {
                clients.contexts.pop_back();
                return;
            }
            ASSERT_EQ(made.device->Send(Commands{}.BeginScene()), sim::kDrawn);
        }
        Context3D& context = random_.Pick(clients.contexts);
        const RECTL bounds = context.target->Bounds();
        if (!context.expected || random_.OneIn(4)) {
            const D3DCOLOR ground = random_.Next() & 0xFFFFFF;
            ASSERT_EQ(
                context.device->Send(Commands{}.Clear({.flags = D3DCLEAR_TARGET, .color = ground}, {bounds})),
                sim::kDrawn);
            context.expected.emplace(Width(bounds), Height(bounds));
            std::ranges::fill(context.expected->pixels, ground);
        }
        for (int i = random_.Between(1, 4); i > 0; --i) {
            const RECTL area = RandomRect(random_, bounds, {Width(bounds), Height(bounds)});
            const D3DCOLOR color = 0xFF000000 | (random_.Next() & 0xFFFFFF);
            const ScreenQuad quad{area, color};
            const Commands commands = context.level == kDirectX8Level
                                          ? Commands{}
                                                .Shader(D3DFVF_TLVERTEX)
                                                .UserStream(sizeof(ScreenVertex))
                                                .DrawStream(D3DPT_TRIANGLESTRIP, 2)
                                          : Commands{}.Draw(D3DPT_TRIANGLESTRIP, 2);
            ASSERT_EQ(context.device->Send(commands, quad), sim::kDrawn);
            for (int y = area.top; y < area.bottom; ++y) {
                for (int x = area.left; x < area.right; ++x) context.expected->At(x, y) = color & 0xFFFFFF;
            }
        }
        const int tolerance = modes_[head].bitsPerPixel == 16 ? 8 : 0;
        ASSERT_TRUE(SamePicture(*context.expected, context.target->Read().ToPicture(), tolerance));
        if (random_.OneIn(4)) clients.contexts.pop_front();
    }

    // The client's own packets fill rectangles of head 0's desktop, as GDI would.
    void OpenGl(int) {
        sim::OpenGlClient client{Head(0)};
        ASSERT_TRUE(client.Open());
        Canvas& screen = *Clients(0).screen;
        std::vector<sim::ClientFill> fills;
        for (int i = random_.Between(1, 8); i > 0; --i)
            fills.push_back({RandomRect(random_, screen.Bounds(), {128, 96}),
                             RandomPixel(random_, screen[Side::Reference])});
        ASSERT_TRUE(client.Fill(sim::ClientTarget::Screen(rig_.miniport, 0), fills));
        for (const sim::ClientFill& fill : fills)
            sim::FillRect(screen[Side::Reference], fill.rect, fill.color);
        ASSERT_TRUE(client.Close());
    }

    // The tool clones head 0's desktop onto the second monitor, or ends that.
    // The clients go first and come again: the heads' surfaces may be made anew.
    void Configure(int) {
        for (HeadClients& clients : heads_) clients.DropAll();
        sim::ConfigTool tool{Head(0)};
        const bool clone = !cloned_;
        const sim::ToolReply reply = tool.Request(kSetConfiguration, {kCloneItem, clone ? 1u : 0u, 0});
        ASSERT_EQ(reply.result, 1u);
        if (reply.words[0] == 1) cloned_ = clone;
        for (int head = 0; head < kHeads; ++head) Adopt(head);
    }

    // Another mode for one head; its DirectX clients go first, as an application's do when it is told.
    void SwitchMode(int head) {
        Clients(head).DropAll();
        const sim::Mode mode = head == 0 ? random_.Pick(kFirstModes) : random_.Pick(kSecondModes);
        ASSERT_TRUE(Head(head).ChangeMode(mode));
        modes_[head] = mode;
        if (head == 0) Head(1).SetOrigin({mode.width, 0});
        Adopt(head);
    }

    // The screen goes away, as for a switch to a full-screen console, and comes back blank.
    void AwayAndBack(int head) {
        Clients(head).DropAll();
        ASSERT_TRUE(Head(head).AssertMode(false));
        ASSERT_TRUE(Head(head).AssertMode(true));
        Adopt(head);
    }

    Rig& rig_;
    Random& random_;
    std::array<sim::Mode, kHeads> modes_{};
    std::array<HeadClients, kHeads> heads_;
    bool cloned_ = false;
    ULONG wrapFrom_ = 0;
    std::string history_;

    static constexpr NamedAction kActions[] = {
        {"gdi", &Soak::Gdi},
        {"gdi", &Soak::Gdi},
        {"pointer", &Soak::Pointer},
        {"directdraw blit", &Soak::DirectDrawBlit},
        {"flip", &Soak::Flip},
        {"overlay", &Soak::Overlay},
        {"hog video memory", &Soak::Hog},
        {"direct3d", &Soak::Direct3D},
        {"direct3d", &Soak::Direct3D},
        {"opengl", &Soak::OpenGl},
        {"configure", &Soak::Configure},
        {"switch mode", &Soak::SwitchMode},
        {"away and back", &Soak::AwayAndBack},
    };
};

std::string Describe(const sim::LiveBlocks& live) {
    return (testing::Message{} << "PCI " << live.pci << ", AGP " << live.agp << ", locked " << live.locked
                               << ", plain " << live.plain << ", mapped " << live.clientMappings)
        .GetString();
}

// A mapping into the OpenGL client's process lasts as long as that process, which the miniport does not
// see end; every block counts.
int Total(const sim::LiveBlocks& live) {
    return live.pci + live.agp + live.locked + live.plain;
}

// Each round is a board with much or little video memory and a channel of any kind, on which the driver
// is loaded afresh for every episode. What the first episode leaves with the miniport and the engine (the
// channel and the program memory outlast the driver), every later one must leave too.
TEST(Soak, MixesEverythingOnBothHeadsAndLeavesNothing) {
    const int rounds = RoundsOfRun(6);
    Random random{2026};
    for (int round = 0; round < rounds && !testing::Test::HasFailure(); ++round) {
        RigConfig config;
        if (random.OneIn(2)) config.machine.chip.videoMemoryBytes = 4 << 20;
        config.channel = random.Pick(kAllChannelModes);
        SCOPED_TRACE(testing::Message{} << "round " << round << ", " << config);
        Rig rig{config};
        Soak soak{rig, random};
        std::optional<std::pair<int, sim::LiveBlocks>> lasting;
        for (int episode = 0; episode < 3 && !testing::Test::HasFailure(); ++episode) {
            SCOPED_TRACE(testing::Message{} << "episode " << episode);
            soak.Episode();
            const std::pair left{rig.engine.LivePoolBlocks(), rig.miniport.Memory().Live()};
            if (!lasting) lasting = left;
            EXPECT_EQ(left.first, lasting->first) << "pool blocks after " << soak.History();
            EXPECT_EQ(Total(left.second), Total(lasting->second))
                << Describe(left.second) << ", not " << Describe(lasting->second) << ", after "
                << soak.History();
        }
    }
}

}  // namespace
