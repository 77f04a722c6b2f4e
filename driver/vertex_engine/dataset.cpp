// The dataset file: finished stage programs, and states whose programs are to be built ahead of need.
// Nothing in it is trusted.
#include <algorithm>
#include <numeric>

#include "core/pool.h"
#include "platform/file_services.h"
#include "vertex_engine/caches.h"
#include "vertex_engine/instance_record.h"
#include "vertex_engine/options.h"
#include "vertex_engine/pipeline.h"

namespace {

struct DatasetSection {
    ULONG ulOffset;  // in bytes from the start of the file
    // A count of entries, not a size: records differ in length, so only a walk from the start of
    // the section shows where it ends.
    ULONG cEntries;
};

// The file's last dword is the sum of all the others.
struct DatasetHeader {
    static constexpr ULONG kMagic = 0x55AA55AA;

    ULONG ulMagic;
    ULONG aulReserved[2];
    DatasetSection records;
    DatasetSection states;
};

struct DatasetState {
    StateKey key;
    ULONG ulReserved;
};
// BuildStates lays this struct over the bytes of the file, so its size is part of the file's
// format.
ASSERT_SIZE(DatasetState, 20);

constexpr ULONG kMaxHeaderDwords = 216;

// The length is tested first because front() and back() need something to read: seven header
// dwords and the sum make eight the least that passes. The sum wraps modulo 2^32.
bool IsIntact(std::span<const ULONG> image) {
    return image.size_bytes() > sizeof(DatasetHeader) && image.front() == DatasetHeader::kMagic &&
           std::accumulate(image.begin(), image.end() - 1, ULONG{0}) == image.back();
}

// From the section's start to the end; empty when it starts nowhere.
std::span<ULONG> ContentsFrom(std::span<ULONG> contents, const DatasetSection& section) {
    // An offset equal to the length is allowed and gives an empty span, which does for a section
    // of no entries. Offset 28 starts at dword 7, just past the header.
    if (section.ulOffset % sizeof(ULONG) != 0 || section.ulOffset > contents.size_bytes()) return {};
    return contents.subspan(section.ulOffset / sizeof(ULONG));
}

// A piece list would hold addresses.
bool IsStageProgram(const MicrocodeRecord& record) {
    // Each label, relocation and live entry counts as one dword here.
    const ULONG cRegionDwords = record.wLabelCount + record.wRelocCount + record.wLiveCount;
    return record.wKind >= RecordKind::TransformStage && record.wKind <= RecordKind::WholePipeline &&
           record.wLabelCount != 0 && record.wPieceCount == 0 && record.wHeaderDwords <= kMaxHeaderDwords &&
           kRecordFixedDwords + cRegionDwords <= record.wHeaderDwords;
}

// With 40 code dwords, word 39 passes and word 40 does not. A label may also hold kNoWord; a
// relocation may not.
bool RegionsStayInCode(const MicrocodeRecord& record) {
    const auto isInCode = [&](ULONG iWord) { return iWord < record.wCodeDwords; };
    const auto isEntry = [&](MicrocodeLabel entry) {
        return entry.wWord == kNoWord || isInCode(entry.wWord);
    };
    return std::ranges::all_of(SP_RecordLabels(record), isEntry) &&
           std::ranges::all_of(std::span{record.pRelocs, record.wRelocCount}, isInCode);
}

bool StoreRecords(const SoftPipeClient& client, std::span<ULONG> rest, ULONG cRecords) {
    for (; cRecords != 0; --cRecords) {
        // The fixed part has to be there before RecordDwords can read the counts in it.
        if (rest.size() < kRecordFixedDwords) return false;
        auto& record = *reinterpret_cast<MicrocodeRecord*>(rest.data());
        if (RecordDwords(record) > rest.size() || !IsStageProgram(record)) return false;

        // Comes after the test that the regions fit into the header, and before RegionsStayInCode,
        // which reads them.
        LocateRegions(record);
        if (!RegionsStayInCode(record) || !SP_FindOrStoreRecord(client, record, nullptr)) return false;
        rest = rest.subspan(RecordDwords(record));
    }
    return true;
}

// A shader's state cannot be built without the shader.
bool BuildStates(const SoftPipeClient& client, std::span<const ULONG> rest, ULONG cStates) {
    // Divides rather than multiplies: 0x10000000 entries of 20 bytes would wrap in 32 bits and
    // seem to fit.
    if (cStates > rest.size_bytes() / sizeof(DatasetState)) return false;

    bool bAllBuilt = true;
    for (const DatasetState& entry : std::span{reinterpret_cast<const DatasetState*>(rest.data()), cStates}) {
        if (entry.key.transform == TransformKind::EngineShader) continue;
        std::span<const ULONG> program;
        // The program itself is dropped. A failure is remembered, but the states after it are
        // still tried.
        bAllBuilt &= SP_GetPipeline(client, entry.key, program) == NO_ERROR;
    }
    return bAllBuilt;
}

}  // namespace

DWORD SP_LoadDatasetImage(const SoftPipeClient& client, std::span<ULONG> image) {
    if (!IsIntact(image)) return sp_error::kDatasetUnreadable;

    // A copy, so that work on records inside the image cannot change the section table while it is
    // in use.
    const DatasetHeader header = *reinterpret_cast<const DatasetHeader*>(image.data());
    const std::span contents = image.first(image.size() - 1);
    const bool bStored =
        StoreRecords(client, ContentsFrom(contents, header.records), header.records.cEntries);
    // Runs even when a record was refused, and after the records, so that those accepted are
    // already stored.
    const bool bBuilt = BuildStates(client, ContentsFrom(contents, header.states), header.states.cEntries);
    if (!bStored || !bBuilt) return sp_error::kBadDataset;

    client.pInstance->dwStatus |= sp_status::kDatasetLoaded;
    return NO_ERROR;
}

DWORD SP_LoadDataset(const SoftPipeClient& client, const char* pszPath) {
    SoftPipeGlobal& instance = *client.pInstance;
    instance.dwStatus |= sp_status::kLoadingDataset;
    if (!pszPath) {
        SP_ReadTextOption(PipelineOption::Dataset, instance.szDatasetPath);
        pszPath = instance.szDatasetPath;
    }

    const std::optional<ULONG> cjFile = QueryFileSize(pszPath);
    const PoolPtr<BYTE> pjFile{cjFile ? PoolAlloc<BYTE>(*cjFile) : nullptr};
    // A failed size query leaves pjFile null too, so *cjFile is read only when it holds a value.
    if (!pjFile || !ReadWholeFile(pszPath, {pjFile.get(), *cjFile})) {
        return sp_error::kDatasetUnreadable;
    }
    // The division drops odd bytes at the end: 103 bytes give 25 dwords. The buffer is given back
    // on return, so nothing may keep a pointer into it.
    return SP_LoadDatasetImage(client, {reinterpret_cast<ULONG*>(pjFile.get()), *cjFile / sizeof(ULONG)});
}
