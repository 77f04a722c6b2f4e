// The requests that describe the board and the head, the head mode and panning requests, and the options.

#include <bit>
#include <functional>

#include "tests/display_config/escape_rig.h"

namespace {

constexpr ULONG kOutputState = ioctl::GetHeadOutputState::kCode;
constexpr ULONG kReadDword = ioctl::RegReadDword::kCode;

// A request case of one code, asked after a change to the information area that it undoes.
struct InformationCase {
    RequestCase request;
    // An empty function leaves the area as the rig built it; the loop below tests for that before
    // it calls.
    std::function<void(AdapterInfo&)> change = nullptr;
};

TEST(BoardInformation, AnswersEachCodeFromTheInformationArea) {
    EscapeRig rig;
    AdapterInfo& info = rig.Shared().info;
    // Read from the rig before the table is built, because the memory cases expect whatever size
    // the rig was given.
    const ULONG cjMemory = info.cjMemoryOnBoard;
    // Each request holds its name, the head, the code, the words sent, the words expected back and
    // the control codes expected at the miniport. In the dual view cases, word 3 shows what each
    // setting adds: head 0 gives 0x1CC1, without the second head fitted 0x400 drops out and leaves
    // 0x18C1, and on head 1 0x18C0 loses 0x80 and becomes 0x1840 when no option is enabled.
    const InformationCase cases[] = {
        {{"identity", 0, 1, {}, {0x12340770, 3, 0x100, 20261229}, {}}},
        {{"fitted, none", 0, 2, {}, {0, 0}, {}}},
        {{"fitted, all", 0, 2, {}, {0x1F9, 0xF9}, {}},
         [](AdapterInfo& changed) { changed.flFitted = 0x11FFFF; }},
        {{"fitted, without the dual-head option", 0, 2, {}, {0xF9, 0xF9}, {}},
         [](AdapterInfo& changed) {
             changed.flFitted = 0x11FFFF;
             // Only bit 0x100 of the first word hangs on this field: 0x1F9 becomes 0xF9, while the
             // second word stays 0xF9.
             changed.flOptionsPresent = 0;
         }},
        {{"desktop of head 0", 0, 3, {}, {640, 480, 640, 480, 32, 0}, {}}},
        {{"desktop of head 1", 1, 3, {}, {400, 300, 400, 300, 16, 0}, {}}},
        {{"output of head 0",
          0,
          4,
          {},
          {0x113, 30, 96, 50, 85, 230000, 0, 4096, 4096, 0x5A10},
          {kOutputState}}},
        {{"DAC of head 1", 1, 5, {}, {0x42, 1, 230, 165, 135, 110, 80}, {}}},
        {{"BIOS", 0, 6, {}, {0x0102000A, 8, 0x345}, {}}},
        {{"BIOS without extension", 0, 6, {}, {0x0102000A, 0, 0x345}, {}},
         [](AdapterInfo& changed) { changed.flBios = 0x2; }},
        {{"memory", 0, 7, {}, {cjMemory, 0, 8}, {}}},
        {{"memory of an unknown type", 0, 7, {}, {cjMemory, 0, 0}, {}},
         [](AdapterInfo& changed) { changed.ulMemoryType = 12; }},
        {{"dual view on head 0", 0, 8, {}, {1, 1, 1, 0x1CC1, 0, 0}, {kOutputState, kReadDword}}},
        {{"dual view on head 1", 1, 8, {}, {1, 1, 1, 0x18C0, 0, 1}, {kOutputState, kReadDword}}},
        {{"dual view on a board without the second head",
          0,
          8,
          {},
          {1, 1, 1, 0x18C1, 0, 0},
          {kOutputState, kReadDword}},
         [](AdapterInfo& changed) { changed.flOptionsPresent = 0; }},
        {{"dual view without the option", 1, 8, {}, {1, 1, 1, 0x1840, 0, 1}, {kOutputState, kReadDword}},
         [](AdapterInfo& changed) { changed.flOptionsEnabled = 0; }},
        {{"bus", 0, 9, {}, {3}, {}}},
        {{"bus of type 0", 0, 9, {}, {1}, {}}, [](AdapterInfo& changed) { changed.ulBusType = 0x100; }},
        {{"bus with the first option", 0, 9, {}, {0}, {}},
         [](AdapterInfo& changed) { changed.flOptionsEnabled = 1; }},
        {{"nothing", 0, 13, {}, {0, 0}, {}}},
    };
    for (const InformationCase& test : cases) {
        // The whole area is copied and put back through the reference, so a change made for one
        // case can't leak into the next, whatever fields it touched.
        const AdapterInfo saved = info;
        if (test.change) test.change(info);
        ExpectAnswer(rig, test.request);
        info = saved;
    }
}

TEST(BoardInformation, IdentityCarriesTheSerialNumberAndTheScreen) {
    EscapeRig rig;
    const AdapterInfo& info = rig.Shared().info;
    const sim::ToolReply reply = rig.Ask(1, 1);
    // The serial number takes words 4 to 11, which is 32 bytes or sixteen UTF-16 units with the
    // terminator.
    const auto* serial = reinterpret_cast<const char16_t*>(&reply.words[4]);
    EXPECT_EQ(std::u16string(serial), u"QX0770-0042");
    // These are words 12 to 19. Although head 1 is asked, word 16 is computed from head 0: its
    // pitch times the 4 bytes of a 32-bit pixel.
    const std::vector<ULONG> tail{0x770, 400, 300, 2, 4 * info.aCrtc[0].ulPitch, 0x770, 0x5A4C0770, 2};
    EXPECT_EQ(std::vector<ULONG>(&reply.words[12], &reply.words[20]), tail);

    // 15 bits must round up to 2 bytes; a plain division by 8 would give 1.
    rig.Shared().info.aCrtc[0].ulBitsPerPixel = 15;
    EXPECT_EQ(rig.Ask(1, 1).words[16], 2 * info.aCrtc[0].ulPitch) << "whole bytes of a pixel";

    // Together with the next line this fills all sixteen units and leaves no terminator in the
    // area. The reply must then cut the string to fifteen units, or reading it would run on into
    // word 12.
    rig.Shared().info.awcSerialNumber[15] = u'x';
    std::fill_n(rig.Shared().info.awcSerialNumber, 15, u'9');
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(&rig.Ask(0, 1).words[4])),
              std::u16string(15, u'9'))
        << "the reply's string ends inside its field";
}

TEST(BoardInformation, NamesThePartsAndTheTimingShown) {
    EscapeRig rig;
    const sim::ToolReply names = rig.Ask(0, 10);
    const char* bytes = reinterpret_cast<const char*>(names.words.data());
    EXPECT_STREQ(bytes, "Q770QXd.DLL");
    EXPECT_STREQ(bytes + 16, "Q770QXm.SYS");
    EXPECT_STREQ(bytes + 64, "Q770QX");
    EXPECT_EQ(bytes[75], 0);

    for (int head : {0, 1}) {
        const sim::ToolReply timing = rig.Ask(head, 11);
        ModeTiming shown = rig.Shared().info.aCrtc[head].timing;
        EXPECT_EQ(std::memcmp(timing.words.data(), &shown, sizeof shown), 0) << head;
        // One code is expected on the second pass too, so the list covers the last request alone.
        EXPECT_EQ(rig.Sent(), std::vector<DWORD>{ioctl::ComputeModeTiming::kCode});
    }
    rig.miniport.Refuse<ioctl::ComputeModeTiming>();
    EXPECT_EQ(Words(rig.Ask(0, 11), 16), std::vector<ULONG>(16));
}

TEST(BoardInformation, DualViewAndTheSecondOutputFollowTheMiniportAndTheRegistry) {
    EscapeRig rig;
    rig.Option(u"EnableDualView") = 0;
    // Switching the registry option off takes 0x800 out of 0x1CC1. The TV case below loses 0x1000
    // as well, and several units bring back 0x800 but not 0x1000.
    EXPECT_EQ(rig.Ask(0, 8).words[3], 0x14C1u);
    rig.Option(u"EnableDualView") = 1;
    rig.miniport.Config().tvAttached = true;
    EXPECT_EQ(rig.Ask(0, 8).words[3], 0x4C1u) << "a TV on the second output";
    rig.Config().ulMultipleUnits = 1;
    EXPECT_EQ(rig.Ask(0, 8).words[3], 0xCC1u) << "several units, whatever the second output";
    rig.miniport.Refuse<ioctl::GetHeadOutputState>();
    EXPECT_EQ(rig.Ask(0, 8).words[3], 0x4C1u) << "no state: no test";
    EXPECT_EQ(Words(rig.Ask(0, 4), 10), std::vector<ULONG>(10)) << "a failed control leaves the zero reply";
}

TEST(BoardInformation, AnUnknownCodeIsNotAnswered) {
    EscapeRig rig;
    for (const ULONG code : {12u, 14u, 0x1000000au, 0x20000004u}) {
        const sim::ToolReply reply = rig.Ask(0, code);
        // The result tells an unknown code from a known one that failed: a refused monitor record
        // also gives 512 zero words, but with result 1.
        EXPECT_EQ(reply.result, 0u) << code;
        EXPECT_EQ(reply.words, std::vector<ULONG>(512)) << code;
    }
}

}  // namespace
