/*
 * Checks the microcode library and the resident programs as data, then runs a shader through the
 * residents on a simulated processor. SP_IndexLibrary turns a block of records into a table by id,
 * and the small helpers read a record's code, name and trap words, so that a piece's name can be
 * held against its contents. Blocks built by hand show which layouts the index refuses. The last
 * test gives each bank its own inputs and tells from the outputs which banks the shader was called
 * for.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "tests/support/vertex_rig.h"
#include "vertex_engine/pieces.h"

namespace {

using Words = std::vector<ULONG>;
using sim::Vector4;

Words CodeOf(const MicrocodeRecord& record) {
    return {record.pCode, record.pCode + record.wCodeDwords};
}

// The name is a terminated string behind the label, relocation and release regions, one dword per
// entry. Piece pointers are not counted, so this fits only records whose wPieceCount is zero, as
// the library test checks.
std::string_view NameOf(const MicrocodeRecord& record) {
    const ULONG* const regions = reinterpret_cast<const ULONG*>(&record + 1);
    return reinterpret_cast<const char*>(regions + record.wLabelCount + record.wRelocCount +
                                         record.wLiveCount);
}

bool Traps(const MicrocodeRecord& record) {
    return std::ranges::count(CodeOf(record), ve::Trap(record.dwId));
}

TEST(MicrocodeLibrary, HoldsEveryPieceInItsTier) {
    SP_IndexLibrary();
    const RecordTable& table = *SP_IndexLibrary();
    int links = 0, lights = 0, openGl = 0, summed = 0;
    for (ULONG id = 0; id < table.size(); ++id) {
        // These 21 ids have null entries. Id 816 falls inside the light range 246 to 819, which is
        // why 574 ids give 573 lights below.
        const bool absent = id == 816 || (id >= 842 && id <= 844) || (id >= 940 && id <= 955) || id == 1346;
        // This has to be an ASSERT: a wrongly null entry would be dereferenced a few lines further
        // on.
        ASSERT_EQ(table[id] == nullptr, absent) << id;
        if (absent) continue;
        const MicrocodeRecord& piece = *table[id];
        const std::string_view name = NameOf(piece);
        const auto has = [&](const char* part) { return name.find(part) != name.npos; };
        const bool unused =
            name.starts_with("GL_") || has("_GL_") || has("_ADD_") || (has("TEXGEN") && has("PLANE"));
        EXPECT_EQ(Traps(piece), unused) << name;
        EXPECT_LE(piece.wLiveCount, 14) << name;
        EXPECT_EQ(piece.wKind, RecordKind::LibraryPiece) << name;
        EXPECT_EQ(piece.dwLevel + piece.wLabelCount + piece.wRelocCount + piece.wPieceCount, 0u) << name;
        EXPECT_EQ(piece.wFlags, id >= 246 && id <= 819 ? record_flag::kLight : 0) << name;
        links += piece.wLinkWord != kNoWord;
        lights += piece.wFlags == record_flag::kLight;
        openGl += name.starts_with("GL_") && Traps(piece);
        summed += has("_ADD_DIFFSPEC") && Traps(piece);
    }
    EXPECT_EQ(links, 7);
    EXPECT_EQ(lights, 573);
    EXPECT_EQ(openGl, 236);
    EXPECT_EQ(summed, 163);
    EXPECT_TRUE(Traps(*table[925]) && Traps(*table[926]));
    EXPECT_FALSE(Traps(*table[187])) << "Direct3D selects the model set-up too";
    EXPECT_EQ(NameOf(*table[613]), "POINT_DIFFUSE_GENERAL_RANGE_ODD");
    EXPECT_EQ(NameOf(*table[1185]), "XFRM_PS_NO_TNL_W_FOG_LINEAR");
    EXPECT_EQ(SP_FindRecord(table, Piece{5000}), nullptr);
}

TEST(MicrocodeLibrary, KeepsTheTwoPiecesThatFixItsConventions) {
    const MicrocodeRecord& light = *SP_FindRecord(SP_IndexedTable(), Piece::DIRECT_DIFFUSE_EVEN);
    EXPECT_EQ(CodeOf(light), (Words{0x462FCB10, 0x462FDB42, 0x25, 0x462FE382, 0x460CF95A, 0x460D5280,
                                    0x46057382, 0x25, 0x460E5280}));
    // 18 fixed dwords, 4 releases and 5 for the 19-character name with its terminator make 27.
    EXPECT_EQ(light.wHeaderDwords, 27);
    EXPECT_EQ(light.wHeadWords, 3);
    Words releases(light.wLiveCount);
    std::memcpy(releases.data(), light.pLive, 4 * releases.size());
    // Each release packs its first field into the low half: 0x000C0004 is the pair 4, 12.
    EXPECT_EQ(releases, (Words{0x000C0004, 0x000D0005, 0x00050006, 0x000E0008}));

    const MicrocodeRecord& loopEnd = *SP_FindRecord(SP_IndexedTable(), Piece::END_LIGHT_LOOP);
    EXPECT_EQ(CodeOf(loopEnd), (Words{0x1D000334, 0xD81E0533}));
    EXPECT_EQ(loopEnd.wHeaderDwords, 22);
    // Zero is a real link position here; a piece without a link holds kNoWord instead.
    EXPECT_EQ(loopEnd.wLinkWord, 0);
    EXPECT_EQ(SP_FindRecord(SP_IndexedTable(), Piece::DX8_END_FOG_LOOP)->wLinkWord, 2);
}

TEST(MicrocodeLibrary, RefusesADamagedBlock) {
    // Word 9 packs the code length above the header length. With 19 and 1 the record fills its 20
    // dwords exactly.
    const auto record = [](ULONG id, ULONG headerDwords, ULONG codeDwords) {
        Words words(20);
        words[1] = id;
        words[9] = codeDwords << 16 | headerDwords;
        return words;
    };
    const auto indexes = [&](const Words& second, std::size_t dwords = 40) {
        Words block = record(7, 19, 1);
        block.insert(block.end(), second.begin(), second.end());
        block.resize(dwords);
        return SP_IndexLibrary(block) != nullptr;
    };
    // Two records of 20 dwords fill the block of 40. The refusals that follow are a repeated id,
    // an id beyond the table, a record of 21 dwords that overruns the block, a record of no
    // length, and a dword left over at the end.
    EXPECT_TRUE(indexes(record(8, 19, 1)));
    EXPECT_FALSE(indexes(record(7, 19, 1)));
    EXPECT_FALSE(indexes(record(1347, 19, 1)));
    EXPECT_FALSE(indexes(record(8, 19, 2)));
    EXPECT_FALSE(indexes(record(8, 0, 0)));
    EXPECT_FALSE(indexes(record(8, 19, 1), 41));
}

TEST(ResidentPrograms, HaveTheirLengthsAndEntries) {
    const auto entry = [](const MicrocodeRecord& record, USHORT number) {
        const MicrocodeLabel* const found = SP_FindLabel(SP_RecordLabels(record), number);
        return found ? found->wWord : -1;
    };
    EXPECT_EQ(ResidentEntryProgram().wCodeDwords, 23);
    EXPECT_EQ(ResidentServiceProgram().wCodeDwords, 460);
    EXPECT_EQ(ResidentStageProgram().wCodeDwords, 215);
    EXPECT_EQ(ResidentStageProgram().wKind, RecordKind::Resident);
    EXPECT_EQ(entry(ResidentServiceProgram(), 8), 449);
    EXPECT_EQ(entry(ResidentStageProgram(), 17), 89);
    EXPECT_EQ(entry(ResidentStageProgram(), 19), 160);
    EXPECT_EQ(entry(ResidentStageProgram(), 20), -1);
    // An empty label list may come with a null pointer; the search then finds nothing.
    EXPECT_EQ(SP_FindLabel({static_cast<const MicrocodeLabel*>(nullptr), 0}, 0), nullptr);
}

TEST(ResidentPrograms, CallAShaderOnceForEachVertex) {
    for (const bool hasSecond : {false, true}) {
        const Words code = CopyingShader(1, ve::output::kTexture1, hasSecond);
        for (int vertices = 1; vertices <= 3; ++vertices) {
            VertexRig rig;
            for (int bank = 0; bank < 3; ++bank) {
                rig.processor.Input(bank, 0) = {1.f + bank, 0, 0, 0};
                rig.processor.Input(bank, 1) = {5.f + bank, 0, 0, 0};
            }
            rig.RunShader(code, vertices);
            for (int bank = 0; bank < 3; ++bank) {
                const auto output = [&](ULONG location) { return rig.processor.Output(bank, location); };
                // With two vertices, banks 0 and 1 give x as 1 and 2, while bank 2 keeps the zero
                // of its fresh rig.
                EXPECT_EQ(output(ve::output::kPosition)[0], bank < vertices ? 1 + bank : 0);
                if (bank >= vertices) continue;
                // An output that the shader leaves unwritten must still hold its default, here 0,
                // 0, 0, 1.
                EXPECT_EQ(output(ve::output::kTexture1),
                          hasSecond ? rig.processor.Input(bank, 1) : (Vector4{0, 0, 0, 1}));
                EXPECT_EQ(output(ve::output::kDiffuse), (Vector4{1, 1, 1, 1}));
                EXPECT_EQ(output(ve::output::kSpecular), (Vector4{0, 0, 0, 1}));
            }
        }
    }
}

}  // namespace
