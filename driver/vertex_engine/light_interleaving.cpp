#include "vertex_engine/light_interleaving.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "core/align.h"

namespace {

using namespace std::string_view_literals;
using PieceList = std::span<const MicrocodeRecord*>;
using RegisterSet = ULONG;

constexpr ULONG kSyntheticId = 0xFFFFFFFF;
constexpr ULONG kLongestName = 1016;
constexpr ULONG kClearedWordsBehind = 100 / sizeof(VeWord);

constexpr RegisterSet SetOf(ULONG iRegister) {
    return iRegister < ve::kRegisters ? 1u << iRegister : 0;
}

// All lights read f0, f7 to f9 and f24 to f31, and none needs another to wait for that.
constexpr RegisterSet kSharedSources = SetOf(0) | SetOf(7) | SetOf(8) | SetOf(9) | ~(SetOf(24) - 1);

constexpr RegisterSet SP_DecodeOperands(VeWord word) {
    if (word == ve::kLibraryNop) return 0;

    const auto named = [=](ULONG ulField) { return SetOf((word >> ulField) % ve::kRegisters); };
    const bool bFsIsPort = word & ve::port::kS;
    const bool bFtIsPort = !bFsIsPort && (word & ve::port::kT);
    const RegisterSet sources =
        (bFsIsPort ? 0 : named(ve::field::kFs)) | (bFtIsPort ? 0 : named(ve::field::kFt));
    return named(ve::field::kFd) | (sources & ~kSharedSources);
}

bool IsLight(const MicrocodeRecord* pPiece) {
    return pPiece->wFlags & record_flag::kLight;
}

// The first word of a piece that has not been emitted yet.
struct PieceCursor {
    const MicrocodeRecord* pPiece;
    ULONG iWord = 0;

    bool AtEnd() const { return iWord >= pPiece->wCodeDwords; }
    bool InHead() const { return pPiece->wHeadWords != kNoWord && iWord <= pPiece->wHeadWords; }
    VeWord Word() const { return pPiece->pCode[iWord]; }

    RegisterSet BusyRegisters() const {
        RegisterSet busy = 0;
        for (const RegisterRelease release : std::span{pPiece->pLive, pPiece->wLiveCount}) {
            if (release.wWord >= iWord) busy |= SetOf(release.wRegister);
        }
        return busy;
    }
};

// Whether the two words can be one: either is a no-operation word, and the other is free to run now.
bool CanShareWord(const PieceCursor& current, const PieceCursor& next) {
    if (current.InHead() || next.AtEnd() || !IsLight(current.pPiece) || !IsLight(next.pPiece)) return false;
    if (next.Word() == ve::kLibraryNop) return true;
    return current.Word() == ve::kLibraryNop && !(SP_DecodeOperands(next.Word()) & current.BusyRegisters());
}

// The result is the end of the words written.
VeWord* Interleave(PieceList run, VeWord* pOut) {
    PieceCursor current{run.front()};
    for (const MicrocodeRecord* pNext : run.subspan(1)) {
        PieceCursor next{pNext};
        for (; !current.AtEnd(); ++current.iWord) {
            VeWord word = current.Word();
            if (CanShareWord(current, next)) {
                if (word == ve::kLibraryNop) word = next.Word();
                ++next.iWord;
            }
            *pOut++ = word;
        }
        current = next;
    }
    for (; !current.AtEnd(); ++current.iWord) *pOut++ = current.Word();
    return pOut;
}

ULONG CountWords(PieceList pieces) {
    ULONG cWords = 0;
    for (const MicrocodeRecord* pPiece : pieces) cWords += pPiece->wCodeDwords;
    return cWords;
}

std::string_view NameOf(const MicrocodeRecord& piece) {
    const ULONG cRegionDwords = piece.wLabelCount + piece.wRelocCount + piece.wLiveCount;
    const char* const pchName = reinterpret_cast<const char*>(&piece + 1) + cRegionDwords * sizeof(ULONG);
    return {pchName, std::find(pchName, reinterpret_cast<const char*>(piece.pCode), '\0')};
}

// The result is the length of the text.
ULONG JoinNames(PieceList run, char* pchText) {
    ULONG cch = 0;
    const auto append = [&](std::string_view text) {
        const ULONG cchTaken = std::min<ULONG>(text.size(), kLongestName - cch);
        std::copy_n(text.data(), cchTaken, pchText + cch);
        cch += cchTaken;
        return cchTaken == text.size();
    };
    for (const MicrocodeRecord* pPiece : run) {
        if ((cch == 0 || append("\r\n"sv)) && append(NameOf(*pPiece))) continue;
        return std::ranges::copy("..."sv, pchText + cch).out - pchText;
    }
    return cch;
}

void DescribeRun(InterleavedPiece& merged, PieceList run, std::span<VeWord> code) {
    merged = {};
    merged.wKind = RecordKind::LibraryPiece;
    merged.dwId = kSyntheticId;
    merged.wHeaderDwords = kRecordFixedDwords + DwordsFor(JoinNames(run, merged.szName) + 1);
    merged.wCodeDwords = code.size();
    merged.wHeadWords = kNoWord;
    merged.wLinkWord = kNoWord;
    merged.pCode = code.data();
}

// The words that the run gave up are not left behind the shorter code, as far as the code reached.
void ClearBehindCode(Composite& composite, VeWord* pEnd) {
    VeWord* const pOldEnd = composite.pCode + composite.wCodeDwords;
    std::fill(pEnd, std::min(pEnd + kClearedWordsBehind, pOldEnd), 0);
    composite.wCodeDwords = pEnd - composite.pCode;
}

}  // namespace

void SP_InterleaveLights(Composite& composite, InterleavedPiece& merged) {
    const PieceList pieces{composite.pPieces, composite.wPieceCount};
    if (std::ranges::count_if(pieces, IsLight) < 2) return;

    const PieceList before{pieces.begin(), std::ranges::find_if(pieces, IsLight)};
    const PieceList after{std::find_if(pieces.rbegin(), pieces.rend(), IsLight).base(), pieces.end()};
    const PieceList run = pieces.subspan(before.size(), pieces.size() - before.size() - after.size());

    VeWord* const pRun = composite.pCode + CountWords(before);
    VeWord* const pRunEnd = Interleave(run, pRun);
    const ULONG cLaterWords = CountWords(after);
    std::memmove(pRunEnd, pRun + CountWords(run), cLaterWords * sizeof(VeWord));
    ClearBehindCode(composite, pRunEnd + cLaterWords);

    DescribeRun(merged, run, {pRun, pRunEnd});
    run.front() = &merged;
    std::ranges::copy(after, run.data() + 1);
    composite.wPieceCount -= run.size() - 1;
    composite.wFlags |= record_flag::kInterleaved;
}
