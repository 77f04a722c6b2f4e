#include "vertex_engine/caches.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "vertex_engine/instance_record.h"

namespace {

constexpr ULONG kStatePayloadDwords = 139;
static_assert(sizeof(CachedState) <= kStatePayloadDwords * sizeof(ULONG));

constexpr ULONG kRecordPayloadDwords = 40;  // and what the regions take
constexpr ULONG kRegionsEnd = 0x2A2D2A00;
constexpr VeWord kRelocatedBits = 0x03FFFFFF;

constexpr ULONG BucketOf(const KeyDwords& key, ULONG ulDivisor, ULONG ulSeed) {
    ULONG ulSum = ulSeed;
    for (const ULONG ul : key) ulSum += ul / ulDivisor;
    return ulSum / 3 % CacheHalf::kBuckets;
}

constexpr ULONG StateBucket(const KeyDwords& key) {
    constexpr ULONG kStateDivisor = 127;
    return BucketOf(key, kStateDivisor, 0);
}

constexpr ULONG RecordBucket(const SubKey& subKey) {
    return BucketOf(DwordsOf(subKey.fields), CacheHalf::kBuckets, static_cast<ULONG>(subKey.kind));
}

CacheNode* FindRecordNode(CacheHalf& records, const SubKey& subKey) {
    return records.Find(RecordBucket(subKey),
                        [&](CacheNode& node) { return SubKeyOf(node.Payload<CachedRecord>()) == subKey; });
}

CacheNode* FindStateNode(CacheHalf& states, const KeyDwords& key) {
    return states.Find(StateBucket(key),
                       [&](CacheNode& node) { return node.Payload<CachedState>().key == key; });
}

template <typename Visit>
void VisitStateAndRecords(SoftPipeGlobal& instance, CacheNode& stateNode, Visit visit) {
    visit(stateNode);
    for (const ULONG iNode : stateNode.Payload<CachedState>().aiRecordNodes) {
        if (iNode != kNoNode) visit(instance.RecordCache.Node(iNode));
    }
}

// The first four characters of the id printed as "%4ld", for whoever reads the cache in a debugger.
ULONG PieceTag(LONG lId) {
    constexpr std::ptrdiff_t kTagChars = sizeof(ULONG);
    std::array<char, 12> achText;  // room for "-2147483648"
    auto pch = achText.end();
    ULONG ulRest = lId < 0 ? 0 - static_cast<ULONG>(lId) : lId;
    do {
        *--pch = '0' + ulRest % 10;
        ulRest /= 10;
    } while (ulRest != 0);
    if (lId < 0) *--pch = '-';
    while (achText.end() - pch < kTagChars) *--pch = ' ';

    std::array<char, kTagChars> achTag;
    std::copy_n(pch, kTagChars, achTag.begin());
    return std::bit_cast<ULONG>(achTag);
}

void CopyRegions(CachedRecord& copy, const MicrocodeRecord& record) {
    ULONG* const pulCopy = reinterpret_cast<ULONG*>(&copy);
    ULONG cDwords = kRecordFixedDwords;
    const auto append = [&](const void* pvRegion, ULONG cEntries) {
        if (cEntries != 0) std::memcpy(pulCopy + cDwords, pvRegion, cEntries * sizeof(ULONG));
        return std::exchange(cDwords, cDwords + cEntries);
    };
    copy.iLabels = append(record.pLabels, record.wLabelCount);
    copy.iRelocs = append(record.pRelocs, record.wRelocCount);
    copy.iLive = append(record.pLive, record.wLiveCount);
    copy.iPieces = append(record.pPieces, record.wPieceCount);
    // A copy that was stored before already carries its tags, and its piece list holds no records.
    if (!(record.wFlags & record_flag::kCacheCopy)) {
        for (const MicrocodeRecord* pPiece : std::span{record.pPieces, record.wPieceCount}) {
            pulCopy[cDwords++] = PieceTag(pPiece->dwId);
        }
    }
    pulCopy[cDwords++] = kRegionsEnd;
    copy.wHeaderDwords = cDwords;
}

bool PlaceRecordCode(ProgramHeap& heap, CachedRecord& copy, const MicrocodeRecord& record) {
    const std::span code{record.pCode, record.wCodeDwords};
    const bool bEnded = !code.empty() && code.back() == ve::kBlockEnd;
    const ULONG cWords = code.size() + !bEnded;
    const CodePlacement placement = SP_PlaceCode(heap, cWords, record.wKind);
    if (!placement) return false;

    std::ranges::copy(code, placement.pCode);
    placement.pCode[cWords - 1] = ve::kBlockEnd;

    const ULONG ulDwordAddress = placement.ulBusAddress / sizeof(VeWord);
    for (const ULONG iWord : std::span{record.pRelocs, record.wRelocCount}) {
        const VeWord word = code[iWord];
        placement.pCode[iWord] = (word & ~kRelocatedBits) | ((word + ulDwordAddress) & kRelocatedBits);
    }

    copy.wCodeDwords = cWords;
    copy.wHeadWords = static_cast<USHORT>(ulDwordAddress);
    copy.wLinkWord = ulDwordAddress >> 16;
    return true;
}

CacheNode* StoreRecord(SoftPipeGlobal& instance, const MicrocodeRecord& record) {
    const ULONG cRegionDwords =
        record.wLabelCount + record.wRelocCount + record.wLiveCount + 2 * record.wPieceCount;
    CacheNode* const pNode = CarveNode(instance.RecordCache, kRecordPayloadDwords + cRegionDwords);
    if (!pNode) return nullptr;

    CachedRecord& copy = pNode->Payload<CachedRecord>();
    static_cast<MicrocodeHeader&>(copy) = record;
    copy.wFlags |= record_flag::kCacheCopy;
    copy.ulReserved = 0;
    CopyRegions(copy, record);
    if (!PlaceRecordCode(instance.heap, copy, record)) return nullptr;

    LinkNode(instance.RecordCache, *pNode, RecordBucket(SubKeyOf(record)));
    return pNode;
}

CacheNode* CreateState(CacheHalf& states, const KeyDwords& key) {
    CacheNode* const pNode = CarveNode(states, kStatePayloadDwords);
    if (!pNode) return nullptr;

    CachedState& state = pNode->Payload<CachedState>() = {};
    state.key = key;
    state.aiRecordNodes.fill(kNoNode);
    LinkNode(states, *pNode, StateBucket(key));
    return pNode;
}

}  // namespace

const CachedRecord* SP_LookupRecord(const SoftPipeClient& client, const SubKey& subKey) {
    CacheNode* const pNode = FindRecordNode(client.pInstance->RecordCache, subKey);
    return pNode ? &pNode->Payload<CachedRecord>() : nullptr;
}

const CachedRecord* SP_FindOrStoreRecord(const SoftPipeClient& client, const MicrocodeRecord& record,
                                         CachedState* pUser) {
    CacheNode* pNode = FindRecordNode(client.pInstance->RecordCache, SubKeyOf(record));
    if (!pNode) pNode = StoreRecord(*client.pInstance, record);
    if (!pNode) return nullptr;

    pNode->CountReference(client.dwSlot);
    if (pUser) {
        const auto pFree = std::ranges::find(pUser->aiRecordNodes, kNoNode);
        if (pFree != pUser->aiRecordNodes.end()) *pFree = pNode->iSelf;
    }
    return &pNode->Payload<CachedRecord>();
}

CachedState* SP_LookupState(const SoftPipeClient& client, const StateKey& key) {
    CacheNode* const pNode = FindStateNode(client.pInstance->StateCache, DwordsOf(key));
    if (!pNode) return nullptr;

    VisitStateAndRecords(*client.pInstance, *pNode,
                         [&](CacheNode& node) { node.CountReference(client.dwSlot); });
    return &pNode->Payload<CachedState>();
}

CachedState* SP_FindOrCreateState(const SoftPipeClient& client, const StateKey& key) {
    CacheHalf& states = client.pInstance->StateCache;
    CacheNode* pNode = FindStateNode(states, DwordsOf(key));
    if (!pNode) pNode = CreateState(states, DwordsOf(key));
    if (!pNode) return nullptr;

    pNode->CountReference(client.dwSlot);
    return &pNode->Payload<CachedState>();
}

void SP_ReleaseSlot(const SoftPipeClient& client) {
    CacheHalf& states = client.pInstance->StateCache;
    for (const ULONG iHead : states.aiBucketHead) {
        for (ULONG iNode = iHead; iNode != kNoNode; iNode = states.Node(iNode).iNext) {
            if (states.Node(iNode).acReferences[client.dwSlot] == 0) continue;
            VisitStateAndRecords(*client.pInstance, states.Node(iNode),
                                 [&](CacheNode& node) { node.acReferences[client.dwSlot] = 0; });
        }
    }
}
