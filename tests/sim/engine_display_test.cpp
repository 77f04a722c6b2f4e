// The graphics engine's side of the driver interface, against a driver that only takes notes.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "platform/gdi_services.h"
#include "sim/engine/device_bitmap.h"
#include "sim/engine/display.h"
#include "sim/engine/drawing.h"

namespace sim {
namespace {

// The object's address serves as the driver's device handle, and as the surface handle of its
// device bitmaps. `pixels` stands for all of their contents, so a screen and its bitmaps share one
// row of memory.
struct FakePdev {
    std::string name;
    HPALETTE palette;
    Bitmap pixels;
    HDEV device = nullptr;
    HSURF screen = nullptr;
};

constexpr int kWidthWithoutSurface = 13;

// The driver's entry points are plain functions with no context of their own, so they log to a
// global. Each entry is an event and the device's name, which is its width.
std::string notes;

FakePdev& Note(DHPDEV handle, const std::string& what) {
    auto& pdev = *reinterpret_cast<FakePdev*>(handle);
    notes += what + " " + pdev.name + ", ";
    return pdev;
}

DHPDEV APIENTRY EnablePdev(const DEVMODEW* mode, const WCHAR*, ULONG, HSURF*, ULONG, GDIINFO*, ULONG,
                           DEVINFO* info, HDEV device, const WCHAR*, HANDLE) {
    info->iDitherFormat = BMF_32BPP;
    // The device owns this palette until DisablePdev deletes it. A palette left over would count
    // among the engine's live objects.
    info->hpalDefault = EngCreatePalette(PAL_BITFIELDS, 0, nullptr, 0xFF0000, 0xFF00, 0xFF);
    const Bitmap pixels{{static_cast<LONG>(mode->dmPelsWidth), 1}, BMF_32BPP};
    return reinterpret_cast<DHPDEV>(
        new FakePdev{std::to_string(mode->dmPelsWidth), info->hpalDefault, pixels, device});
}

void APIENTRY CompletePdev(DHPDEV handle, HDEV) {
    Note(handle, "pdev");
}

void APIENTRY DisablePdev(DHPDEV handle) {
    // The reference points into the object freed at the end, so noting the name and deleting the
    // palette have to come first.
    const FakePdev& pdev = Note(handle, "no pdev");
    EngDeletePalette(pdev.palette);
    delete &pdev;
}

HSURF APIENTRY EnableSurface(DHPDEV handle) {
    FakePdev& pdev = Note(handle, "surface");
    // Refuses before anything is created, so there is no surface to undo and `screen` stays null.
    if (pdev.pixels.sizlBitmap.cx == kWidthWithoutSurface) return nullptr;
    pdev.screen = EngCreateDeviceSurface(nullptr, pdev.pixels.sizlBitmap, BMF_32BPP);
    EngAssociateSurface(pdev.screen, pdev.device, HOOK_COPYBITS);
    return pdev.screen;
}

void APIENTRY DisableSurface(DHPDEV handle) {
    EngDeleteSurface(Note(handle, "no surface").screen);
}

BOOL APIENTRY AssertMode(DHPDEV handle, BOOL enable) {
    Note(handle, enable ? "on" : "off");
    return TRUE;
}

BOOL APIENTRY ResetPdev(DHPDEV, DHPDEV fresh) {
    Note(fresh, "reset");
    return TRUE;
}

void APIENTRY Notify(SURFOBJ*, ULONG, void*) {}

HBITMAP APIENTRY CreateBitmap(DHPDEV handle, SIZEL size, ULONG format) {
    // Passing the device handle as the bitmap's own handle lets DeleteBitmap, which receives
    // nothing else, name the device.
    const HBITMAP bitmap = EngCreateDeviceBitmap(reinterpret_cast<DHSURF>(handle), size, format);
    EngAssociateSurface(bitmap, Note(handle, "bitmap").device, HOOK_COPYBITS);
    return bitmap;
}

void APIENTRY DeleteBitmap(DHSURF record) {
    Note(reinterpret_cast<DHPDEV>(record), "no bitmap");
}

BOOL APIENTRY Transfer(SURFOBJ* target, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* translation,
                       const RECTL* rect, const POINTL* from) {
    // Surfaces with a device handle are swapped for the memory behind them, so EngCopyBits sees
    // ordinary bitmaps. The target is noted before the source.
    if (target->dhpdev) target = &Note(target->dhpdev, "write").pixels;
    if (source->dhpdev) source = &Note(source->dhpdev, "read").pixels;
    return EngCopyBits(target, source, clip, translation, rect, from);
}

// The parameter's type comes from the index, so an entry with the wrong signature fails to compile
// before the cast hides its type.
template <ULONG index>
DRVFN Entry(typename DdiEntry<index>::Pointer entry) {
    return {index, reinterpret_cast<PFN>(entry)};
}

BOOL APIENTRY EnableDriver(ULONG, ULONG, DRVENABLEDATA* data) {
    // Static, because the engine receives a pointer to the table that must outlast this call.
    static const DRVFN table[] = {
        Entry<INDEX_DrvEnablePDEV>(EnablePdev),
        Entry<INDEX_DrvCompletePDEV>(CompletePdev),
        Entry<INDEX_DrvDisablePDEV>(DisablePdev),
        Entry<INDEX_DrvEnableSurface>(EnableSurface),
        Entry<INDEX_DrvDisableSurface>(DisableSurface),
        Entry<INDEX_DrvAssertMode>(AssertMode),
        Entry<INDEX_DrvResetPDEV>(ResetPdev),
        Entry<INDEX_DrvNotify>(Notify),
        Entry<INDEX_DrvCreateDeviceBitmap>(CreateBitmap),
        Entry<INDEX_DrvDeleteDeviceBitmap>(DeleteBitmap),
        Entry<INDEX_DrvCopyBits>(Transfer),
    };
    *data = {DDI_DRIVER_VERSION_NT5, std::size(table), table};
    return TRUE;
}

class EngineDisplay : public testing::Test {
protected:
    EngineDisplay() {
        display.Enable({4, 1, 32});
        // Drops the notes of the first Enable, and any left by an earlier test's teardown, so each
        // test sees only its own.
        TakeNotes();
    }

    static std::string TakeNotes() { return std::exchange(notes, {}); }

    // The order matters: each member is built from those above it, and destruction runs the other
    // way.
    Environment environment;
    Engine engine{environment};
    Driver driver{EnableDriver};
    Display display{engine, driver, nullptr};
};

TEST_F(EngineDisplay, AModeChangeBuildsTheNewDeviceBeforeItDropsTheOld) {
    const DeviceBitmap bitmap{display, {9, 9}};
    EXPECT_TRUE(display.ChangeMode({8, 1, 32}));
    EXPECT_EQ(TakeNotes(),
              "bitmap 4, off 4, pdev 8, surface 8, reset 8, no bitmap 4, no surface 4, no pdev 4, ");
    // The bitmap object outlives the driver that held it. Its driver side went with "no bitmap 4",
    // before the old surface and device were dropped.
    EXPECT_FALSE(bitmap.BelongsToDriver());

    display.Disable();
    EXPECT_EQ(engine.LiveObjects(), "");
}

TEST_F(EngineDisplay, AFailedModeChangeGoesBackToTheOldDevice) {
    EXPECT_FALSE(display.ChangeMode({kWidthWithoutSurface, 1, 32}));
    // The old device was only switched off, so "on 4" is enough to bring it back. Device 13 has no
    // surface to release.
    EXPECT_EQ(TakeNotes(), "off 4, pdev 13, surface 13, no pdev 13, on 4, ");
    EXPECT_EQ(display.Screen().sizlBitmap.cx, 4);
}

TEST_F(EngineDisplay, ACallThatIsNotHookedIsDrawnOnACopy) {
    EXPECT_TRUE(FillRect(display.Screen(), {1, 0, 3, 1}, 0x123456));
    // Only copying is hooked, so the fill reads the screen into a copy, draws there and writes the
    // result back.
    EXPECT_EQ(TakeNotes(), "read 4, write 4, ");
    EXPECT_EQ(Snapshot(display.Screen()).ToPicture().pixels, (std::vector<Rgb>{0, 0x123456, 0x123456, 0}));
}

TEST_F(EngineDisplay, ACopyBetweenHeadsGoesThroughSystemMemory) {
    Display other{engine, driver, nullptr};
    ASSERT_TRUE(other.Enable({2, 1, 32}));
    FillRect(other.Screen(), {1, 0, 2, 1}, 7);
    TakeNotes();

    EXPECT_TRUE(DrawImage(display.Screen(), {2, 0}, other.Screen()));
    // A single direct copy would note "write 4" first. The reverse order shows two copies with
    // system memory between them.
    EXPECT_EQ(TakeNotes(), "read 2, write 4, ");
    // Source pixel 1 lands at 2 + 1 = 3.
    EXPECT_EQ(Snapshot(display.Screen()).Get(3, 0), 7u);
}

}  // namespace
}  // namespace sim
