// The tokens of a DirectX 8 vertex shader: its declaration, which describes the input vertex, and its
// function.
#pragma once

#include "platform/types.h"

// A declaration token's type.
constexpr DWORD D3DVSD_TOKENTYPESHIFT = 29;
// The type sits in the top three bits and has to be read first, as the other bits mean different
// things for different types.
constexpr DWORD D3DVSD_TOKEN_NOP = 0;
constexpr DWORD D3DVSD_TOKEN_STREAM = 1;
constexpr DWORD D3DVSD_TOKEN_STREAMDATA = 2;
constexpr DWORD D3DVSD_TOKEN_TESSELLATOR = 3;
constexpr DWORD D3DVSD_TOKEN_CONSTMEM = 4;
constexpr DWORD D3DVSD_TOKEN_EXT = 5;
constexpr DWORD D3DVSD_TOKEN_END = 7;

constexpr DWORD D3DVSD_DATALOADTYPEMASK = 0x10000000;  // the token skips dwords instead of loading a register
constexpr DWORD D3DVSD_DATATYPEMASK = 0x000F0000;
constexpr DWORD D3DVSD_DATATYPESHIFT = 16;
// Shares bits 16 to 19 with the data type; D3DVSD_DATALOADTYPEMASK decides which is meant. The
// count is at most 15.
constexpr DWORD D3DVSD_SKIPCOUNTMASK = 0x000F0000;
constexpr DWORD D3DVSD_SKIPCOUNTSHIFT = 16;
constexpr DWORD D3DVSD_VERTEXREGMASK = 0x0000001F;
// Four bits from 25 up, so one token loads at most 15 registers. Bit 28 belongs to the count here,
// not to D3DVSD_DATALOADTYPEMASK.
constexpr DWORD D3DVSD_CONSTCOUNTMASK = 0x1E000000;
constexpr DWORD D3DVSD_CONSTCOUNTSHIFT = 25;
constexpr DWORD D3DVSD_CONSTADDRESSMASK = 0x0000007F;
constexpr DWORD D3DVSD_EXTCOUNTMASK = 0x1F000000;
constexpr DWORD D3DVSD_EXTCOUNTSHIFT = 24;

// The float types hold one more component than their value; components that the stream lacks are
// read as 0, 0 and 1 for y, z and w.
constexpr DWORD D3DVSDT_FLOAT1 = 0;
constexpr DWORD D3DVSDT_FLOAT2 = 1;
constexpr DWORD D3DVSDT_FLOAT3 = 2;
constexpr DWORD D3DVSDT_FLOAT4 = 3;
constexpr DWORD D3DVSDT_D3DCOLOR = 4;
constexpr DWORD D3DVSDT_UBYTE4 = 5;
constexpr DWORD D3DVSDT_SHORT2 = 6;
constexpr DWORD D3DVSDT_SHORT4 = 7;

// What the input registers mean to the fixed functions.
constexpr DWORD D3DVSDE_POSITION = 0;
constexpr DWORD D3DVSDE_BLENDWEIGHT = 1;
constexpr DWORD D3DVSDE_BLENDINDICES = 2;
constexpr DWORD D3DVSDE_NORMAL = 3;
constexpr DWORD D3DVSDE_PSIZE = 4;
constexpr DWORD D3DVSDE_DIFFUSE = 5;
constexpr DWORD D3DVSDE_SPECULAR = 6;
constexpr DWORD D3DVSDE_TEXCOORD0 = 7;
constexpr DWORD D3DVSDE_TEXCOORD7 = 14;

constexpr DWORD D3DVSD_STREAM(DWORD iStream) {
    return D3DVSD_TOKEN_STREAM << D3DVSD_TOKENTYPESHIFT | iStream;
}

constexpr DWORD D3DVSD_REG(DWORD iRegister, DWORD dwDataType) {
    // Register 0 as FLOAT3 gives 0x40000000 | 0x00020000 | 0 = 0x40020000. Nothing is masked, so
    // arguments too large spill into other fields.
    return D3DVSD_TOKEN_STREAMDATA << D3DVSD_TOKENTYPESHIFT | dwDataType << D3DVSD_DATATYPESHIFT | iRegister;
}

constexpr DWORD D3DVSD_SKIP(DWORD cDwords) {
    // Skipping two dwords gives 0x50020000, which differs from a FLOAT3 load of register 0 only in
    // bit 28.
    return D3DVSD_TOKEN_STREAMDATA << D3DVSD_TOKENTYPESHIFT | D3DVSD_DATALOADTYPEMASK |
           cDwords << D3DVSD_SKIPCOUNTSHIFT;
}

// Four floats follow for each register.
constexpr DWORD D3DVSD_CONST(DWORD iFirst, DWORD cRegisters) {
    // Two registers from c4 give 0x84000004, and a reader must step over the eight floats behind
    // it.
    return D3DVSD_TOKEN_CONSTMEM << D3DVSD_TOKENTYPESHIFT | cRegisters << D3DVSD_CONSTCOUNTSHIFT | iFirst;
}

constexpr DWORD D3DVSD_END() {
    return 0xFFFFFFFF;
}

// A function's tokens are a version, instructions with their operands (the destination first), and the end.
constexpr DWORD D3DVS_VERSION(DWORD dwMajor, DWORD dwMinor) {
    return 0xFFFE0000 | dwMajor << 8 | dwMinor;
}

constexpr DWORD D3DPS_VERSION(DWORD dwMajor, DWORD dwMinor) {
    return 0xFFFF0000 | dwMajor << 8 | dwMinor;
}

constexpr DWORD D3DSI_OPCODE_MASK = 0x0000FFFF;
// A comment's length in dwords lies above the opcode: 0x0003FFFE means that three dwords must be
// skipped unread.
constexpr DWORD D3DSI_COMMENTSIZE_SHIFT = 16;

constexpr DWORD D3DSIO_NOP = 0;
constexpr DWORD D3DSIO_MOV = 1;
constexpr DWORD D3DSIO_ADD = 2;
constexpr DWORD D3DSIO_SUB = 3;
constexpr DWORD D3DSIO_MAD = 4;
constexpr DWORD D3DSIO_MUL = 5;
constexpr DWORD D3DSIO_RCP = 6;
constexpr DWORD D3DSIO_RSQ = 7;
constexpr DWORD D3DSIO_DP3 = 8;
constexpr DWORD D3DSIO_DP4 = 9;
constexpr DWORD D3DSIO_MIN = 10;
constexpr DWORD D3DSIO_MAX = 11;
constexpr DWORD D3DSIO_SLT = 12;
constexpr DWORD D3DSIO_SGE = 13;
constexpr DWORD D3DSIO_EXP = 14;
constexpr DWORD D3DSIO_LOG = 15;
constexpr DWORD D3DSIO_LIT = 16;
constexpr DWORD D3DSIO_DST = 17;
constexpr DWORD D3DSIO_LRP = 18;
constexpr DWORD D3DSIO_FRC = 19;
// The matrix forms stand for a dot product per row, with the matrix in consecutive registers from
// the second source on: M4x3 is three DP4s, M3x2 two DP3s.
constexpr DWORD D3DSIO_M4x4 = 20;
constexpr DWORD D3DSIO_M4x3 = 21;
constexpr DWORD D3DSIO_M3x4 = 22;
constexpr DWORD D3DSIO_M3x3 = 23;
constexpr DWORD D3DSIO_M3x2 = 24;
// The numbers jump from 24 to 78, so an opcode cannot directly index a dense table.
constexpr DWORD D3DSIO_EXPP = 78;
constexpr DWORD D3DSIO_LOGP = 79;
constexpr DWORD D3DSIO_COMMENT = 0xFFFE;
constexpr DWORD D3DSIO_END = 0xFFFF;

// An operand's token.
constexpr DWORD D3DSP_PARAMETER = 0x80000000;  // set in all of them
constexpr DWORD D3DSP_REGNUM_MASK = 0x00000FFF;
constexpr DWORD D3DSP_REGTYPE_MASK = 0x70000000;
constexpr DWORD D3DSP_REGTYPE_SHIFT = 28;
constexpr DWORD D3DVS_ADDRMODE_RELATIVE = 0x00002000;
constexpr DWORD D3DSP_WRITEMASK_ALL = 0x000F0000;  // x is the lowest bit
constexpr DWORD D3DSP_WRITEMASK_SHIFT = 16;
constexpr DWORD D3DVS_SWIZZLE_MASK = 0x00FF0000;  // two bits for each component, x's the lowest
constexpr DWORD D3DVS_SWIZZLE_SHIFT = 16;
// 0xE4 is 11 10 01 00 in binary, so w, z, y and x each select themselves.
constexpr DWORD D3DVS_NOSWIZZLE = 0x00E40000;
constexpr DWORD D3DSPSM_NEG = 0x01000000;

// Types are kept in their place in the token, so compare them with the masked token without
// shifting it down.
constexpr DWORD D3DSPR_TEMP = 0 << D3DSP_REGTYPE_SHIFT;
constexpr DWORD D3DSPR_INPUT = 1 << D3DSP_REGTYPE_SHIFT;
constexpr DWORD D3DSPR_CONST = 2 << D3DSP_REGTYPE_SHIFT;
constexpr DWORD D3DSPR_ADDR = 3 << D3DSP_REGTYPE_SHIFT;
constexpr DWORD D3DSPR_RASTOUT = 4 << D3DSP_REGTYPE_SHIFT;
constexpr DWORD D3DSPR_ATTROUT = 5 << D3DSP_REGTYPE_SHIFT;
constexpr DWORD D3DSPR_TEXCRDOUT = 6 << D3DSP_REGTYPE_SHIFT;

// The numbers of D3DSPR_RASTOUT.
constexpr DWORD D3DSRO_POSITION = 0;
constexpr DWORD D3DSRO_FOG = 1;
constexpr DWORD D3DSRO_POINT_SIZE = 2;
