// How the shader compiler brings operands into the engine's whole-register words: every swizzle built of lane
// words, every write mask, the components that a stream leaves out, and each kind of source with its
// modifiers. Words are judged literally where they are spelled out, and everywhere by running them.
#include "vertex_engine/operand_fetch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/vertex_rig.h"
#include "tests/vertex_engine/word_rig.h"
#include "vertex_engine/instruction_words.h"

namespace {

using sim::Vector4;
using testing::ElementsAre;
using testing::ElementsAreArray;
using enum ve::VectorOp;
using ve::F;
using ve::Slot;

constexpr DWORD kR0 = ve_reg::kFirstTemporary;  // f18
constexpr DWORD kReadsR0 = 1;
constexpr Vector4 kSource = {1.5f, -2.25f, 3.75f, 5};
constexpr Vector4 kPoison = {-901, -902, -903, -904};

VeWord Vec(ve::VectorOp op, ve::Operand fd, ve::Operand fs, ve::Operand ft = {}) {
    return ve::Vector(op, fd, fs, ft);
}

// Bits 0-1 give lane x's component.
DWORD SwizzleOf(const char* lanes) {
    const auto component = [](char c) -> DWORD { return c == 'w' ? 3 : c - 'x'; };
    DWORD dwSwizzle = 0;
    for (ULONG i = 0; i < 4; ++i) dwSwizzle |= component(lanes[i]) << 2 * i;
    return dwSwizzle;
}

Vector4 Swizzled(const Vector4& value, DWORD dwSwizzle) {
    Vector4 result;
    for (ULONG i = 0; i < 4; ++i) result[i] = value[dwSwizzle >> 2 * i & 3];
    return result;
}

// Every register but those that a test sets holds a value that no right answer contains.
void Poison(VertexRig& engine) {
    for (ULONG i = 0; i < 30; ++i) engine.processor.VectorRegister(i) = kPoison;
}

// The registers back on a fresh rig's ring after the last one that it starts with (f29, or f6 of the 32-bit
// file), in the order in which they came back.
std::vector<DWORD> GivenBackAfter(const std::vector<DWORD>& free, DWORD last) {
    return {std::find(free.begin(), free.end(), last) + 1, free.end()};
}
std::vector<DWORD> GivenBack128(const WordRig& rig) {
    return GivenBackAfter(rig.Free128(), 29);
}
std::vector<DWORD> GivenBack32(const WordRig& rig) {
    return GivenBackAfter(rig.Free32(), ve::kLastScalarRegister);
}

TEST(OperandFetch, SpellsOutTheSwizzlesWithTheirScratchRegisters) {
    // src is r0 (f18), dst f7, the first register handed out; the other temporaries follow f8, and f1.
    struct Case {
        const char* swizzle;
        std::vector<VeWord> words;
        std::vector<DWORD> givenBack128, givenBack32;
    };
    const Case kCases[] = {
        {"xyzw", {}, {}, {}},
        {"xxxx", {Vec(Mov, F(1), F(18)), Vec(Mov, F(7), F(1))}, {}, {1}},
        {"wwww", {Vec(GetHi, F(8), F(18)), Vec(GetY, F(1), F(8)), Vec(Mov, F(7), F(1))}, {8}, {1}},
        {"xyxy", {Vec(Mov, F(7), F(18)), Vec(PutHi, F(7), F(7))}, {}, {}},
        {"zwzw", {Vec(GetHi, F(7), F(18)), Vec(PutHi, F(7), F(7))}, {}, {}},
        {"zwxy", {Vec(GetHi, F(7), F(18)), Vec(Mov, F(8), F(18)), Vec(PutHi, F(7), F(8))}, {8}, {}},
        // The high copy f8 goes back at once; the pair after it takes f9, not f8.
        {"wzyx",
         {Vec(GetHi, F(8), F(18)), Vec(GetY, F(7), F(8)), Vec(PutY, F(7), F(8)), Vec(GetY, F(9), F(18)),
          Vec(PutY, F(9), F(18)), Vec(PutHi, F(7), F(9))},
         {8, 9},
         {}},
        {"xyzz",
         {Vec(Mov, F(7), F(18)), Vec(GetHi, F(8), F(18)), Vec(PutY, F(8), F(8)), Vec(PutHi, F(7), F(8))},
         {8},
         {}},
        // Byte 2 is w, so the high copy is not reused for the high pair.
        {"wzwy",
         {Vec(GetHi, F(8), F(18)), Vec(GetY, F(7), F(8)), Vec(PutY, F(7), F(8)), Vec(GetY, F(9), F(8)),
          Vec(GetY, F(1), F(18)), Vec(PutY, F(9), F(1)), Vec(PutHi, F(7), F(9))},
         {8, 9},
         {1}},
        // The high copy, made for w, already holds z, w in its place: it goes up as it is.
        {"wxzw",
         {Vec(GetHi, F(8), F(18)), Vec(GetY, F(7), F(8)), Vec(PutY, F(7), F(18)), Vec(PutHi, F(7), F(8))},
         {8},
         {}},
        // Its x is z already, so only its y is built, from the y register, made after the w register.
        {"xwzy",
         {Vec(Mov, F(7), F(18)), Vec(GetHi, F(8), F(18)), Vec(GetY, F(1), F(8)), Vec(PutY, F(7), F(1)),
          Vec(GetY, F(2), F(18)), Vec(PutY, F(8), F(2)), Vec(PutHi, F(7), F(8))},
         {8},
         {1, 2}},
    };
    for (const Case& test : kCases) {
        const WordRig rig{kReadsR0};
        const DWORD dst = GetNext128BitRegAvail(rig.Zlmr());
        FetchSwizzled(rig.Zlmr(), dst, kR0, SwizzleSelector(SwizzleOf(test.swizzle)));
        EXPECT_THAT(rig.Words(), ElementsAreArray(test.words)) << test.swizzle;
        EXPECT_THAT(rig.Busy128(), ElementsAre(dst)) << test.swizzle;
        EXPECT_TRUE(rig.Busy32().empty()) << test.swizzle;
        EXPECT_THAT(GivenBack128(rig), ElementsAreArray(test.givenBack128)) << test.swizzle;
        EXPECT_THAT(GivenBack32(rig), ElementsAreArray(test.givenBack32)) << test.swizzle;
    }
}

// Scratch registers are given back before they are read for the last time, which is sound only while the
// rings hand out the oldest free register first: a ring that handed back the newest would let the pair
// after the high copy overwrite it, and the lanes below would come out wrong.
TEST(OperandFetch, BuildsEverySwizzleCorrectlyOnTheEngine) {
    const std::map<size_t, int> kWordCounts = {{0, 1},  {2, 5},  {3, 4},  {4, 30},
                                               {5, 55}, {6, 91}, {7, 64}, {8, 6}};
    const WordRig rig{kReadsR0};
    VertexRig engine;
    std::map<size_t, int> counts;
    for (DWORD dwSwizzle = 0; dwSwizzle < 256; ++dwSwizzle) {
        rig.ClearWords();
        const DWORD dst = GetNext128BitRegAvail(rig.Zlmr());
        FetchSwizzled(rig.Zlmr(), dst, kR0, SwizzleSelector(dwSwizzle));
        ASSERT_FALSE(rig.Zlmr().bFailed) << dwSwizzle;
        ASSERT_THAT(rig.Busy128(), ElementsAre(dst)) << dwSwizzle;
        ASSERT_TRUE(rig.Busy32().empty()) << dwSwizzle;
        FreeUsed128BitReg(rig.Zlmr(), dst);
        ++counts[rig.Words().size()];
        Poison(engine);
        engine.processor.VectorRegister(kR0) = kSource;
        engine.Run(rig.Words());
        const Vector4 expected = dwSwizzle == kSwizzleXyzw ? kPoison : Swizzled(kSource, dwSwizzle);
        EXPECT_EQ(engine.processor.VectorRegister(dst), expected) << "swizzle " << dwSwizzle;
        EXPECT_EQ(engine.processor.VectorRegister(kR0), kSource) << "swizzle " << dwSwizzle;
    }
    EXPECT_EQ(counts, kWordCounts);
}

TEST(OperandFetch, FillsOneRegisterWithItsOwnLaneX) {
    const WordRig rig{kReadsR0};
    FetchSwizzled(rig.Zlmr(), kR0, kR0, selector::kXxxx);
    VertexRig engine;
    Poison(engine);
    engine.processor.VectorRegister(kR0) = kSource;
    engine.Run(rig.Words());
    EXPECT_EQ(engine.processor.VectorRegister(kR0), (Vector4{1.5f, 1.5f, 1.5f, 1.5f}));
}

// With the ring down to one free register, the high copy would be handed out again while it is still read.
TEST(OperandFetch, FailsTheCompileRatherThanReuseTheHighCopy) {
    struct Case {
        ULONG cFree;
        bool bFails;
    };
    for (const Case test : {Case{1, true}, Case{2, false}}) {
        const WordRig rig{kReadsR0};
        const DWORD dst = GetNext128BitRegAvail(rig.Zlmr());
        while (rig.Free128().size() > test.cFree) GetNext128BitRegAvail(rig.Zlmr());
        FetchSwizzled(rig.Zlmr(), dst, kR0, SwizzleSelector(SwizzleOf("wzyx")));
        EXPECT_EQ(rig.Zlmr().bFailed, test.bFails) << test.cFree << " free";
        if (test.bFails) continue;
        VertexRig engine;
        Poison(engine);
        engine.processor.VectorRegister(kR0) = kSource;
        engine.Run(rig.Words());
        EXPECT_EQ(engine.processor.VectorRegister(dst), Swizzled(kSource, SwizzleOf("wzyx")));
    }
}

TEST(OperandFetch, MergesEveryWriteMaskAndKeepsTheOtherLanes) {
    constexpr Vector4 kOld = {10, 20, 30, 40};
    const WordRig rig{kReadsR0};
    VertexRig engine;
    for (DWORD dwMask = 1; dwMask <= 15; ++dwMask) {
        rig.ClearWords();
        const DWORD src = GetNext128BitRegAvail(rig.Zlmr());
        zlmr_writeMaskDest(rig.Zlmr(), kR0, src, dwMask);
        EXPECT_LE(rig.Words().size(), 7u) << dwMask;
        EXPECT_THAT(rig.Busy128(), ElementsAre(src)) << dwMask;
        FreeUsed128BitReg(rig.Zlmr(), src);
        Poison(engine);
        engine.processor.VectorRegister(kR0) = kOld;
        engine.processor.VectorRegister(src) = kSource;
        engine.Run(rig.Words());
        Vector4 expected = kOld;
        for (ULONG i = 0; i < 4; ++i)
            if (dwMask >> i & 1) expected[i] = kSource[i];
        EXPECT_EQ(engine.processor.VectorRegister(kR0), expected) << "mask " << dwMask;
        EXPECT_EQ(engine.processor.VectorRegister(src), kSource) << "mask " << dwMask;
    }
}

TEST(OperandFetch, SpellsOutTheWriteMasksAndLeavesTheHistoryAlone) {
    constexpr DWORD kReadsR2AndR3 = 0xC;  // f20 and f21 stay out of the ring
    const WordRig rig{kReadsR2AndR3};
    EmitVPow(rig.Zlmr(), 5, 7, 8, 1, 0, 0);
    rig.ClearWords();
    zlmr_writeMaskDest(rig.Zlmr(), 20, 21, 4);
    EXPECT_THAT(rig.Words(), ElementsAre(0x4600A1CA, 0x4600AA0A, 0x4600424D, 0x460049CC, 0x46003D0B));
    const std::vector<DWORD> free = rig.Free128();
    EXPECT_THAT(std::vector<DWORD>(free.end() - 3, free.end()), ElementsAre(7, 8, 9));
    for (const DWORD dwMask : {0u, 16u, 0xFFFFFFFFu}) {
        rig.ClearWords();
        zlmr_writeMaskDest(rig.Zlmr(), 20, 21, dwMask);
        EXPECT_TRUE(rig.Words().empty()) << dwMask;
    }
    rig.ClearWords();
    zlmr_writeMaskDest(rig.Zlmr(), 20, 21, 15);
    EmitVMov(rig.Zlmr(), 5, 20, 1, 0);
    // The merge's one word neither aged the history nor waited: all five no-ops come before the push.
    EXPECT_THAT(rig.Words(), ElementsAre(Vec(Mov, F(20), F(21)), ve::kNopWord, ve::kNopWord, ve::kNopWord,
                                         ve::kNopWord, ve::kNopWord, Vec(Mov, Slot(5), F(20))));
}

TEST(OperandFetch, GivesMissingComponentsTheirDefaults) {
    constexpr VeWord kPutYOnes = 0x4600F00D;
    constexpr VeWord kGetYZeros = 0x4600F80C;
    constexpr VeWord kPutYZeros = 0x4600F80D;
    const auto fd = [](DWORD reg) { return reg << ve::field::kFd; };
    struct Case {
        DWORD dwMask;
        std::vector<VeWord> words;  // T is f7
        Vector4 result;
    };
    const Case kCases[] = {
        {0x8,
         {Vec(GetHi, F(7), F(18)), kPutYOnes | fd(7), Vec(PutHi, F(18), F(7))},
         {1.5f, -2.25f, 3.75f, 1}},
        {0xC,
         {Vec(GetHi, F(7), F(18)), kPutYOnes | fd(7), kGetYZeros | fd(7), Vec(PutHi, F(18), F(7))},
         {1.5f, -2.25f, 0, 1}},
        {0xE,
         {Vec(GetHi, F(7), F(18)), kPutYZeros | fd(18), kPutYOnes | fd(7), kGetYZeros | fd(7),
          Vec(PutHi, F(18), F(7))},
         {1.5f, 0, 0, 1}},
        {0, {}, kSource},
        {0x4, {}, kSource},
        {0xF, {}, kSource},
    };
    for (const Case& test : kCases) {
        const WordRig rig{kReadsR0};
        EmitVPow(rig.Zlmr(), 5, 7, 8, 1, 0, 0);
        rig.ClearWords();
        FillMissingComps(rig.Zlmr(), kR0, test.dwMask);
        EXPECT_THAT(rig.Words(), ElementsAreArray(test.words)) << test.dwMask;
        EXPECT_TRUE(rig.Busy128().empty()) << test.dwMask;
        // Like the merges, these words neither wait for the power's push nor age it.
        const WriteHistoryEntry& newest = rig.Zlmr().aWriteHistory[0];
        EXPECT_EQ(newest.dwReg, 5u) << test.dwMask;
        EXPECT_EQ(newest.dwRemaining, 7u) << test.dwMask;
        VertexRig engine;
        Poison(engine);
        engine.processor.VectorRegister(kR0) = kSource;
        engine.Run(rig.Words());
        EXPECT_EQ(engine.processor.VectorRegister(kR0), test.result) << test.dwMask;
    }
}

// A node of one source of the kind given, in position iSource.
struct SourceKind {
    bool bMemory;
    bool bHwSwizzle;
    DWORD bNegate;
    DWORD dwSwizzle;
    DWORD dwMissingComps;
    DWORD bPackedColor;
};

constexpr BYTE kSlot = 3;
constexpr ULONG kInputLocation = 4;

IntermediateInst NodeWith(const SourceKind& kind, ULONG iSource) {
    IntermediateInst node{};
    InstOperand& operand = node.Src[iSource];
    operand.dwReg = kR0;
    operand.bSlot = kSlot;
    operand.bMemory = kind.bMemory;
    operand.bHwSwizzle = kind.bHwSwizzle;
    operand.bNegate = kind.bNegate;
    operand.dwSwizzle = kind.dwSwizzle;
    operand.dwMissingComps = kind.dwMissingComps;
    operand.bPackedColor = kind.bPackedColor;
    const DWORD dwBits =
        (kind.bMemory ? inst_info::kMemory : 0) | (kind.bHwSwizzle ? inst_info::kHwSwizzle : 0);
    node.dwInstInfo = dwBits << inst_info::kSourceShift * iSource;
    for (InstOperand& other : node.Src)
        if (&other != &operand) other.dwSwizzle = kSwizzleXyzw;
    return node;
}

// What the source should come to, computed from its description: the stream's missing components, the
// colour's order, the swizzle, the sign and the scale, in that order.
Vector4 Expected(const SourceKind& kind, Vector4 value) {
    if (kind.bPackedColor) std::swap(value[0], value[2]);
    if (kind.dwMissingComps & 8) value[3] = 1;
    if (kind.dwMissingComps & 4) value[2] = 0;
    if (kind.dwMissingComps & 2) value[1] = 0;
    value = Swizzled(value, kind.dwSwizzle);
    for (float& lane : value) {
        if (kind.bNegate) lane = -lane;
        if (kind.bPackedColor) lane = 255.5f * lane;
    }
    return value;
}

// Runs the words with the slot reading input 4 of the first bank as it stands, and r0 holding the same; a
// prepared slot is read out into f29.
Vector4 RunPrepared(const WordRig& rig, DWORD dwResult, bool bSlot) {
    constexpr DWORD kReadOut = 29;
    VertexRig engine;
    Poison(engine);
    engine.processor.VectorRegister(kR0) = kSource;
    engine.processor.Input(0, kInputLocation) = kSource;
    engine.processor.IntegerRegister(6) = std::bit_cast<std::uint32_t>(255.5f);
    const ULONG ulAddress = ve::Address(kInputLocation);
    engine.processor.LoadSetupRegister(
        static_cast<ULONG>(ve::WordAOf(kSlot)),
        ve::SlotWordA(ve::File::Input, ve::Family::Permute, ulAddress, ulAddress));
    engine.processor.LoadSetupRegister(static_cast<ULONG>(ve::WordBOf(kSlot)), 0);
    std::vector<VeWord> words = rig.Words();
    if (bSlot) words.push_back(Vec(Mov, F(kReadOut), Slot(dwResult)));
    engine.Run(words);
    return engine.processor.VectorRegister(bSlot ? kReadOut : dwResult);
}

TEST(OperandFetch, PreparesEachKindOfSourceWithItsModifiers) {
    const DWORD kWzyx = SwizzleOf("wzyx"), kYxwz = SwizzleOf("yxwz"), kZzzz = SwizzleOf("zzzz");
    std::vector<SourceKind> kinds;
    for (const DWORD dwSwizzle : {kSwizzleXyzw, kWzyx, kYxwz, kZzzz, SwizzleOf("xwyx")}) {
        for (const DWORD bNegate : {0u, 1u}) {
            kinds.push_back({false, false, bNegate, dwSwizzle, 0, 0});
            for (const DWORD dwMissing : {0u, 8u, 12u, 14u})
                for (const DWORD bPacked : {0u, 1u})
                    kinds.push_back({true, false, bNegate, dwSwizzle, dwMissing, bPacked});
        }
    }
    // A slot that delivers the swizzle itself hands over the value as it reads it.
    kinds.push_back({true, true, 0, kSwizzleXyzw, 0, 0});
    kinds.push_back({true, true, 1, kSwizzleXyzw, 0, 0});
    for (const SourceKind& kind : kinds) {
        const WordRig rig{kReadsR0};
        const IntermediateInst node = NodeWith(kind, 1);
        const PreparedSource prepared = PrepareSrc(rig.Zlmr(), node, 1);
        ASSERT_FALSE(rig.Zlmr().bFailed);
        const std::string what = testing::PrintToString(
            std::vector<DWORD>{kind.bMemory, kind.bHwSwizzle, kind.bNegate, kind.dwSwizzle,
                               kind.dwMissingComps, kind.bPackedColor});
        EXPECT_EQ(prepared.isSlot, DWORD{kind.bHwSwizzle && !kind.bNegate}) << what;
        // The caller owns what it is handed, and nothing else stays taken.
        const bool bOwnRegister = !kind.bMemory && !kind.bNegate && kind.dwSwizzle == kSwizzleXyzw;
        if (prepared.isSlot || bOwnRegister) {
            EXPECT_TRUE(rig.Busy128().empty()) << what;
        } else {
            EXPECT_THAT(rig.Busy128(), ElementsAre(prepared.dwReg)) << what;
        }
        EXPECT_TRUE(rig.Busy32().empty()) << what;
        if (bOwnRegister) {
            EXPECT_EQ(prepared.dwReg, kR0) << what;
        }
        EXPECT_EQ(RunPrepared(rig, prepared.dwReg, prepared.isSlot), Expected(kind, kSource)) << what;
    }
}

TEST(OperandFetch, SpellsOutTheShortSources) {
    struct Case {
        const char* what;
        SourceKind kind;
        std::vector<VeWord> words;
        PreparedSource result;
        std::vector<DWORD> givenBack;
    };
    const Case kCases[] = {
        {"slot as it stands", {true, true, 0, kSwizzleXyzw, 0, 0}, {}, {kSlot, 1}, {}},
        {"slot negated", {true, true, 1, kSwizzleXyzw, 0, 0}, {Vec(Neg, F(7), Slot(kSlot))}, {7, 0}, {}},
        {"own register", {false, false, 0, kSwizzleXyzw, 0, 0}, {}, {kR0, 0}, {8, 7}},
        {"own register negated",
         {false, false, 1, kSwizzleXyzw, 0, 0},
         {Vec(Neg, F(7), F(kR0))},
         {7, 0},
         {8}},
        {"register swizzled",
         {false, false, 0, SwizzleOf("xyxy"), 0, 0},
         {Vec(Mov, F(8), F(kR0)), Vec(PutHi, F(8), F(8))},
         {8, 0},
         {7}},
        {"register swizzled and negated",
         {false, false, 1, SwizzleOf("xyxy"), 0, 0},
         {Vec(Mov, F(8), F(kR0)), Vec(PutHi, F(8), F(8)), Vec(Neg, F(7), F(8))},
         {7, 0},
         {8}},
        {"memory copied out",
         {true, false, 0, kSwizzleXyzw, 0, 0},
         {Vec(Mov, F(8), Slot(kSlot))},
         {8, 0},
         {7, 9}},
        {"memory swizzled",
         {true, false, 0, SwizzleOf("xyxy"), 0, 0},
         {Vec(Mov, F(8), Slot(kSlot)), Vec(Mov, F(9), F(8)), Vec(PutHi, F(9), F(9))},
         {9, 0},
         {7, 8}},
    };
    for (const Case& test : kCases) {
        const WordRig rig{kReadsR0};
        const PreparedSource prepared = PrepareSrc(rig.Zlmr(), NodeWith(test.kind, 0), 0);
        EXPECT_THAT(rig.Words(), ElementsAreArray(test.words)) << test.what;
        EXPECT_EQ(prepared.dwReg, test.result.dwReg) << test.what;
        EXPECT_EQ(prepared.isSlot, test.result.isSlot) << test.what;
        EXPECT_THAT(GivenBack128(rig), ElementsAreArray(test.givenBack)) << test.what;
    }
}

// Packed colour lacking w, swizzled and negated: copy, reorder, fix w, swizzle, negate, then scale. Every
// temporary is taken and given back in its turn, and later words are built with the ring that this leaves.
TEST(OperandFetch, AppliesAPackedColoursModifiersInTurn) {
    const SourceKind kind = {true, false, 1, SwizzleOf("wzyx"), 8, 1};
    const WordRig rig{kReadsR0};
    const PreparedSource prepared = PrepareSrc(rig.Zlmr(), NodeWith(kind, 0), 0);
    // T1 f7, T2 f8 and T3 f9; the reorder takes f10 for its high pair and f11 as its high copy.
    const std::vector<VeWord> kCopy = {Vec(Mov, F(8), Slot(kSlot))};
    const std::vector<VeWord> kReorder = {
        Vec(GetHi, F(7), F(8)),  Vec(GetY, F(1), F(8)),  Vec(PutY, F(7), F(1)),  Vec(Mov, F(10), F(8)),
        Vec(GetHi, F(11), F(8)), Vec(GetY, F(2), F(11)), Vec(PutY, F(10), F(2)), Vec(PutHi, F(7), F(10))};
    const std::vector<VeWord> kFixW = {Vec(GetHi, F(12), F(7)), Vec(PutY, F(12), F(30)),
                                       Vec(PutHi, F(7), F(12))};
    const std::vector<VeWord> kSwizzle = {Vec(GetHi, F(13), F(7)), Vec(GetY, F(9), F(13)),
                                          Vec(PutY, F(9), F(13)),  Vec(GetY, F(14), F(7)),
                                          Vec(PutY, F(14), F(7)),  Vec(PutHi, F(9), F(14))};
    const std::vector<VeWord> kNegateAndScale = {Vec(Neg, F(9), F(9)), ve::Mtc1(ve::R(6), F(3)),
                                                 Vec(Mov, F(15), F(3)), Vec(Mul, F(9), F(15), F(9))};
    std::vector<VeWord> expected;
    for (const auto* pPart : {&kCopy, &kReorder, &kFixW, &kSwizzle, &kNegateAndScale})
        expected.insert(expected.end(), pPart->begin(), pPart->end());
    EXPECT_THAT(rig.Words(), ElementsAreArray(expected));
    EXPECT_EQ(prepared.dwReg, 9u);
    EXPECT_THAT(GivenBack128(rig), ElementsAre(11, 10, 8, 12, 13, 14, 7, 15));
    EXPECT_THAT(rig.Free32(), ElementsAre(4, 5, 6, 1, 2, 3));
    EXPECT_EQ(RunPrepared(rig, prepared.dwReg, false), Expected(kind, kSource));
}

TEST(OperandFetch, ReadsEachSourcePositionThroughItsOwnBits) {
    const SourceKind kSlotAsItStands = {true, true, 0, kSwizzleXyzw, 0, 0};
    using Prepare = DWORD (*)(CompilerZLMR&, const IntermediateInst&, DWORD&);
    const Prepare kPrepares[] = {PrepareSrc0, PrepareSrc1, PrepareSrc2};
    for (ULONG iSlotSource = 0; iSlotSource < 3; ++iSlotSource) {
        IntermediateInst node = NodeWith(kSlotAsItStands, iSlotSource);
        // The node's bits decide, whatever the operands' own fields say.
        for (InstOperand& operand : node.Src) operand.bMemory = operand.bHwSwizzle = 1;
        for (ULONG i = 0; i < 3; ++i) {
            const WordRig rig{kReadsR0};
            DWORD isSlot = 99;
            const DWORD dwReg = kPrepares[i](rig.Zlmr(), node, isSlot);
            EXPECT_EQ(isSlot, DWORD{i == iSlotSource}) << i << " with the slot at " << iSlotSource;
            EXPECT_EQ(dwReg, i == iSlotSource ? kSlot : node.Src[i].dwReg) << i;
        }
    }
}

}  // namespace
