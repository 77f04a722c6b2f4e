/*
 * Reads and writes the registers of the CRTC, which are reached in two steps: an index register
 * selects one, then a data register carries its value. AccessTo picks the pair of registers for
 * the bank. On a multiprocessor machine ReadCrtcReg and WriteCrtcReg leave both steps to the
 * miniport, as another processor could otherwise change the index in between; elsewhere they take
 * them directly. The delay at the end uses the index write merely to pass time.
 */
#include "core/crtc.h"

#include "core/mp_call.h"
#include "core/pdev.h"
#include "core/timing.h"

namespace {

struct BankAccess {
    ByteReg index;
    ByteReg data;
    BYTE (*MpRead)(PDEV&, BYTE jIndex);
    bool (*MpWrite)(PDEV&, BYTE jIndex, BYTE jValue);
};

constexpr BankAccess AccessTo(CrtcBank bank) {
    if (bank == CrtcBank::Standard) {
        return {ByteReg::CrtcIndex, ByteReg::CrtcData, MpReadCrtcReg, MpWriteCrtcReg};
    }
    return {ByteReg::CrtcExtIndex, ByteReg::CrtcExtData, MpReadCrtcExtReg, MpWriteCrtcExtReg};
}

// Reading the performance counter is slow, so a delay does it seldom.
constexpr ULONG kWritesBetweenReadings = 0x40000;

void SelectCrtcReg(RegisterWindow* pRegisters, CrtcReg reg) {
    WriteReg(pRegisters, AccessTo(reg.bank).index, reg.jIndex);
}

BYTE MpReadCrtc(PDEV& pdev, CrtcOperation operation, BYTE jIndex) {
    // The caller gets this zero if the call leaves the reply untouched; a failure is not reported
    // in any other way.
    BYTE jReply = 0;
    MpCall<ioctl::AccessCrtc>(pdev.hDriver, {operation, jIndex, 0, {}}, jReply);
    return jReply;
}

bool MpWriteCrtc(PDEV& pdev, CrtcOperation operation, BYTE jIndex, BYTE jValue) {
    // The call wants a place for a reply even for a write. Its content is ignored, and only the
    // success of the call is returned.
    BYTE jReply;
    return MpCall<ioctl::AccessCrtc>(pdev.hDriver, {operation, jIndex, jValue, {}}, jReply);
}

}  // namespace

BYTE MpReadCrtcReg(PDEV& pdev, BYTE jIndex) {
    return MpReadCrtc(pdev, CrtcOperation::Read, jIndex);
}

bool MpWriteCrtcReg(PDEV& pdev, BYTE jIndex, BYTE jValue) {
    return MpWriteCrtc(pdev, CrtcOperation::Write, jIndex, jValue);
}

BYTE MpReadCrtcExtReg(PDEV& pdev, BYTE jIndex) {
    return MpReadCrtc(pdev, CrtcOperation::ReadExtension, jIndex);
}

bool MpWriteCrtcExtReg(PDEV& pdev, BYTE jIndex, BYTE jValue) {
    return MpWriteCrtc(pdev, CrtcOperation::WriteExtension, jIndex, jValue);
}

BYTE ReadCrtcReg(PDEV& pdev, CrtcReg reg) {
    if (pdev.identity.bMultiProcessor) return AccessTo(reg.bank).MpRead(pdev, reg.jIndex);
    return ReadCrtcRegDirect(pdev.pRegisters, reg);
}

void WriteCrtcReg(PDEV& pdev, CrtcReg reg, BYTE jValue) {
    if (pdev.identity.bMultiProcessor) {
        AccessTo(reg.bank).MpWrite(pdev, reg.jIndex, jValue);
        return;
    }
    SelectCrtcReg(pdev.pRegisters, reg);
    WriteReg(pdev.pRegisters, AccessTo(reg.bank).data, jValue);
}

// Takes both steps itself even on a multiprocessor machine, and needs no PDEV, only the register
// window. The index stays selected afterwards.
BYTE ReadCrtcRegDirect(RegisterWindow* pRegisters, CrtcReg reg) {
    SelectCrtcReg(pRegisters, reg);
    return ReadReg(pRegisters, AccessTo(reg.bank).data);
}

// llTicks is in units of GetTimeStamp; zero or less returns after one reading. The clock is read
// once per 0x40000 writes, so the delay can overrun by up to one such batch.
void DelayOnRegisterBus(RegisterWindow* pRegisters, LONGLONG llTicks) {
    LONGLONG llNow = GetTimeStamp();
    for (const LONGLONG llDeadline = llNow + llTicks; llNow < llDeadline; llNow = GetTimeStamp()) {
        // Only the index is written, never the data, so no CRTC setting changes. It is left at
        // kSyncControl, which does not disturb the accessors above, since each selects its own
        // index first.
        for (ULONG i = 0; i < kWritesBetweenReadings; ++i) SelectCrtcReg(pRegisters, crtc::kSyncControl);
        SpinPause();
    }
}
