#include "core/crtc.h"

#include "core/mp_call.h"
#include "core/pdev.h"
#include "core/timing.h"

namespace {

struct BankAccess {
    ByteReg index;
    ByteReg data;
    CrtcOperation read;
    CrtcOperation write;
};

constexpr BankAccess AccessTo(CrtcBank bank) {
    if (bank == CrtcBank::Standard) {
        return {ByteReg::CrtcIndex, ByteReg::CrtcData, CrtcOperation::Read, CrtcOperation::Write};
    }
    return {ByteReg::CrtcExtIndex, ByteReg::CrtcExtData, CrtcOperation::ReadExtension,
            CrtcOperation::WriteExtension};
}

// Reading the performance counter is slow, so a delay does it seldom.
constexpr ULONG kWritesBetweenReadings = 0x40000;

void SelectCrtcReg(RegisterWindow* pRegisters, CrtcReg reg) {
    WriteReg(pRegisters, AccessTo(reg.bank).index, reg.jIndex);
}

BYTE MpAccessCrtc(PDEV& pdev, CrtcOperation operation, BYTE jIndex, BYTE jValue = 0) {
    BYTE jReply = 0;
    MpCall<ioctl::AccessCrtc>(pdev.hDriver, {operation, jIndex, jValue, {}}, jReply);
    return jReply;
}

}  // namespace

BYTE ReadCrtcReg(PDEV& pdev, CrtcReg reg) {
    if (pdev.identity.bMultiProcessor) return MpAccessCrtc(pdev, AccessTo(reg.bank).read, reg.jIndex);
    return ReadCrtcRegDirect(pdev.pRegisters, reg);
}

void WriteCrtcReg(PDEV& pdev, CrtcReg reg, BYTE jValue) {
    if (pdev.identity.bMultiProcessor) {
        MpAccessCrtc(pdev, AccessTo(reg.bank).write, reg.jIndex, jValue);
        return;
    }
    SelectCrtcReg(pdev.pRegisters, reg);
    WriteReg(pdev.pRegisters, AccessTo(reg.bank).data, jValue);
}

BYTE ReadCrtcRegDirect(RegisterWindow* pRegisters, CrtcReg reg) {
    SelectCrtcReg(pRegisters, reg);
    return ReadReg(pRegisters, AccessTo(reg.bank).data);
}

void DelayOnRegisterBus(RegisterWindow* pRegisters, LONGLONG llTicks) {
    LONGLONG llNow = GetTimeStamp();
    for (const LONGLONG llDeadline = llNow + llTicks; llNow < llDeadline; llNow = GetTimeStamp()) {
        for (ULONG i = 0; i < kWritesBetweenReadings; ++i) SelectCrtcReg(pRegisters, crtc::kSyncControl);
        SpinPause();
    }
}
