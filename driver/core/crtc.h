// Access to the indexed registers of the first CRTC, and the waits that go by it.
#pragma once

#include "chip/crtc.h"
#include "chip/registers.h"

struct PDEV;

// Through the miniport, which does the index and the data access together. The writes are true when the
// miniport accepted them.
BYTE MpReadCrtcReg(PDEV& pdev, BYTE jIndex);
bool MpWriteCrtcReg(PDEV& pdev, BYTE jIndex, BYTE jValue);
BYTE MpReadCrtcExtReg(PDEV& pdev, BYTE jIndex);
bool MpWriteCrtcExtReg(PDEV& pdev, BYTE jIndex, BYTE jValue);

// With several processors the miniport's interrupt service could change the index between our two
// accesses, so there the miniport is asked to do both.
BYTE ReadCrtcReg(PDEV& pdev, CrtcReg reg);
void WriteCrtcReg(PDEV& pdev, CrtcReg reg, BYTE jValue);

inline void ReplaceCrtcBits(PDEV& pdev, CrtcReg reg, BYTE jMask, BYTE jBits) {
    WriteCrtcReg(pdev, reg, (ReadCrtcReg(pdev, reg) & ~jMask) | jBits);
}

// Always through the index and data pair.
BYTE ReadCrtcRegDirect(RegisterWindow* pRegisters, CrtcReg reg);

// Lets that many ticks of the performance counter go by, with harmless register writes between readings.
void DelayOnRegisterBus(RegisterWindow* pRegisters, LONGLONG llTicks);
