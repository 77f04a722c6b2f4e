// Program requests: their words, the caches, merging, shaders, resets and the dataset.
#include <algorithm>
#include <numeric>
#include <set>
#include <string_view>

#include "tests/vertex_engine/builder_rig.h"
#include "vertex_engine/caches.h"

namespace {

using enum TransformKind;

StateKey LitKey() {
    StateKey key = KeyFor(World);
    key.bLighting = true;
    return key;
}

// Lays a record out flat: the fixed part, the regions, then the code. The first region word is the
// one label and the rest are relocations, so regions must not be empty, or the relocation count
// would wrap. In {0x00010009, 2} the label is number 9 at code word 1, and the relocation is at
// code word 2.
Dwords RecordWords(RecordKind kind, const KeyDwords& key, const Dwords& regions, const Dwords& code) {
    MicrocodeHeader header{};
    SetSubKey(header, {kind, std::bit_cast<StateKey>(key)});
    header.wHeaderDwords = kRecordFixedDwords + regions.size();
    header.wCodeDwords = code.size();
    header.wLabelCount = 1;
    header.wRelocCount = regions.size() - 1;

    Dwords words(kRecordFixedDwords);
    std::memcpy(words.data(), &header, sizeof header);
    words.insert(words.end(), regions.begin(), regions.end());
    words.insert(words.end(), code.begin(), code.end());
    return words;
}

TEST(Pipeline, SendsTheEntryVectorTheLayoutThePlanesTheStagesAndTheWraps) {
    BuilderRig rig;
    rig.Start();
    StateKey key = KeyFor(Indexed2);
    key.cClipPlanes = 6;
    key.aTexture[0].flWrap = 1;
    key.aTexture[1].flWrap = 2;
    const Dwords words = rig.Request(key);
    // The high half of each packet's first word counts the dwords after it: 21 for the entries, 33
    // for the layout, then four packets of 5 make 74.
    ASSERT_EQ(words.size(), 74u);

    EXPECT_EQ(Dwords(&words[0], &words[3]), (Dwords{0x0014008F, 32, kProgramBus + 96}));
    EXPECT_EQ(EntryIn(words, 13), EntryIn(words, 9));
    EXPECT_EQ((Dwords{EntryIn(words, 12), EntryIn(words, 16)}), Dwords(2, kProgramBus + 84));
    EXPECT_EQ(words[21], 0x00200085u);
    EXPECT_TRUE(std::equal(&words[22], &words[54], built_in::kVertexLayouts[6].begin()));
    // In the last packet, wrap 1 on texture 0 gives the pair 1.0, 0 and wrap 2 on texture 1 gives
    // 0, 1.0; 0x3F800000 is 1.0f.
    EXPECT_EQ(Dwords(words.begin() + 54, words.end()), (Dwords{0x00040084,
                                                               0xB,
                                                               0xB6570657,
                                                               0x080437EC,
                                                               0,
                                                               0x00040082,
                                                               28,
                                                               StageIn(words, 28),
                                                               0,
                                                               0,
                                                               0x00040082,
                                                               29,
                                                               StageIn(words, 29),
                                                               0,
                                                               0,
                                                               0x00040080,
                                                               0x3F800000,
                                                               0,
                                                               0,
                                                               0x3F800000}));
    // Without clip planes their packet of five words is left out, so 74 becomes 69.
    EXPECT_EQ(rig.Request(KeyFor(HostShader)).size(), 69u);
}

TEST(Pipeline, SendsTheLayoutOfTheTransformKindAndTheSlotOfEachPlaneCount) {
    BuilderRig rig;
    rig.Start();
    const std::pair<TransformKind, int> layouts[] = {
        {None, 0},     {World, 1},    {Blend2, 2},   {Blend3, 3},   {Blend4, 4},
        {Indexed1, 5}, {Indexed2, 6}, {Indexed3, 7}, {Indexed4, 8}, {HostShader, 0}};
    for (const auto& [kind, table] : layouts) {
        const Dwords words = rig.Request(KeyFor(kind));
        EXPECT_TRUE(std::equal(&words[22], &words[54], built_in::kVertexLayouts[table].begin())) << int(kind);
    }

    // The second plane adds 0xFFC and each later one 0x7FC, so no single step yields all six
    // words.
    constexpr ULONG kSteps[] = {0x08040800, 0x080417FC, 0x08041FF8, 0x080427F4, 0x08042FF0, 0x080437EC};
    for (ULONG planes = 0; planes <= 6; ++planes) {
        StateKey key = KeyFor(World);
        key.cClipPlanes = planes;
        const Dwords words = rig.Request(key);
        const Dwords header{0x00040084, 0xB, 0xB6570657};
        const auto packet = std::search(words.begin(), words.end(), header.begin(), header.end());
        // No planes means no packet at all, not one with a zero count. The ASSERT also keeps the
        // code below from reading past the end when a packet is missing.
        ASSERT_EQ(packet == words.end(), planes == 0) << planes;
        if (planes != 0) {
            const auto after = packet + std::ssize(header);
            EXPECT_EQ(Dwords(after, after + 2), (Dwords{kSteps[planes - 1], 0}));
        }
    }
}

TEST(Pipeline, BuildsAStateOnceSharesItsStagesAndCountsItsUsers) {
    BuilderRig rig;
    rig.Start();
    const auto pool = rig.engine.LivePoolBlocks();
    rig.miniport.Log().clear();
    const Dwords first = rig.Request(LitKey());
    const Dwords memory = rig.memory;
    EXPECT_EQ(rig.Request(LitKey()), first);
    // A repeated request must change nothing in program memory. Its history note has outcome 0
    // where the first, which built the state, has 1.
    EXPECT_TRUE(rig.memory == memory);
    EXPECT_EQ(rig.Instance().History.aNotes[0].flOutcome, 1);
    EXPECT_EQ(rig.Instance().History.aNotes[1].flOutcome, 0);
    EXPECT_EQ(rig.engine.LivePoolBlocks(), pool);
    EXPECT_TRUE(rig.miniport.Log().empty());

    StateKey other = LitKey();
    // Only the program of stage 28 depends on this light's type. Entry 9 and stage 29 keep their
    // addresses, which shows that the second state reuses the stored records.
    other.aLight[0].type = LightType::Spot;
    const Dwords second = rig.Request(other);
    EXPECT_EQ(EntryIn(second, 9), EntryIn(first, 9));
    EXPECT_EQ(StageIn(second, 29), StageIn(first, 29));
    EXPECT_NE(StageIn(second, 28), StageIn(first, 28));

    // Three requests for two states leave the counts at 2, so a repeat is not counted again. The
    // pointers are read once more after the client detaches, when slot 1 drops to zero and slot 0
    // keeps its count.
    const ULONG* const state = rig.Instance().StateCache.Node(1051).acReferences;
    const ULONG* const record = rig.Instance().RecordCache.Node(1051).acReferences;
    EXPECT_EQ((Dwords{state[0], state[1], record[0], record[1]}), (Dwords{2, 2, 2, 2}));
    SP_DetachClient(rig.client, rig.shutdown);
    EXPECT_EQ((Dwords{state[0], state[1], record[0], record[1]}), (Dwords{2, 0, 2, 0}));
}

TEST(Pipeline, ServesACachedKeyWithoutBuildingOrAllocatingInSixtyNineToSeventyNineWords) {
    BuilderRig rig;
    rig.Start();
    Random random{7};
    std::set<std::size_t> sizes;
    // Stopping at the first failure keeps one fault from being reported for every later round.
    for (int round = 0; round < 300 && !HasFailure(); ++round) {
        const StateKey key = RandomKey(random);
        DWORD result = rig.ResultOf(key);
        // Result 14 means that the programs built so far have used up the space. After a reset the
        // same key must fit.
        if (result == 14) {
            SP_ResetPipelines(rig.client);
            result = rig.ResultOf(key);
        }
        ASSERT_EQ(result, NO_ERROR) << "round " << round;

        const Dwords memory = rig.memory;
        const ULONG freeRecords = rig.Instance().RecordCache.iFreeBlock;
        const ULONG freeStates = rig.Instance().StateCache.iFreeBlock;
        // With a failure armed for the first step that can fail, a request served from the caches
        // must never reach it. The failure is disarmed again before the next round builds
        // something new.
        rig.failures.FailStep(1);
        const Dwords words = rig.Request(key);
        EXPECT_FALSE(rig.failures.Fired()) << "round " << round;
        rig.failures.FailStep(0);

        const RequestHistory& history = rig.Instance().History;
        // The history is a ring, so the newest note is found from the running count modulo the
        // capacity.
        EXPECT_EQ(history.aNotes[(history.cNoted - 1) % RequestHistory::kCapacity].flOutcome, 0);
        EXPECT_TRUE(rig.memory == memory);
        EXPECT_EQ(rig.Instance().RecordCache.iFreeBlock, freeRecords);
        EXPECT_EQ(rig.Instance().StateCache.iFreeBlock, freeStates);
        EXPECT_GE(words.size(), 69u) << "round " << round;
        EXPECT_LE(words.size(), 79u) << "round " << round;
        sizes.insert(words.size());
    }
    EXPECT_GT(sizes.size(), 1u) << "the keys should differ in their clip planes";
}

TEST(Pipeline, StoresACopyOfARecordWithItsRegionsTheTagsOfItsPiecesAndItsCodePlaced) {
    BuilderRig rig;
    rig.Start(16);
    MicrocodeRecord pieces[4] = {};
    // Each id becomes a tag of four characters, read as signed, padded on the left and cut after
    // the fourth: 7 gives three blanks and a 7, 123456 gives 1234, and 0xFFFFFFFF gives -1 behind
    // two blanks.
    const ULONG ids[] = {7, 1234, 123456, 0xFFFFFFFF};
    for (int i = 0; i < 4; ++i) pieces[i].dwId = ids[i];
    const MicrocodeRecord* piecePointers[] = {&pieces[0], &pieces[1], &pieces[2], &pieces[3]};
    MicrocodeLabel labels[] = {{20, 0}, {9, 2}};
    ULONG relocs[] = {1};
    RegisterRelease releases[] = {{2, 14}};
    VeWord code[] = {0x25, 0xFC000003, 0x25};

    MicrocodeRecord record{};
    SetSubKey(record, SP_MakeSubKey(RecordKind::ColourStage, LitKey(), 0));
    record.wFlags = record_flag::kComposite;
    // The copy's header length is worked out from its regions, not taken from here: the expected
    // sum below comes to 31, not 210.
    record.wHeaderDwords = 210;
    record.wCodeDwords = 3;
    record.wLabelCount = 2;
    record.wRelocCount = 1;
    record.wLiveCount = 1;
    record.wPieceCount = 4;
    record.pLabels = labels;
    record.pRelocs = relocs;
    record.pLive = releases;
    record.pPieces = piecePointers;
    record.pCode = code;
    const CachedRecord* const copy = SP_FindOrStoreRecord(rig.client, record, nullptr);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(SP_FindOrStoreRecord(rig.client, record, nullptr), copy);

    const ULONG* const dwords = reinterpret_cast<const ULONG*>(copy);
    EXPECT_EQ(copy->wFlags, record_flag::kComposite | record_flag::kCacheCopy);
    EXPECT_EQ(copy->wHeaderDwords, 18 + 2 + 1 + 1 + 4 + 4 + 1);
    // Regions follow one another from dword 18: two labels, one relocation, one release, then four
    // dwords for the pieces. The tags therefore start at dword 26 and the closing word is dword
    // 30.
    EXPECT_EQ((Dwords{copy->iLabels, copy->iRelocs, copy->iLive, copy->iPieces}), (Dwords{18, 20, 21, 22}));
    EXPECT_EQ(Dwords(dwords + 18, dwords + 22), (Dwords{0x00000014, 0x00020009, 1, 0x000E0002}));
    EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(dwords + 26), 16), "   712341234  -1");
    EXPECT_EQ(dwords[30], 0x2A2D2A00u);

    const ULONG address = copy->CodeAddress();
    EXPECT_EQ(dwords[11], address / 4);
    // Storing appends one closing word to the three of code. The relocated word gets the program's
    // word address added to its low 26 bits, so target 3 becomes address / 4 + 3.
    EXPECT_EQ(copy->wCodeDwords, 4);
    EXPECT_EQ(Dwords(rig.CodeAt(address), rig.CodeAt(address + 16)),
              (Dwords{0x25, 0xFC000000 | (address / 4 + 3), 0x25, 0xFF2D2A2D}));
}

TEST(Pipeline, MergesLongStagesAtTheFirstLevelThatFits) {
    // The first piece is in the code for three new vertices alone, the second in that of four variants.
    const struct {
        // Lengths in words given to the pieces: threeNew pads piece 6, everyOther pieces 7 and 8,
        // and colour piece 820.
        int threeNew, everyOther, colour;
        bool agp;
        int level;  // -1: not merged
    } cases[] = {{391, 0, 100, true, -1}, {392, 0, 100, true, 0}, {900, 0, 900, false, -1},
                 {1, 200, 100, true, 1},  {1, 250, 100, true, 2}, {1, 300, 200, true, 3},
                 {1, 450, 200, true, 4},  {1, 900, 200, true, 5}, {1100, 0, 1, true, 5},
                 {1, 1, 700, true, 0},    {1, 70, 700, true, 3},  {1, 70, 900, true, 4},
                 {1, 70, 2000, true, 5}};
    // The first two cases sit on either side of a limit: 391 words stay unmerged and 392 merge at
    // level 0. Without AGP even 900 and 900 stay apart. Longer code in the other variants pushes
    // the level up, as far as 5.
    for (const auto& [threeNew, everyOther, colour, agp, level] : cases) {
        SCOPED_TRACE(testing::Message{} << threeNew << ", " << everyOther << ", " << colour);
        BuilderRig rig;
        rig.Set(u"AGP", agp);
        rig.Start(16);
        PaddedLibrary library;
        rig.client.pRecordTable = &library.table;
        library.Pad(6, threeNew);
        for (const int id : {7, 8}) library.Pad(id, std::max(everyOther, 1));
        library.Pad(820, colour);

        const Dwords words = rig.Request(LitKey());
        const CachedRecord* const merged =
            SP_LookupRecord(rig.client, SP_MakeSubKey(RecordKind::MergedStages, LitKey(), 0));
        EXPECT_EQ(merged ? int(merged->dwLevel) : -1, level);
        // A padded piece starts with its own id, so the first word at an address tells which piece
        // landed there, merged or not.
        EXPECT_EQ(*rig.CodeAt(EntryIn(words, 9)), 6u);
        EXPECT_EQ(*rig.CodeAt(StageIn(words, 28)), 820u);
        EXPECT_EQ(*rig.CodeAt(StageIn(words, 29)), 1283u);
    }
}

TEST(Pipeline, ABlockEndNeverLandsOnTheNextProgram) {
    BuilderRig rig;
    rig.Start(16);
    PaddedLibrary library;
    rig.client.pRecordTable = &library.table;
    const Dwords first = rig.Request(KeyFor(World, PrimitiveMode::Points));

    // Exactly the rest of the lane that ends where the first colour stage begins.
    library.Pad(35, 52 * 8 - 2);
    rig.Request(KeyFor(Blend2, PrimitiveMode::Points));
    // The lane before this stage is now full to its end, so a closing word written one place too
    // far would replace the 860.
    EXPECT_EQ(*rig.CodeAt(StageIn(first, 28)), 860u);
}

TEST(Pipeline, RunsOutOfSpaceAndStartsAfreshAfterAReset) {
    for (const auto& [agp, pages] : {std::pair{0, 16}, {1, 16}, {1, 384}}) {
        BuilderRig rig;
        rig.Set(u"AGP", agp);
        rig.Start(pages);
        const Dwords first = rig.Request(LitKey());
        // The first 216 lanes of eight dwords, 1728 in all, are compared again after the reset,
        // which must leave them alone.
        const Dwords residents(rig.memory.begin(), rig.memory.begin() + 216 * 8);

        Random random{4};
        DWORD result = NO_ERROR;
        for (int i = 0; i < 500 && result == NO_ERROR; ++i) result = rig.ResultOf(RandomKey(random));
        EXPECT_EQ(result, 14u);
        // Running out of space must not disturb what is already cached: this key still gets its
        // old words.
        EXPECT_EQ(rig.Request(LitKey()), first);

        const auto flush = SP_ResetPipelines(rig.client);
        EXPECT_EQ(Dwords(flush.begin(), flush.end()), Dwords{0x87});
        EXPECT_EQ(SP_LookupState(rig.client, LitKey()), nullptr);
        // The state was forgotten, so this builds it anew. Equal words mean that allocation starts
        // again at the same addresses.
        EXPECT_EQ(rig.Request(LitKey()), first);
        EXPECT_TRUE(std::equal(residents.begin(), residents.end(), rig.memory.begin()));
    }
}

TEST(Pipeline, AFailedBuildLeavesNoWordsForItsKey) {
    BuilderRig rig;
    rig.Start(16);
    rig.Request(LitKey());
    SP_ResetPipelines(rig.client);

    PaddedLibrary library;
    rig.client.pRecordTable = &library.table;
    library.Pad(820, 12288);
    EXPECT_EQ(rig.ResultOf(LitKey()), 14u) << "too long for the scratch area";
    // The failure is not repeated as 14. The same key now gets 230, and never a program that was
    // only partly built.
    EXPECT_EQ(rig.ResultOf(LitKey()), 230u);

    // A library piece that is missing from the table also fails the request instead of being
    // dereferenced.
    library.table[937] = nullptr;
    EXPECT_EQ(rig.ResultOf(KeyFor(World)), 230u);
    rig.client.pProgramBase = nullptr;
    EXPECT_EQ(rig.ResultOf(KeyFor(None)), 6u);
}

// Shaders of one token sum differ in their serial numbers; those that have none, in their ids.
TEST(Pipeline, ShadersGetTheirOwnProgramsWhateverTheirLength) {
    BuilderRig rig;
    rig.Start();
    std::span<const ULONG> program;
    const struct {
        int length;
        ULONG id, serial;
    } shaders[] = {{60, 0x24, 1},   {60, 0x24, 2}, {2916, 0x24, 3},
                   {2916, 0x24, 4}, {30, 0x25, 0}, {30, 0x26, 0}};
    for (const auto& [length, id, serial] : shaders) {
        // The code is filled with the number that sets the shader apart, so a program shared by
        // mistake between two shaders would show the wrong fill.
        const ULONG fill = serial != 0 ? serial : id;
        Dwords image = RecordWords(RecordKind::Shader, {id, 0, 0, serial}, {22}, Dwords(length, fill));
        // The record is a view into image, which must outlive it. LocateRegions has to run before
        // the record is passed on, since the flat words hold no usable region pointers yet.
        auto& shader = *reinterpret_cast<MicrocodeRecord*>(image.data());
        LocateRegions(shader);
        ASSERT_EQ(SP_GetPipelineEx(rig.client, KeyFor(EngineShader), shader, program), NO_ERROR);

        const Dwords words(program.begin(), program.end());
        EXPECT_EQ(std::count(rig.CodeAt(StageIn(words, 24)), rig.CodeAt(StageIn(words, 24)) + length, fill),
                  length);
        const ULONG stage = rig.Instance().resident.dwStageProgramAddr;
        // Entries 17 and 19 lead to words 89 and 160 of the resident stage program, at four bytes
        // a word: 89 becomes byte offset 356.
        EXPECT_EQ((Dwords{EntryIn(words, 9), EntryIn(words, 17), EntryIn(words, 19)}),
                  (Dwords{stage, stage + 4 * 89, stage + 4 * 160}));

        shader.wKind = RecordKind::LibraryPiece;
        EXPECT_EQ(SP_GetPipelineEx(rig.client, KeyFor(EngineShader), shader, program), 87u);
    }
}

// One whole pipeline with a relocation, for the first of two states.
Dwords DatasetImage() {
    const SubKey whole = SP_MakeSubKey(RecordKind::WholePipeline, LitKey(), 0);
    const Dwords record =
        RecordWords(whole.kind, DwordsOf(whole.fields), {0x00010009, 2}, {1, 2, 0x08000001});
    // Seven header dwords: a mark, two zeros, then byte offset and count for the records and again
    // for the states. The record takes 18 + 2 + 3 = 23 dwords, so the states begin at byte 28 + 92
    // = 120. Each state is its key and one more dword.
    Dwords image{0x55AA55AA, 0, 0, 28, 1, ULONG(28 + 4 * record.size()), 2};
    image.insert(image.end(), record.begin(), record.end());
    for (const StateKey& key : {LitKey(), KeyFor(None)}) {
        for (const ULONG word : DwordsOf(key)) image.push_back(word);
        image.push_back(0);
    }
    return image;
}

DWORD Load(BuilderRig& rig, Dwords image, ULONG checksumError = 0) {
    // The last dword is the sum of all the others, wrapping at 32 bits. It is taken after a test
    // has changed the image, so damage gets past the checksum and must be caught by the checks
    // behind it; checksumError spoils the sum itself.
    image.push_back(std::accumulate(image.begin(), image.end(), checksumError));
    image.shrink_to_fit();
    // Entries left from an earlier load would otherwise answer lookups meant for this image.
    SP_ResetPipelines(rig.client);
    return SP_LoadDatasetImage(rig.client, image);
}

TEST(Dataset, FillsTheCaches) {
    BuilderRig rig;
    rig.Start(16);
    EXPECT_EQ(SP_LoadDataset(rig.client), 1804u);

    ASSERT_EQ(Load(rig, DatasetImage()), NO_ERROR);
    EXPECT_NE(SP_LookupState(rig.client, KeyFor(None)), nullptr);
    // Label 9 stands at code word 1, so the entry shows the value 2 first. The jump after it aimed
    // at word 1 of the code and, once relocated, aims at the entry itself.
    const ULONG entry = EntryIn(rig.Request(LitKey()), 9);
    EXPECT_EQ(Dwords(rig.CodeAt(entry), rig.CodeAt(entry + 12)),
              (Dwords{2, 0x08000000 | (entry / 4 & 0x03FFFFFF), 0xFF2D2A2D}));
}

TEST(Dataset, IsRefusedWhenDamaged) {
    BuilderRig rig;
    rig.Start(16);
    EXPECT_EQ(Load(rig, DatasetImage(), 1), 1804u);
    EXPECT_EQ(SP_LookupState(rig.client, LitKey()), nullptr);

    // Word indices count from the start of the image, whose record begins at word 7. Offset 30 is
    // not a whole dword and 0xFFFFFFFC lies far outside. Counts of 2 records or 3 states exceed
    // what is there. Word 25 moves the label, and word 26 the relocation, to code word 3, when the
    // code has only words 0 to 2.
    const struct {
        int word;
        ULONG value;
        DWORD result;
    } damages[] = {{0, 0x55AA55AB, 1804},  {3, 30, 1003},          {3, 0xFFFFFFFC, 1003},
                   {4, 2, 1003},           {6, 3, 1003},           {7, 0x00070000, 1003},
                   {16, 0x0FFF0014, 1003}, {16, 0x00030013, 1003}, {19, 0, 1003},
                   {19, 0x00010001, 1003}, {25, 0x00030009, 1003}, {26, 3, 1003}};
    for (const auto& [word, value, result] : damages) {
        Dwords image = DatasetImage();
        image.at(word) = value;
        EXPECT_EQ(Load(rig, image), result) << "word " << word;
    }
    // Cuts the image down a dword at a time to nothing. Below the seven header dwords the result
    // is 1804; from there up the header is whole but its contents run short, giving 1003.
    for (Dwords image = DatasetImage(); !image.empty();) {
        image.pop_back();
        EXPECT_EQ(Load(rig, image), image.size() < 7 ? 1804u : 1003u);
    }

    Random random{5};
    for (int round = 0; round < 1000; ++round) {
        Dwords image = DatasetImage();
        // Combining two random words with AND flips about a quarter of the bits, and sometimes
        // none, so a successful load is allowed too.
        random.Pick(image) ^= random.Next() & random.Next();
        const DWORD result = Load(rig, image);
        ASSERT_TRUE(result == NO_ERROR || result == 1003 || result == 1804);
    }
}

// Whatever states a file names, building them stays within bounds.
TEST(Dataset, BuildsAnyStateItNames) {
    BuilderRig rig;
    rig.Start(16);
    Random random{6};
    // No records and 300 states of five dwords each. Both offsets are 28, since an empty record
    // list takes no room.
    Dwords image{0x55AA55AA, 0, 0, 28, 0, 28, 300};
    for (int state = 0; state < 300; ++state) {
        for (int word = 0; word < 5; ++word) image.push_back(random.Next());
    }
    const DWORD result = Load(rig, image);
    EXPECT_TRUE(result == NO_ERROR || result == 1003) << result;
}

}  // namespace
