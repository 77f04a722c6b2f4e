// The emitters through which the shader compiler's code generators append words to the code buffer. Vector
// fields take a register, or a slot when the field's port flag is nonzero; registers and slots are masked to
// five bits. A word that pushes into an output slot first waits, with no-ops, until every slower write of
// another pipe to that slot has landed (the write history). Nothing here reports a failure: a full code
// buffer sets the compiler's failure flag and drops the word.
#pragma once

#include "vertex_engine/compiler_zlmr.h"

// Appends one word as it stands, without a look at the write history.
void EmitWord(CompilerZLMR& compiler, VeWord word);

// Ages the history by one word.
void AdvanceWriteHistory(CompilerZLMR& compiler);
// With a write flag, waits for slower writes of other pipes to dwSlot and records this one; otherwise ages.
void ResolveWriteHazard(CompilerZLMR& compiler, DWORD bWrite, DWORD dwSlot, DWORD dwPipe, DWORD dwLatency);

// fd ← fs op ft.
void EmitVAdd(CompilerZLMR& compiler, DWORD fd, DWORD fs, DWORD ft, DWORD portD, DWORD portS, DWORD portT);
void EmitVSub(CompilerZLMR& compiler, DWORD fd, DWORD fs, DWORD ft, DWORD portD, DWORD portS, DWORD portT);
void EmitVMul(CompilerZLMR& compiler, DWORD fd, DWORD fs, DWORD ft, DWORD portD, DWORD portS, DWORD portT);
void EmitVMax(CompilerZLMR& compiler, DWORD fd, DWORD fs, DWORD ft, DWORD portD, DWORD portS, DWORD portT);
void EmitVMin(CompilerZLMR& compiler, DWORD fd, DWORD fs, DWORD ft, DWORD portD, DWORD portS, DWORD portT);
void EmitVSlt(CompilerZLMR& compiler, DWORD fd, DWORD fs, DWORD ft, DWORD portD, DWORD portS, DWORD portT);
void EmitVSge(CompilerZLMR& compiler, DWORD fd, DWORD fs, DWORD ft, DWORD portD, DWORD portS, DWORD portT);
void EmitVDp4(CompilerZLMR& compiler, DWORD fd, DWORD fs, DWORD ft, DWORD portD, DWORD portS, DWORD portT);
void EmitVPow(CompilerZLMR& compiler, DWORD fd, DWORD fs, DWORD ft, DWORD portD, DWORD portS, DWORD portT);

// fd ← op fs.
void EmitVMov(CompilerZLMR& compiler, DWORD fd, DWORD fs, DWORD portD, DWORD portS);
void EmitVAbs(CompilerZLMR& compiler, DWORD fd, DWORD fs, DWORD portD, DWORD portS);
void EmitVGetHi(CompilerZLMR& compiler, DWORD fd, DWORD fs, DWORD portD, DWORD portS);
void EmitVPutHi(CompilerZLMR& compiler, DWORD fd, DWORD fs, DWORD portD, DWORD portS);
void EmitVGetY(CompilerZLMR& compiler, DWORD fd, DWORD fs, DWORD portD, DWORD portS);
// Resolves the history, and sets the destination's port, only when portD is exactly 1.
void EmitVPutY(CompilerZLMR& compiler, DWORD fd, DWORD fs, DWORD portD, DWORD portS);
void EmitVLog2(CompilerZLMR& compiler, DWORD fd, DWORD fs, DWORD portD, DWORD portS);
void EmitVItoF(CompilerZLMR& compiler, DWORD fd, DWORD fs, DWORD portD, DWORD portS);
void EmitVFtoI(CompilerZLMR& compiler, DWORD fd, DWORD fs, DWORD portD, DWORD portS);
// Neither consults nor ages the history.
void EmitVNeg(CompilerZLMR& compiler, DWORD fd, DWORD fs, DWORD portD, DWORD portS);

// fd ← op source; the source goes into ft.
void EmitVExp2(CompilerZLMR& compiler, DWORD fd, DWORD source, DWORD portD, DWORD portSource);
void EmitVRcp(CompilerZLMR& compiler, DWORD fd, DWORD source, DWORD portD, DWORD portSource);

// The flag from lane x of fs and of ft.
void EmitVCeq(CompilerZLMR& compiler, DWORD fs, DWORD ft, DWORD portS, DWORD portT);
void EmitVClt(CompilerZLMR& compiler, DWORD fs, DWORD ft, DWORD portS, DWORD portT);
void EmitVCnge(CompilerZLMR& compiler, DWORD fs, DWORD ft, DWORD portS, DWORD portT);
void EmitVCle(CompilerZLMR& compiler, DWORD fs, DWORD ft, DWORD portS, DWORD portT);

// Integer words.
void EmitLui(CompilerZLMR& compiler, DWORD rt, DWORD imm16);
void EmitAddi(CompilerZLMR& compiler, DWORD rt, DWORD rs, DWORD imm16);
void EmitAndi(CompilerZLMR& compiler, DWORD rt, DWORD rs, DWORD imm16);
void EmitOri(CompilerZLMR& compiler, DWORD rt, DWORD rs, DWORD imm16);
void EmitSll(CompilerZLMR& compiler, DWORD rd, DWORD rt, DWORD sa);
void EmitSrl(CompilerZLMR& compiler, DWORD rd, DWORD rt, DWORD sa);
void EmitAnd(CompilerZLMR& compiler, DWORD rd, DWORD rs, DWORD rt);
void EmitOr(CompilerZLMR& compiler, DWORD rd, DWORD rs, DWORD rt);
// rd ← rs + rt; note the order.
void EmitIAdd(CompilerZLMR& compiler, DWORD rd, DWORD rt, DWORD rs);
void EmitJr(CompilerZLMR& compiler, DWORD rs);

// Branches take effect after the next word; offsets count in words from that word.
void EmitBgez(CompilerZLMR& compiler, DWORD rs, LONG lOffset);
void EmitBltz(CompilerZLMR& compiler, DWORD rs, LONG lOffset);
void EmitBc1t(CompilerZLMR& compiler, LONG lOffset);
void EmitBc1f(CompilerZLMR& compiler, LONG lOffset);

// Between the files: the bits of integer register rt and lane x of fs; an integer into a control register.
void EmitMtc1(CompilerZLMR& compiler, DWORD rt, DWORD fs);
void EmitMfc1(CompilerZLMR& compiler, DWORD rt, DWORD fs);
void EmitMtc0(CompilerZLMR& compiler, DWORD rt, DWORD rd);

void EmitNop(CompilerZLMR& compiler);

// The three-component dot product in nine words, with four 128-bit temporaries.
void EmitDp3Macro(CompilerZLMR& compiler, DWORD fd, DWORD fs, DWORD ft, DWORD portD, DWORD portS,
                  DWORD portT);
// 2^(-0.5 log2 fs) in eight words, with three 128-bit temporaries.
void EmitRsqMacro(CompilerZLMR& compiler, DWORD fd, DWORD fs, DWORD portD, DWORD portS);
