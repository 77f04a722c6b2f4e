// The vertex-data setup slots through which the engine's words reach constants, inputs and outputs. Each
// memory operand of a node gets a slot; a slot whose stepping already lands on the operand is shared, so
// that runs of neighbouring registers take one slot. A group's frame sends the words of the slots that the
// group has set up or changed.
#pragma once

#include "vertex_engine/compiler_zlmr.h"

// The source is the matrix of a matrix product, or one of its later rows.
bool IsMatrixRow(const IntermediateInst& node, ULONG iSource);

// Places every memory operand of the node; sets bSetupFailed when one was left without a slot.
void AssignSlots(CompilerZLMR& compiler, IntermediateInst& node);

// Frees every slot and returns how many there are.
BYTE FreeAllSlots(CompilerZLMR& compiler);

// A new group keeps the slots' words, so that a slot of the same kind may be set up again.
void EndSlotGroup(CompilerZLMR& compiler);

BOOL SetupSlot(CompilerZLMR& compiler, InstOperand& operand, ULONG iSlot);

// Each makes the operand the slot's second access and sets the slot's step; 0 when it cannot be.
BOOL SecondUseInput(CompilerZLMR& compiler, InstOperand& operand, ULONG iSlot);
BOOL SecondUseConstant(CompilerZLMR& compiler, InstOperand& operand, ULONG iSlot);
BOOL SecondUseSameMask(CompilerZLMR& compiler, InstOperand& operand, ULONG iSlot);
BOOL SecondUseOtherMask(CompilerZLMR& compiler, InstOperand& operand, ULONG iSlot);

// Sets up the first slot outside the group that last served the operand's file and family; 0 when none did.
BOOL FindKindSlot(CompilerZLMR& compiler, InstOperand& operand);
// Sets up a slot outside the group for every operand of the node still without one, while any is left.
void FindFreeSlot(CompilerZLMR& compiler, IntermediateInst& node);

// The words that load the slots the group has changed, slot 0 first. False when the frame buffer is full.
bool AppendSlotWords(const CompilerZLMR& compiler, WordBuffer& frame);
