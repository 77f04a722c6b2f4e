// The pipeline builder's options, its instance and its clients.
#include <string_view>

#include "tests/vertex_engine/builder_rig.h"
#include "vertex_engine/pieces.h"

namespace {

// Only AGP exists at first. The check must leave its 0 alone, although the default is 1, and
// supply the other values except Cntr.
TEST(PipelineOptions, MissingValuesArePutBackAndAStatusOfAllOnesResetsAll) {
    BuilderRig rig;
    rig.Set(u"AGP", 0);
    EXPECT_FALSE(SP_QueryAGP());
    EXPECT_TRUE(SP_CheckOptions());
    // sizeof counts the terminating zero, so the block must hold nine bytes.
    EXPECT_EQ(std::string(rig.Value(u"").begin(), rig.Value(u"").end()),
              std::string("SoftPipe", sizeof "SoftPipe"));
    EXPECT_EQ(rig.Get(u"Status"), 0u);
    EXPECT_EQ(rig.Get(u"AGP"), 0u);
    EXPECT_FALSE(rig.Has(u"Cntr"));

    // Now existing values are overwritten too: AGP goes from 0 back to 1, and Cntr appears as 0.
    rig.Set(u"Status", 0xFFFFFFFF);
    EXPECT_TRUE(SP_CheckOptions());
    EXPECT_EQ((Dwords{rig.Get(u"Status"), rig.Get(u"Optimizer"), rig.Get(u"AGP"), rig.Get(u"PostMortem"),
                      rig.Get(u"Verbose"), rig.Get(u"Cntr")}),
              (Dwords{0, 1, 1, 0, 0, 0}));
    EXPECT_STREQ(reinterpret_cast<char*>(rig.Value(u"Dataset").data()), "\\SystemRoot\\System32\\Q770.zds");
}

// The second argument asks to spare the value, which only the instance count heeds: its 3 survives
// with true and becomes 0 with false.
TEST(PipelineOptions, DefaultsAreWrittenWholeAndOnlyTheInstanceCountCanBeSpared) {
    BuilderRig rig;
    rig.Set(u"Cntr", 3);
    EXPECT_TRUE(SP_WriteDefaultOption(PipelineOption::InstanceCount, true));
    EXPECT_EQ(rig.Get(u"Cntr"), 3u);
    EXPECT_TRUE(SP_WriteDefaultOption(PipelineOption::InstanceCount, false));
    EXPECT_EQ(rig.Get(u"Cntr"), 0u);

    EXPECT_TRUE(SP_WriteDefaultOption(PipelineOption::Agp, true));
    EXPECT_EQ(rig.Value(u"AGP").size(), 4u);
    EXPECT_EQ(rig.Get(u"AGP"), 1u);
    EXPECT_TRUE(SP_WriteDefaultOption(PipelineOption::Dataset, true));
    const std::string_view dataset = "\\SystemRoot\\System32\\Q770.zds";
    // The view's size leaves out the terminating zero, which the extra 1 brings back into the
    // comparison.
    EXPECT_EQ(std::string(rig.Value(u"Dataset").begin(), rig.Value(u"Dataset").end()),
              std::string(dataset.data(), dataset.size() + 1));

    // A write now fails, which tells a default that is written from one that is spared.
    rig.miniport.Registry().readOnly = true;
    EXPECT_FALSE(SP_WriteDefaultOption(PipelineOption::Optimizer, false));
    EXPECT_TRUE(SP_WriteDefaultOption(PipelineOption::InstanceCount, true)) << "nothing to write";
}

TEST(PipelineInstance, IsNotCreatedWithoutMemoryOptionsOrSoundResidentPrograms) {
    BuilderRig rig;
    // One byte less than the 0x10000 that the later calls pass, so that size alone causes this
    // error.
    EXPECT_EQ(rig.Create(0xFFFF), 122u);

    rig.miniport.Registry().readOnly = true;
    EXPECT_EQ(rig.Create(0x10000), 0x80040154u);
    rig.miniport.Registry().readOnly = false;

    // This record outlives the test, so its kind must be put back, or later tests could create no
    // instance. The expectation between does not return early when it fails, so the restoring line
    // is always reached.
    ResidentServiceProgram().wKind = RecordKind::LibraryPiece;
    EXPECT_EQ(rig.Create(0x10000), 1154u);
    ResidentServiceProgram().wKind = RecordKind::Resident;

    // The failed attempts must leave nothing behind: no instance to open, no pool block, and
    // nothing to attach to.
    EXPECT_EQ(SP_OpenGlobal(), nullptr);
    EXPECT_EQ(rig.engine.LivePoolBlocks(), 0);
    EXPECT_EQ(SP_AttachClient(rig.client, rig.startup), 0x80040007u);
}

TEST(PipelineInstance, PlacesTheResidentProgramsAndTellsItsFirstClientWhere) {
    BuilderRig rig;
    rig.Start();
    Dwords expected{0x0002008F, 0, kProgramBus, 0x0009008F, 32};
    // The programs start 96 bytes, or 24 words, into the memory. The entry at word 13, for
    // example, has the address kProgramBus + 96 + 52 = kProgramBus + 148.
    for (const ULONG word : {0, 13, 36, 114, 197, 318, 431, 449})
        expected.push_back(kProgramBus + 96 + 4 * word);
    expected.insert(expected.end(), {0x0002008F, 1, 0});
    EXPECT_EQ(Dwords(rig.startup.begin(), rig.startup.end()), expected);
    EXPECT_EQ(rig.Get(u"Cntr"), 1u);

    // Word 23 is the last before the resident code. That code takes 464 words, so its last is at
    // 24 + 463 and the trampoline follows directly.
    EXPECT_EQ(rig.memory[23], 0xFF2D2A2Du);
    EXPECT_EQ(rig.memory[24 + 463], 0x25u);
    const ULONG* const trampoline = &rig.memory[24 + 464];
    EXPECT_EQ(Dwords(trampoline + 1007, trampoline + 1010), (Dwords{0x25, 0x04010007, 0x25}));
    EXPECT_EQ(Dwords(trampoline + 1016, trampoline + 1019), (Dwords{0xA, 0x25, 0xFF2D2A2D}));
    EXPECT_EQ(trampoline[1024 + 215], 0xFF2D2A2Du);

    EXPECT_EQ(SP_DetachClient(rig.client, rig.shutdown), NO_ERROR);
    EXPECT_EQ(rig.Get(u"Cntr"), 0u);
    // A count of 1 set by hand poses as an instance elsewhere. The startup words then shrink from
    // the 16 expected above to 13.
    rig.Set(u"Cntr", 1);
    EXPECT_EQ(SP_AttachClient(rig.client, rig.startup), NO_ERROR);
    EXPECT_EQ(rig.startup.size(), 13u) << "another instance has started the engine";
}

// The maker of the instance asks it, after each detach, whether it may give the program memory back.
TEST(PipelineInstance, TellsWhetherClientsRemainAndStaysUntilItIsFreed) {
    BuilderRig rig;
    EXPECT_EQ(SP_DestroyGlobal(nullptr), NO_ERROR) << "no instance, so nothing is in use";
    rig.Start();
    SoftPipeClient second{};
    ASSERT_EQ(SP_AttachClient(second, rig.startup), NO_ERROR);
    SoftPipeGlobal* const instance = &rig.Instance();
    EXPECT_EQ(SP_DestroyGlobal(nullptr), kClientsRemain) << "asked by a context that made no instance";

    // Being refused still has an effect: the instance is marked inactive while both clients stay
    // attached and can detach normally.
    EXPECT_EQ(SP_DestroyGlobal(instance), kClientsRemain);
    EXPECT_FALSE(instance->bActive);
    rig.shutdown = rig.startup;
    EXPECT_EQ(SP_DetachClient(second, rig.shutdown), NO_ERROR);
    EXPECT_TRUE(rig.shutdown.empty());
    EXPECT_EQ(SP_DestroyGlobal(instance), kClientsRemain);

    // The instance's own slot is no client.
    EXPECT_EQ(SP_DetachClient(rig.client, rig.shutdown), NO_ERROR);
    EXPECT_EQ(SP_DestroyGlobal(instance), NO_ERROR);
    // Success only reports that no client is left. The instance can still be opened afterwards,
    // because freeing it is up to the caller.
    const SoftPipeClient* const self = SP_OpenGlobal();
    EXPECT_EQ(self ? self->pInstance : nullptr, instance);
}

TEST(PipelineClients, GetTheBuiltInLibraryWhateverWasIndexedLast) {
    BuilderRig rig;
    ASSERT_EQ(rig.Create(0x10000), NO_ERROR);
    const auto hasLibrary = [](const RecordTable& table) {
        return SP_FindRecord(table, Piece::END_LIGHT_LOOP) != nullptr;
    };
    // Indexing an empty library leaves an index without the built-in pieces, the state from which
    // opening and attaching must each recover.
    ASSERT_FALSE(hasLibrary(*SP_IndexLibrary(std::span<ULONG>{})));

    const SoftPipeClient* const pSelf = SP_OpenGlobal();
    ASSERT_NE(pSelf, nullptr);
    EXPECT_TRUE(hasLibrary(*pSelf->pRecordTable));
    SP_CloseGlobal(pSelf);

    // Empties the index again, since the open above has restored it and the attach would otherwise
    // prove nothing.
    SP_IndexLibrary(std::span<ULONG>{});
    ASSERT_EQ(SP_AttachClient(rig.client, rig.startup), NO_ERROR);
    EXPECT_TRUE(hasLibrary(*rig.client.pRecordTable));
}

TEST(PipelineClients, ShareFifteenSlotsWhichAFailedAttachDoesNotUseUp) {
    BuilderRig rig;
    ASSERT_EQ(rig.Create(0x10000), NO_ERROR);
    std::array<SoftPipeClient, 16> clients;
    // Makes the attach fail on its registry write. If it kept its slot, the loop below would run
    // out before its fifteenth client.
    rig.miniport.Registry().readOnly = true;
    EXPECT_EQ(SP_AttachClient(clients[0], rig.startup), 0x80040154u);
    rig.miniport.Registry().readOnly = false;

    for (ULONG i = 0; i < 15; ++i) {
        EXPECT_EQ(SP_AttachClient(clients[i], rig.startup), NO_ERROR);
        // Clients get slots 1 to 15 in order, and only the first is handed startup words.
        EXPECT_EQ(clients[i].dwSlot, i + 1);
        EXPECT_EQ(rig.startup.empty(), i != 0);
    }
    EXPECT_EQ(SP_AttachClient(clients[15], rig.startup), 1158u);
    EXPECT_EQ(SP_DetachClient(clients[15], rig.shutdown), 6u);
    // The instance's own entry is refused with an error of its own, unlike the client that never
    // got a slot.
    EXPECT_EQ(SP_DetachClient(*SP_OpenGlobal(), rig.shutdown), 1u);

    EXPECT_EQ(SP_DetachClient(clients[4], rig.shutdown), NO_ERROR);
    EXPECT_EQ(SP_DetachClient(clients[4], rig.shutdown), 1394u);
    // With the other fourteen slots taken, the one just freed is the only one to be had, so the
    // client gets slot 5 again.
    EXPECT_EQ(SP_AttachClient(clients[4], rig.startup), NO_ERROR);
    EXPECT_EQ(clients[4].dwSlot, 5u);

    // Leaves clients[14] as the last one, whose detach then finds the registry values gone.
    for (ULONG i = 0; i < 14; ++i) EXPECT_EQ(SP_DetachClient(clients[i], rig.shutdown), NO_ERROR);
    rig.miniport.Registry().blocks.clear();
    EXPECT_EQ(SP_DetachClient(clients[14], rig.shutdown), 1012u);
    // The detach that reported an error has still removed the client, so a repeat gives a
    // different result. It also differs from the 1394 above, where other clients were still
    // attached.
    EXPECT_EQ(SP_DetachClient(clients[14], rig.shutdown), 1168u);
}

}  // namespace
