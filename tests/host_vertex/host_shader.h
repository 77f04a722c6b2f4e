// A vertex shader compiled for the host and run for real: tokens made by hand, the parsers and the compiler
// as the driver drives them, and the code copied into pool memory as its creation copies it.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "vertex_engine/shader_record.h"

namespace host_shader {

// A register as an operand: its swizzle counts when it is a source, its mask when it is the destination.
struct Operand {
    DWORD dwBase;
    DWORD dwSwizzle = 0xE4;
    DWORD dwMask = 0xF;

    DWORD Source() const { return dwBase | dwSwizzle << D3DVS_SWIZZLE_SHIFT; }
    DWORD Dest() const { return dwBase | dwMask << D3DSP_WRITEMASK_SHIFT; }

    Operand operator-() const { return {dwBase ^ D3DSPSM_NEG, dwSwizzle, dwMask}; }
    Operand Relative() const { return {dwBase | D3DVS_ADDRMODE_RELATIVE, dwSwizzle, dwMask}; }
    // Letters of xyzw; the last one is repeated.
    Operand operator()(std::string_view swizzle) const;
    Operand Mask(std::string_view components) const;
};

inline Operand Register(DWORD dwType, DWORD n) {
    return {D3DSP_PARAMETER | dwType | n};
}
inline Operand r(DWORD n) {
    return Register(D3DSPR_TEMP, n);
}
inline Operand v(DWORD n) {
    return Register(D3DSPR_INPUT, n);
}
inline Operand c(DWORD n) {
    return Register(D3DSPR_CONST, n);
}
inline Operand oT(DWORD n) {
    return Register(D3DSPR_TEXCRDOUT, n);
}
inline Operand oD(DWORD n) {
    return Register(D3DSPR_ATTROUT, n);
}
inline const Operand a0 = Register(D3DSPR_ADDR, 0);
inline const Operand oPos = Register(D3DSPR_RASTOUT, D3DSRO_POSITION);
inline const Operand oFog = Register(D3DSPR_RASTOUT, D3DSRO_FOG);
inline const Operand oPts = Register(D3DSPR_RASTOUT, D3DSRO_POINT_SIZE);

using Tokens = std::vector<DWORD>;

// One instruction: the destination, then the sources.
Tokens Op(DWORD dwOpcode, Operand dest, std::initializer_list<Operand> sources = {});

// The version token, the instructions and the end token.
Tokens Function(std::initializer_list<Tokens> instructions);
Tokens Function(std::span<const Tokens> instructions);

// Stream 0 with elements of the given types into v0, v1, ...
Tokens Declaration(std::initializer_list<DWORD> types);

constexpr ULONG kLargestVertex = 44;  // dwords

class HostShader {
public:
    HostShader(const Tokens& declaration, const Tokens& function);
    ~HostShader();
    HostShader(const HostShader&) = delete;
    HostShader& operator=(const HostShader&) = delete;

    bool Parsed() const { return bParsed_; }
    bool Compiled() const { return pCode_ != nullptr; }
    std::span<const BYTE> Code() const { return {pCode_, record_->dwCodeSize}; }
    VertexShaderRecord& Record() { return *record_; }
    ShaderRegisterArea& Area() { return *record_->pRegisterArea; }

    // Runs the code on `cVertices` vertices, and checks that it leaves the x87 unit as it found it.
    void Run(const void* pvInput, void* pvOutput, ULONG cVertices);

    // One input vertex of 4 floats and one output vertex, whatever the declaration.
    std::array<float, kLargestVertex> RunOnce(const Vector4& input = {});

private:
    std::unique_ptr<VertexShaderRecord> record_ = std::make_unique<VertexShaderRecord>();
    bool bParsed_ = false;
    BYTE* pCode_ = nullptr;
};

// Equal bit for bit when `ulps` is 0, else as near as that many steps of a float.
testing::AssertionResult FloatNear(float actual, double expected, int ulps);

}  // namespace host_shader
