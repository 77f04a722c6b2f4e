/*
 * Carries registry reads and writes to the miniport in requests that start out zero-filled. The
 * DWORD functions hand a partly filled request to ReadDword or WriteDword, which adds the name,
 * makes the call and reduces a failure to 0 or RegStatus::Failed. The block functions take the
 * driver handle directly, pass the data through a buffer inside the request or reply, and answer
 * with a RegResult.
 */
#include "display_config/registry.h"

#include <algorithm>

#include "core/pdev.h"
#include "display_config/display_config.h"
#include "display_config/mp_wrappers.h"

namespace {

// The field is zero-filled. Bytes from 0x80 are sign-extended: names stored that way must be found again.
template <typename Char, std::size_t cField>
void PutName(WCHAR (&awcField)[cField], const Char* pName) {
    if (!pName) return;
    // The loop stops one element short of the field, so the zero already there stays as the
    // terminator: a field of 4 given "abcde" holds "abc".
    for (std::size_t i = 0; i < cField - 1 && pName[i] != 0; ++i) awcField[i] = static_cast<WCHAR>(pName[i]);
}

void PutBlockName(RegBlockRequest& request, const RegBlockName& name) {
    PutName(request.awcName, name.pszValue);
    PutName(request.awcKey, name.pszKey);
    request.kind = name.kind;
    request.scope = name.scope;
}

template <typename Control>
ULONG ReadDword(MpWrapper<Control> call, const PDEV& pdev, const WCHAR* pwszName,
                typename Control::Input request) {
    PutName(request.awcName, pwszName);
    RegDwordReply reply{};
    return call(pdev.pConfig->hDriver, request, reply) ? reply.ulValue : 0;
}

template <typename Control>
RegStatus WriteDword(MpWrapper<Control> call, const PDEV& pdev, const WCHAR* pwszName,
                     typename Control::Input request) {
    PutName(request.awcName, pwszName);
    RegStatus status{};
    if (!call(pdev.pConfig->hDriver, request, status)) return RegStatus::Failed;
    // A number outside the range from Refused to Success is reported as Failed, so an unexpected
    // answer does not reach the caller as a status. The test relies on the order of the
    // enumerators.
    const bool bKnown = status >= RegStatus::Refused && status <= RegStatus::Success;
    return bKnown ? status : RegStatus::Failed;
}

}  // namespace

ULONG RegReadDword(const PDEV& pdev, const WCHAR* pwszName) {
    return ReadDword(MpRegReadDword, pdev, pwszName, {});
}

RegStatus RegWriteDword(const PDEV& pdev, const WCHAR* pwszName, ULONG ulValue) {
    // The empty first member is the name, which WriteDword fills in.
    return WriteDword(MpRegWriteDword, pdev, pwszName, {{}, ulValue});
}

ULONG RegReadHeadDword(const PDEV& pdev, const WCHAR* pwszName, ULONG iHead) {
    return ReadDword(MpRegReadHeadDword, pdev, pwszName, {{}, iHead});
}

RegStatus RegWriteHeadDword(const PDEV& pdev, const WCHAR* pwszName, ULONG iHead, ULONG ulValue) {
    return WriteDword(MpRegWriteHeadDword, pdev, pwszName, {{}, iHead, ulValue});
}

RegResult RegReadBlock(HANDLE hDriver, const RegBlockName& name, ULONG cjWanted, void* pvData) {
    RegBlockRead request{};
    PutBlockName(request.block, name);
    request.cjWanted = std::min(cjWanted, kRegBlockCapacity);

    RegBlockReply reply{};
    if (!MpRegReadBlock(hDriver, request, reply) || reply.status != RegStatus::Success) {
        return RegResult::Failed;
    }
    // The smaller count wins: with 100 bytes stored and 16 wanted, 16 are copied; with 4 stored, 4
    // are copied and the other 12 bytes of pvData keep their old contents. The caller is not told
    // the count.
    std::copy_n(reply.data.aj, std::min(reply.data.cj, request.cjWanted), static_cast<BYTE*>(pvData));
    return RegResult::Done;
}

RegResult RegWriteBlock(HANDLE hDriver, const RegBlockName& name, ULONG cjData, const void* pvData) {
    // Unlike a long name, long data is rejected rather than cut, and before the copy into the
    // request's fixed buffer.
    if (cjData > kRegBlockCapacity) return RegResult::Failed;
    RegBlockWrite request{};
    PutBlockName(request.block, name);
    std::copy_n(static_cast<const BYTE*>(pvData), cjData, request.data.aj);
    request.data.cj = cjData;

    RegStatus status{};
    if (!MpRegWriteBlock(hDriver, request, status)) return RegResult::Failed;
    return status == RegStatus::Success ? RegResult::Done : RegResult::Refused;
}
