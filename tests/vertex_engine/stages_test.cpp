// Which pieces a state selects, by their ids, and how they are put together.
#include <algorithm>
#include <memory>
#include <set>

#include "tests/vertex_engine/builder_rig.h"

namespace {

using Ids = std::vector<int>;
using Mode = PrimitiveMode;
using enum RecordKind;
using enum TransformKind;

constexpr VeWord kNop = 0x25;

// Compose clears the fixture's one scratch before it builds, so a composite has to be read, or
// copied out with Selection or CodeOf, before the next call. A test that needs two composites at
// once has to call SP_ComposeStage itself.
class Stages : public testing::Test {
protected:
    // The level goes in twice, into the sub key and to the composer. A null result means that the
    // state cannot be composed, which some tests expect.
    Composite* Compose(RecordKind kind, const StateKey& key, ULONG level = 0, bool optimize = false) {
        ClearScratch(*scratch_);
        return SP_ComposeStage(*scratch_, {*table_, nullptr, optimize}, SP_MakeSubKey(kind, key, level),
                               level);
    }

    // The pieces in order, with the labels in their places as negative numbers.
    Ids Selection(RecordKind kind, const StateKey& key, ULONG level = 0) {
        const Composite* const composite = Compose(kind, key, level);
        Ids ids;
        // A null composite gives an empty list, which differs from every literal list of ids
        // below.
        for (ULONG word = 0; composite && word < composite->wCodeDwords; ++word) {
            // Labels come out before the word they stand on, in the order the composite holds
            // them: -9, -10, -11, 956 means that three labels enter at piece 956.
            for (const MicrocodeLabel entry : std::span{composite->pLabels, composite->wLabelCount}) {
                if (entry.wWord == word) ids.push_back(-entry.wLabel);
            }
            // A word that ends a block belongs to no piece, so it would only disturb the list of
            // ids.
            if (composite->pCode[word] != ve::kBlockEnd) ids.push_back(composite->pCode[word]);
        }
        return ids;
    }

    // Unlike Selection, this keeps the block ends and the raw words, and it needs a composite that
    // is not null.
    static Dwords CodeOf(const Composite* composite) {
        return {composite->pCode, composite->pCode + composite->wCodeDwords};
    }

    PaddedLibrary library_;
    // Compose reads the table at each call, so a piece changed with Define or Pad shows up in the
    // next composite. A test may also point this at another table.
    const RecordTable* table_ = &library_.table;
    std::unique_ptr<CompositionScratch> scratch_ = std::make_unique<CompositionScratch>();
};

TEST_F(Stages, PreTransformedVertices) {
    StateKey key = KeyFor(None);
    EXPECT_EQ(Selection(TransformStage, key), (Ids{-9,   -10, -11, 956,  960,  24, -17, -18,  -14,  1051,
                                                   1055, 24,  -15, 1142, 1146, 24, -19, 1340, 1146, 24}));
    EXPECT_EQ(Selection(ColourStage, key), (Ids{-20, 860, 939, 868}));

    // The first piece behind each group of labels moves on by three ids: 956 to 959, 1051 to 1054,
    // 1142 to 1145 and 1340 to 1343.
    key.bGouraud = false;
    key.fog = FogKind::Exponential;
    key.bFogFromW = key.bAntiAlias = key.aTexture[0].bScaled = true;
    key.aTexture[1].generation = TexGen::FirstPassBuffer;
    EXPECT_EQ(Selection(TransformStage, key),
              (Ids{-9,   -10,  -11, 959, 1009, 1046, 1044, 24,  -17,  -18,  -14,  1054, 1104,
                   1046, 1139, 24,  -15, 1145, 1163, 24,   -19, 1343, 1163, 1046, 1174, 24}));

    // Sprites keep entry 19 alone, where the default mode had eight entries.
    key.primitive = Mode::Sprites;
    key.fog = FogKind::Linear;
    key.bVertexPointSize = true;
    EXPECT_EQ(Selection(TransformStage, key), (Ids{-19, 1178, 1185, 24}));
    key.primitive = Mode::SizedPointLines;
    key.bFogTessellation = true;
    EXPECT_EQ(Selection(ColourStage, key), (Ids{-20, 872, 935, 1050, 860, 939, 868}));
}

TEST_F(Stages, TransformVariantsByLevel) {
    EXPECT_EQ(Selection(TransformStage, KeyFor(World, Mode::Points)), (Ids{-19, 1337, 24}));
    EXPECT_EQ(Selection(TransformStage, KeyFor(Blend2, Mode::Points)), (Ids{-19, 35, 1344, 24}));
    EXPECT_EQ(Selection(TransformStage, KeyFor(Blend2)),
              (Ids{-9, 34, 26, -19, -11, -15, 35, 24, -17, -10, -14, 36, 25, -18, 35, 25}));

    StateKey key = KeyFor(Indexed3);
    key.bLighting = key.bNormalize = key.bSpecular = key.bLocalViewer = true;
    EXPECT_EQ(Selection(TransformStage, key, 5), (Ids{-14, -15, -10, -11, -9, 122, 131, 185, 26}));
    // The same key gives one block shared by all its labels at level 5, but three blocks at level
    // 3. A label may stand twice at the same word, as 19 and 17 do here.
    EXPECT_EQ(Selection(TransformStage, key, 3),
              (Ids{-10, -11, -9, 122, 131, 185, 26,  -19, -19, -15, 123, 132, 185,
                   52,  187, 24, -17, -18, -17, -14, 124, 133, 185, 52,  187, 25}));

    key.primitive = Mode::Lines;
    key.cClipPlanes = 2;
    EXPECT_EQ(Selection(TransformStage, key, 2), (Ids{-18, 123, 136, 1323, 185, 197, 52, 187, 209, 25,
                                                      -17, 124, 133, 1323, 185, 197, 52, 187, 209, 25}));

    key = KeyFor(HostShader, Mode::Lines);
    key.bGouraud = false;
    key.cClipPlanes = 1;
    key.fog = FogKind::ExponentialSquared;
    EXPECT_EQ(Selection(TransformStage, key, 5), (Ids{-18, -17, 1192, 1218, 209, 1231, 1201, 25}));
    EXPECT_EQ(Selection(ColourStage, key), (Ids{-20, 861, 1232, 868}));
}

TEST_F(Stages, PointsWithASize) {
    StateKey key = KeyFor(World, Mode::Sprites);
    EXPECT_EQ(Selection(TransformStage, key), (Ids{-19, 31, 211, 219, 24}));
    EXPECT_EQ(Selection(ColourStage, key), (Ids{-20, 224, 868}));

    key.primitive = Mode::SizedPoints;
    key.bVertexPointSize = key.bPointScale = key.bPackedSpecular = true;
    EXPECT_EQ(Selection(TransformStage, key), (Ids{-19, 31, 233, 220, 24}));
    EXPECT_EQ(Selection(ColourStage, key), (Ids{-20, 222, 225, 898, 911, 908, 908, 861, 868}));

    // Only the primitive changes, so the flags set for the sized points above still count.
    key.primitive = Mode::SizedPointLines;
    EXPECT_EQ(Selection(ColourStage, key),
              (Ids{-20, 237, 234, 870, 1345, 245, 898, 912, 908, 908, 858, 860, 937, 868}));
}

TEST_F(Stages, ColoursLightsFogAndTextures) {
    StateKey key = KeyFor(World);
    EXPECT_EQ(Selection(ColourStage, key), (Ids{-20, 860, 937, 868}));

    key.bLighting = true;
    key.aLight[0].type = LightType::Directional;
    key.aLight[1].type = LightType::Point;
    key.aLight[2] = LightKey{LightType::Spot, Attenuation::General, true, Falloff::Zero, 0};
    // Slot 3 is still as KeyFor left it, and the light behind it adds nothing: the expected list
    // has only 246, 613 and 300 for lights 0 to 2.
    key.aLight[4].type = LightType::Directional;
    EXPECT_EQ(Selection(ColourStage, key),
              (Ids{-20, 820, 824, 848, 246, 613, 300, 1345, 869, 853, 896, 896, 856, 860, 936, 868}));

    key.transform = Indexed2;
    key.bGouraud = false;
    key.bSpecular = key.bLocalViewer = true;
    key.power = PowerClass::Other;
    key.ambientSource = key.diffuseSource = MaterialSource::FirstColor;
    key.specularSource = key.emissiveSource = MaterialSource::SecondColor;
    key.aLight[2] = LightKey{LightType::Spot, Attenuation::Linear, false, Falloff::One, 0};
    // Slot 3 gets an attenuation but no type, and that is enough for the list to gain a fourth
    // light piece: 252 again, the same as for light 0.
    key.aLight[3].attenuation = Attenuation::Constant;
    key.fog = FogKind::Exponential;
    key.aTexture[0] = TextureKey{true, TexGen::Reflection, 0, true, true};
    key.aTexture[1] = TextureKey{false, TexGen::FirstPassBuffer, 0, false, true};
    EXPECT_EQ(Selection(ColourStage, key),
              (Ids{-20, 28,   29,  893, 918, 820, 831, 845, 850, 852, 252, 629, 720, 252, 921, 873,
                   922, 1345, 889, 853, 906, 913, 909, 915, 908, 933, 30,  919, 860, 938, 868}));

    // One texture setting that cannot be composed fails the whole stage. Compose is called
    // directly because Selection would turn the null into an empty list.
    key.aTexture[0].generation = TexGen::SphereMap;
    EXPECT_EQ(Compose(ColourStage, key), nullptr);

    key = KeyFor(EngineShader);
    key.cClipPlanes = 6;
    EXPECT_EQ(Selection(ColourStage, key),
              (Ids{-20, 1267, 1237, 874, 1277, 1278, 1243, 1256, 861, 1282, 868}));
    key = KeyFor(EngineShader, Mode::Lines);
    key.fog = FogKind::Linear;
    key.bFogFromW = true;
    EXPECT_EQ(Selection(ColourStage, key),
              (Ids{-20, 1267, 1268, 1269, 1270, 875, 873, 1262, 1274, 860, 1273, 1277, 1279, 1282, 868}));
}

TEST_F(Stages, Clipping) {
    StateKey key = KeyFor(World);
    // The chained assignment sets two different textures: the wrapping of texture 1 and the
    // projection of texture 0.
    key.aTexture[1].flWrap = key.aTexture[0].bProjected = 1;
    EXPECT_EQ(Selection(ClipStage, key), (Ids{-21, 1286, 1300, 1311}));
    key.aTexture[1].generation = TexGen::FirstPassBuffer;
    key.transform = HostShader;
    EXPECT_EQ(Selection(ClipStage, key), (Ids{-21, 1328, 1300, 1313}));
    // The fog changes the last two pieces, 1300 to 1302 and 1313 to 1314, and leaves the first,
    // 1328, alone.
    key.fog = FogKind::Linear;
    key.bFogTessellation = key.bTableFog = key.bFogFromW = true;
    EXPECT_EQ(Selection(ClipStage, key), (Ids{-21, 1328, 1302, 1314}));
    key.primitive = Mode::Lines;
    EXPECT_EQ(Selection(ClipStage, key), (Ids{-21, 1332, 1306, 1316}));
    EXPECT_EQ(Selection(ClipStage, KeyFor(None, Mode::WireTriangles)), (Ids{-21, 1317, 1318, 1320}));
    EXPECT_EQ(Selection(ClipStage, KeyFor(None, Mode::Sprites)), (Ids{-21, 1320, 1320, 1321}));
}

TEST_F(Stages, Direct3DNeverLacksAPieceALinkTargetOrItsPrimitivesEntry) {
    // Indexed by the number of the primitive mode, so the order must follow the enum. The
    // transform stage of each random key must hold the label found here, whatever its level.
    constexpr USHORT kEntryOfMode[] = {19, 17, 9, 9, 9, 17, 19, 0, 0, 19, 9, 17};
    // The padded pieces will not do here, since this test searches the code of the pieces
    // themselves for traps.
    table_ = &SP_IndexedTable();
    std::set<ULONG> reached;
    // A piece that Direct3D never needs has a body that stops the engine.
    const auto expectNoTrap = [&](const Composite* composite, int round) {
        for (const MicrocodeRecord* piece : std::span{composite->pPieces, composite->wPieceCount}) {
            reached.insert(piece->dwId);
            const std::span code{piece->pCode, piece->wCodeDwords};
            // A trap word carries the id of its piece, so the search is for exactly the word that
            // this piece would hold.
            EXPECT_EQ(std::ranges::count(code, ve::Trap(piece->dwId)), 0)
                << "piece " << piece->dwId << ", round " << round;
        }
    };
    Random random{2};
    // The seed is fixed, so a round number in a message leads back to the same key. HasFailure
    // ends the loop after the first round with a failed EXPECT, which would not stop it by itself.
    for (int round = 0; round < 3000 && !HasFailure(); ++round) {
        const StateKey key = RandomKey(random);
        const ULONG level = random.Between(0, 5);
        // The optimized stage only has to exist. The pieces are walked in a second, plain
        // composite, because interleaved lights appear as a piece with the id 0xFFFFFFFF, which
        // would get into the set of reached ids.
        ASSERT_NE(Compose(ColourStage, key, level, true), nullptr) << "round " << round;
        const Composite* const colour = Compose(ColourStage, key, level);
        ASSERT_NE(colour, nullptr) << "round " << round;
        expectNoTrap(colour, round);
        const Composite* const clip = Compose(ClipStage, key);
        ASSERT_NE(clip, nullptr) << "round " << round;
        expectNoTrap(clip, round);
        const Composite* const transform = Compose(TransformStage, key, level);
        ASSERT_NE(transform, nullptr) << "round " << round;
        ASSERT_NE(SP_FindLabel(SP_RecordLabels(*transform), kEntryOfMode[int(key.primitive)]), nullptr)
            << "round " << round << ", level " << level;
        expectNoTrap(transform, round);
    }
    // In the tests above, 187 is selected for a lit, indexed key at levels 2 and 3 but not at
    // level 5, so the random levels matter here.
    EXPECT_TRUE(reached.contains(187));
    EXPECT_GT(reached.size(), 800u) << "the keys should reach most of the library";
    const auto lights = std::ranges::count_if(reached, [](ULONG id) { return id >= 246 && id <= 819; });
    EXPECT_GT(lights, 240) << "nearly all of the 248 light pieces that Direct3D can ask for";
}

TEST_F(Stages, StatesThatShareAMergedProgramNeedTheSameCode) {
    Random random{3};
    for (int round = 0; round < 6000; ++round) {
        const StateKey key = RandomKey(random);
        StateKey other = key;
        // One field changes at a time, so a mismatch points to the field that the merged key
        // leaves out.
        switch (random.Between(0, 2)) {
            case 0: other.primitive = RandomKey(random).primitive; break;
            case 1: other.bPackedDiffuse = !key.bPackedDiffuse; break;
            default: other.bLocalViewer = !key.bLocalViewer;
        }
        const ULONG level = random.Between(0, 5);
        // Pairs with different merged keys may differ in code and are skipped. Equal keys mean
        // that one merged program would serve both states, so both stages must select the same
        // pieces.
        if (SP_MakeSubKey(MergedStages, key, level) != SP_MakeSubKey(MergedStages, other, 0)) continue;
        ASSERT_EQ(Selection(TransformStage, key, level), Selection(TransformStage, other, level)) << round;
        ASSERT_EQ(Selection(ColourStage, key), Selection(ColourStage, other)) << round;
    }
}

TEST_F(Stages, LinksAreResolvedAndBlocksEnded) {
    StateKey key = KeyFor(World);
    key.bLighting = true;
    // Five words for piece 820 put the branch of 856 at word 12. Its low half names the target,
    // 0x334 or 820, which starts at word 0. The offset counts from the word after the branch, so
    // it becomes 0 - 13, or 0xFFF3.
    library_.Pad(820, 5);
    library_.Define(856, {0x1D000334, 0}).wLinkWord = 0;
    EXPECT_EQ(Compose(ColourStage, key)->pCode[12], 0x1D00FFF3u);
    // 0x335 is piece 821, which this state does not select, so the link has no target and the
    // stage fails.
    library_.Define(856, {0x1D000335, 0}).wLinkWord = 0;
    EXPECT_EQ(Compose(ColourStage, key), nullptr);

    // Piece 956 now fills words 0 to 6, and 960 and 24 take 7 and 8. A block starts at an even
    // word, so word 9 is filled and the next labels stand at 10. From there, 4 + 1 + 1 words lead
    // to 16.
    library_.Pad(956, 7);
    library_.Pad(1051, 4);
    const Composite* const stage = Compose(TransformStage, KeyFor(None));
    EXPECT_EQ(stage->pCode[9], 0xFF2D2A2Du);
    EXPECT_EQ((Ids{stage->pLabels[3].wWord, stage->pLabels[5].wWord, stage->pLabels[6].wWord}),
              (Ids{10, 10, 16}));
}

// A piece's relocations name words of the composite that holds it, and of the program it is merged into.
TEST_F(Stages, RelocationsFollowTheirPieces) {
    // The record keeps only a pointer to these offsets and lives in the fixture, which outlasts
    // the locals of the test body.
    static ULONG aiPieceRelocs[] = {0, 2};
    MicrocodeRecord& relocated = library_.Define(856, {0x08000001, kNop, 0x08000002});
    relocated.wRelocCount = std::size(aiPieceRelocs);
    relocated.pRelocs = aiPieceRelocs;
    StateKey key = KeyFor(World);
    key.bLighting = true;

    // The merge needs both composites alive in the same scratch, so it is cleared once, and
    // Compose, which clears it each time, cannot be used.
    ClearScratch(*scratch_);
    const auto compose = [&](RecordKind kind) {
        return SP_ComposeStage(*scratch_, {*table_, nullptr, false}, SP_MakeSubKey(kind, key, 0), 0);
    };
    Composite* const transform = compose(TransformStage);
    ASSERT_NE(transform, nullptr);
    // With no relocations of its own, the transform stage will hold just those of the colour stage
    // after the merge.
    ASSERT_EQ(transform->wRelocCount, 0);
    const Composite* const colour = compose(ColourStage);
    ASSERT_NE(colour, nullptr);

    const Dwords words(colour->pCode, colour->pCode + colour->wCodeDwords);
    // The marker word shows where the piece landed, without counting the pieces before it. Here it
    // is word 8, so the relocations must be 8 and 10.
    const auto at = static_cast<ULONG>(std::ranges::find(words, 0x08000001) - words.begin());
    ASSERT_LT(at, words.size());
    EXPECT_EQ(Dwords(colour->pRelocs, colour->pRelocs + colour->wRelocCount), (Dwords{at, at + 2}));

    // The first ends its last block with one word.
    const ULONG shift = transform->wCodeDwords + (transform->wCodeDwords % kUnitWords != 0);
    // The merge extends the transform composite in place, so the checks below read the merged code
    // and relocations from it.
    ASSERT_TRUE(SP_MergeComposites(*scratch_, *transform, *colour));
    const Dwords merged(transform->pRelocs, transform->pRelocs + transform->wRelocCount);
    ASSERT_EQ(merged, (Dwords{shift + at, shift + at + 2}));
    EXPECT_EQ((Dwords{transform->pCode[merged[0]], transform->pCode[merged[1]]}),
              (Dwords{0x08000001, 0x08000002}));
}

TEST_F(Stages, TheOptimizerMovesTheNextLightIntoWaitsOnlyWhileItsRegistersAreFree) {
    const auto add = [](int fd, int fs) {
        return ve::Vector(ve::VectorOp::Add, ve::F(fd), ve::F(fs), ve::F(25));
    };
    const VeWord a = add(12, 25), b = add(10, 12), c = add(13, 25), d = add(14, 12), e = add(10, 14);
    // Register 12 is released at word 4, where b reads it for the last time. The head reaches to
    // word 1, so the waits open to the next light are words 2, 3 and 5.
    MicrocodeRecord& even = library_.Define(246, {a, kNop, kNop, kNop, b, kNop, a}, {{4, 12}, {6, 25}});
    even.wFlags = record_flag::kLight;
    even.wHeadWords = 1;
    library_.Define(247, {c, d, kNop, e}).wFlags = record_flag::kLight;
    library_.Define(856, {0x1D000334}).wLinkWord = 0;

    StateKey key = KeyFor(World);
    key.bLighting = true;
    key.aLight[0].type = LightType::Directional;
    EXPECT_EQ(CodeOf(Compose(ColourStage, key, 5, true)).size(), 19u) << "one light stays as it is";

    key.aLight[1].type = LightType::Directional;
    // Neither a lower level with the optimizer on nor level 5 with it off interleaves: 3 words
    // before the lights, 7 + 4 for them and 9 after make 23.
    EXPECT_EQ(CodeOf(Compose(ColourStage, key, 4, true)).size(), 23u);
    EXPECT_EQ(CodeOf(Compose(ColourStage, key, 5, false)).size(), 23u);
    const Composite* const stage = Compose(ColourStage, key, 5, true);
    // c takes the first wait behind the head. d names register 12, so it has to pass over word 3
    // to word 5, after b. No wait is left for e, which follows the last a. The loop's branch moves
    // up to word 16, and its offset becomes -17, or 0xFFEF.
    EXPECT_EQ(CodeOf(stage), (Dwords{820, 824,  848, a,   kNop, c,   kNop,       b,   d,   a,
                                     e,   1345, 869, 853, 896,  896, 0x1D00FFEF, 860, 936, 868}));
    // The code shrank from 23 words to 20, and the three words left over must be cleared.
    EXPECT_EQ(Dwords(stage->pCode + stage->wCodeDwords, stage->pCode + stage->wCodeDwords + 3), Dwords(3, 0))
        << "stale words behind the shorter code";
    // The two lights become one piece that is no library record, behind the three pieces before
    // the lights.
    EXPECT_EQ(stage->pPieces[3]->dwId, 0xFFFFFFFFu);
    EXPECT_STREQ(scratch_->interleaved.szName, "P\r\nP");
}

}  // namespace
