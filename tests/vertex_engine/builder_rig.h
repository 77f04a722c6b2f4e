// Fixtures for the pipeline builder: an instance in plain memory with one client, a library whose pieces
// have any length a test wants, and state keys.
#pragma once

#include <deque>
#include <vector>

#include "tests/support/packets.h"
#include "tests/support/random.h"
#include "tests/support/rig.h"
#include "vertex_engine/global_instance.h"
#include "vertex_engine/instance_record.h"
#include "vertex_engine/pipeline.h"

constexpr ULONG kProgramBus = 0xD0100000;

// Every piece is one word that holds its id, until it is given other code.
class PaddedLibrary {
public:
    PaddedLibrary();

    MicrocodeRecord& Define(ULONG id, const Dwords& code, const std::vector<RegisterRelease>& releases = {});
    void Pad(ULONG id, int words) { Define(id, Dwords(words, id)); }

    RecordTable table;

private:
    std::deque<Dwords> records_;
};

class BuilderRig : public Rig {
public:
    BuilderRig();

    // Creates the instance and attaches `client`.
    void Start(ULONG pages = 128);
    DWORD Create(ULONG bytes);

    std::vector<BYTE>& Value(const char16_t* name);
    bool Has(const char16_t* name);
    void Set(const char16_t* name, ULONG value);
    ULONG Get(const char16_t* name);

    SoftPipeGlobal& Instance() { return *client.pInstance; }
    const ULONG* CodeAt(ULONG busAddress) { return &memory.at((busAddress - kProgramBus) / sizeof(ULONG)); }

    // Fails the test unless the request succeeds.
    Dwords Request(const StateKey& key);
    DWORD ResultOf(const StateKey& key);

    Dwords memory;
    SoftPipeClient client{};
    std::span<const ULONG> startup;
    std::span<const ULONG> shutdown;
};

// Smoothly shaded and textured, and otherwise as plain as can be.
StateKey KeyFor(TransformKind transform, PrimitiveMode mode = PrimitiveMode::Triangles);

// One that Direct3D could ask for.
StateKey RandomKey(Random& random);

// The address that a request's words give the engine for a label from 9 to 19, or for a stage's register.
ULONG EntryIn(const Dwords& words, int label);
ULONG StageIn(const Dwords& words, ULONG engineRegister);
