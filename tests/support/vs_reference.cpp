/*
 * Interprets vs.1.0 and vs.1.1 shader tokens in double precision and writes the results into a
 * VsMachine, as a reference for tests. Interpreter::Run() takes tokens one at a time, and for each
 * instruction Execute() reads the sources, computes and then writes under the destination's mask.
 * The two loaders fill the constant and input registers from a vertex declaration, so they are to
 * be called before RunVertexShader(). Errors come back as text, and an empty string means success.
 */
#include "tests/support/vs_reference.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>

namespace {

using Value = std::array<double, 4>;

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr float kLitPowerLimit = 127.9961f;
constexpr DWORD kPartialPrecisionMask = 0xFFFFFF00;  // expp and logp give 15 bits of mantissa
constexpr int kFloatMantissaBits = 23;
constexpr DWORD kFloatMantissaMask = (1u << kFloatMantissaBits) - 1;
constexpr int kFloatExponentBias = 127;
constexpr DWORD kFloatOneBits = 0x3F800000;

constexpr DWORD kVersionMask = 0xFFFF0000;
constexpr DWORD kCommentOpcode = D3DSIO_COMMENT;

std::optional<int> SourceCount(DWORD dwOpcode) {
    switch (dwOpcode) {
        case D3DSIO_NOP: return 0;
        case D3DSIO_MOV:
        case D3DSIO_RCP:
        case D3DSIO_RSQ:
        case D3DSIO_EXP:
        case D3DSIO_LOG:
        case D3DSIO_LIT:
        case D3DSIO_FRC:
        case D3DSIO_EXPP:
        case D3DSIO_LOGP: return 1;
        case D3DSIO_MAD:
        case D3DSIO_LRP: return 3;
        // The opcodes up to M3x2 that are not named above all take two sources. Any other opcode
        // beyond it is unknown.
        default: return dwOpcode <= D3DSIO_M3x2 ? std::optional{2} : std::nullopt;
    }
}

Value Splat(double value) {
    return {value, value, value, value};
}

double Dot(const Value& a, const Value& b, int cComponents) {
    double sum = 0;
    for (int i = 0; i < cComponents; ++i) sum += a[i] * b[i];
    return sum;
}

// The float whose low mantissa bits are cleared, as the partial-precision instructions give it.
double Partial(double value) {
    return std::bit_cast<float>(std::bit_cast<DWORD>(static_cast<float>(value)) & kPartialPrecisionMask);
}

// For 2.5 this gives 4, 0.5, about 5.657 and 1. Since floor rounds down, -1.25 gives 0.25 and
// 0.75, and the fraction is never negative.
Value ExpP(double s) {
    const double n = std::floor(s);
    return {std::exp2(n), s - n, Partial(std::exp2(s)), 1};
}

// The exponent and significand come from the float's bits, as the language defines them, so an infinity or a
// NaN has the exponent 128 and a denormal -127.
Value LogP(double s) {
    const float v = std::fabs(static_cast<float>(s));
    // Zero has no leading one bit, so the bit arithmetic below would give it the exponent -127.
    // For -10 that arithmetic gives exponent 3 and significand 1.25, as 10 is 1.25 * 8, and a
    // logarithm of about 3.32.
    if (v == 0) return {-kInfinity, 1, -kInfinity, 1};
    const DWORD dwBits = std::bit_cast<DWORD>(v);
    const int iExponent = static_cast<int>(dwBits >> kFloatMantissaBits) - kFloatExponentBias;
    const float significand = std::bit_cast<float>((dwBits & kFloatMantissaMask) | kFloatOneBits);
    return {static_cast<double>(iExponent), significand, Partial(std::log2(double{v})), 1};
}

// The input is x, y and, in w, the power. With 0.5, 0.5 and a power of 2 the result is 1, 0.5,
// 0.25, 1. When x is not positive, y is not looked at and both middle components stay 0.
Value Lit(const Value& s) {
    const double power = std::clamp(s[3], -double{kLitPowerLimit}, double{kLitPowerLimit});
    Value result = {1, 0, 0, 1};
    if (s[0] > 0) {
        result[1] = s[0];
        if (s[1] > 0) result[2] = std::pow(s[1], power);
    }
    return result;
}

int FloorToAddress(double value) {
    const double floor = std::floor(value);
    // Written as a negated test so that a NaN fails it too. INT_MIN plus any register number is
    // still negative, so a relative read with it falls outside the constants. An input of -0.5
    // gives -1, not 0.
    if (!(floor >= double{INT_MIN} && floor <= double{INT_MAX})) return INT_MIN;
    return static_cast<int>(floor);
}

class Interpreter {
public:
    explicit Interpreter(VsMachine& machine) : m_{machine} {}

    // Stops at the first error, but what earlier instructions wrote stays in the machine.
    std::string Run(std::span<const DWORD> tokens) {
        tokens_ = tokens;
        const std::optional<DWORD> version = Take();
        if (!version || (*version != D3DVS_VERSION(1, 0) && *version != D3DVS_VERSION(1, 1)))
            return "the first token is no vs.1.0 or vs.1.1 version";
        for (;;) {
            const std::optional<DWORD> token = Take();
            if (!token) return "the tokens end before their end token";
            const DWORD dwOpcode = *token & D3DSI_OPCODE_MASK;
            if (dwOpcode == D3DSIO_END) return {};
            // Tested before the upper half of the token is checked, because in a comment that half
            // holds its length.
            if (dwOpcode == kCommentOpcode) {
                if (!Skip(*token >> D3DSI_COMMENTSIZE_SHIFT)) return "a comment runs past the tokens";
                continue;
            }
            if ((*token & kVersionMask) == kVersionMask || !SourceCount(dwOpcode))
                return "unknown opcode " + std::to_string(dwOpcode);
            if (std::string error = Execute(dwOpcode, *SourceCount(dwOpcode)); !error.empty()) return error;
        }
    }

private:
    std::optional<DWORD> Take() {
        if (iNext_ == tokens_.size()) return {};
        return tokens_[iNext_++];
    }

    bool Skip(size_t cTokens) {
        // iNext_ never passes the end, so the subtraction cannot wrap, and a huge count is refused
        // without an overflow.
        if (cTokens > tokens_.size() - iNext_) return false;
        iNext_ += cTokens;
        return true;
    }

    std::string Execute(DWORD dwOpcode, int cSources) {
        if (cSources == 0) return {};
        // Matrix() lowers this for its own instruction, so each instruction has to start from 4
        // again.
        cRows_ = 4;
        const std::optional<DWORD> dest = Take();
        DWORD adwSources[3] = {};
        for (int i = 0; i < cSources; ++i) {
            const std::optional<DWORD> source = Take();
            if (!dest || !source) return "an instruction runs past the tokens";
            adwSources[i] = *source;
        }

        // Every source is read before anything is written, so an instruction may use its
        // destination as a source, as in mul r0, r0, r1.
        Value s[3] = {};
        for (int i = 0; i < cSources; ++i)
            if (!Read(adwSources[i], 0, s[i])) return error_;
        Value result{};
        if (!Compute(dwOpcode, s, adwSources[1], result)) return error_;
        Write(*dest, result, dwOpcode == D3DSIO_MOV);
        // Write() returns nothing and reports through error_, which is still empty if all went
        // well.
        return error_;
    }

    // Fills r, or returns false with error_ set. The matrix forms need the raw token of the second
    // source as well as its value, since they read further registers from it.
    bool Compute(DWORD dwOpcode, const Value (&s)[3], DWORD dwMatrixToken, Value& r) {
        // Scalar instructions take w after the swizzle. A replicate swizzle such as .x puts the
        // chosen component in all four places, so w holds it.
        const double scalar = s[0][3];
        switch (dwOpcode) {
            case D3DSIO_MOV: r = s[0]; return true;
            case D3DSIO_ADD: return Each(r, [&](int i) { return s[0][i] + s[1][i]; });
            case D3DSIO_SUB: return Each(r, [&](int i) { return s[0][i] - s[1][i]; });
            case D3DSIO_MUL: return Each(r, [&](int i) { return s[0][i] * s[1][i]; });
            case D3DSIO_MAD: return Each(r, [&](int i) { return s[0][i] * s[1][i] + s[2][i]; });
            case D3DSIO_LRP: return Each(r, [&](int i) { return s[0][i] * (s[1][i] - s[2][i]) + s[2][i]; });
            // A comparison with a NaN is false, so min and max both give the second source when
            // either one is a NaN.
            case D3DSIO_MIN: return Each(r, [&](int i) { return s[0][i] < s[1][i] ? s[0][i] : s[1][i]; });
            case D3DSIO_MAX: return Each(r, [&](int i) { return s[0][i] >= s[1][i] ? s[0][i] : s[1][i]; });
            case D3DSIO_SLT: return Each(r, [&](int i) { return s[0][i] < s[1][i] ? 1.0 : 0.0; });
            case D3DSIO_SGE: return Each(r, [&](int i) { return s[0][i] >= s[1][i] ? 1.0 : 0.0; });
            case D3DSIO_FRC: return Each(r, [&](int i) { return s[0][i] - std::floor(s[0][i]); });
            // The explicit test gives plus infinity for a negative zero as well, where the
            // division would give minus infinity.
            case D3DSIO_RCP: r = Splat(scalar == 0 ? kInfinity : 1 / scalar); return true;
            case D3DSIO_RSQ: r = Splat(1 / std::sqrt(std::fabs(scalar))); return true;
            case D3DSIO_EXP: r = Splat(std::exp2(scalar)); return true;
            case D3DSIO_LOG: r = Splat(scalar == 0 ? -kInfinity : std::log2(std::fabs(scalar))); return true;
            case D3DSIO_EXPP: r = ExpP(scalar); return true;
            case D3DSIO_LOGP: r = LogP(scalar); return true;
            case D3DSIO_LIT: r = Lit(s[0]); return true;
            case D3DSIO_DST: r = {1, s[0][1] * s[1][1], s[0][2], s[1][3]}; return true;
            case D3DSIO_DP3: r = Splat(Dot(s[0], s[1], 3)); return true;
            case D3DSIO_DP4: r = Splat(Dot(s[0], s[1], 4)); return true;
            case D3DSIO_M4x4: return Matrix(s[0], dwMatrixToken, 4, 4, r);
            case D3DSIO_M4x3: return Matrix(s[0], dwMatrixToken, 4, 3, r);
            case D3DSIO_M3x4: return Matrix(s[0], dwMatrixToken, 3, 4, r);
            case D3DSIO_M3x3: return Matrix(s[0], dwMatrixToken, 3, 3, r);
            // Only M3x2 gets here, as SourceCount() has already turned away unknown opcodes.
            default: return Matrix(s[0], dwMatrixToken, 3, 2, r);
        }
    }

    template <typename Component>
    static bool Each(Value& result, Component&& component) {
        for (int i = 0; i < 4; ++i) result[i] = component(i);
        return true;
    }

    // Row i is the register i after the second source's; components past the rows are left as they are.
    bool Matrix(const Value& vector, DWORD dwRowToken, int cColumns, int cRows, Value& result) {
        // m4x3 with c4 as its second source takes c4, c5 and c6 into x, y and z. The swizzle and
        // sign in the token apply to each row. w becomes a NaN, but cRows_ keeps Write() from
        // storing it.
        for (int iRow = 0; iRow < 4; ++iRow) {
            Value row{};
            if (iRow < cRows && !Read(dwRowToken, iRow, row)) return false;
            result[iRow] = iRow < cRows ? Dot(vector, row, cColumns) : kNaN;
        }
        cRows_ = cRows;
        return true;
    }

    bool Fail(std::string message) {
        error_ = std::move(message);
        return false;
    }

    bool Read(DWORD dwToken, int iRow, Value& value) {
        const DWORD dwType = dwToken & D3DSP_REGTYPE_MASK;
        // Kept in 64 bits so that adding a0, which may be INT_MIN or INT_MAX, cannot overflow.
        const int64_t iNumber = int64_t{dwToken & D3DSP_REGNUM_MASK} + iRow;
        const bool bRelative = dwToken & D3DVS_ADDRMODE_RELATIVE;
        const VsVector* pRegister = nullptr;
        static constexpr VsVector kOutside{};
        if (bRelative && dwType != D3DSPR_CONST) return Fail("only constants are read relative to a0.x");
        switch (dwType) {
            case D3DSPR_TEMP: pRegister = At(m_.r, iNumber); break;
            case D3DSPR_INPUT: pRegister = At(m_.v, iNumber); break;
            case D3DSPR_CONST:
                pRegister = bRelative ? At(m_.c, iNumber + m_.a0) : At(m_.c, iNumber);
                // A relative read outside the file gives zeros, while a direct one is an error.
                // With a0 at -5, c[a0.x + 2] means register -3 and reads as 0, 0, 0, 0.
                if (bRelative && !pRegister) pRegister = &kOutside;
                break;
            default: return Fail("source register type " + std::to_string(dwType >> D3DSP_REGTYPE_SHIFT));
        }
        if (!pRegister) return Fail("source register " + std::to_string(iNumber) + " is out of range");

        const DWORD dwSwizzle = (dwToken & D3DVS_SWIZZLE_MASK) >> D3DVS_SWIZZLE_SHIFT;
        const double sign = dwToken & D3DSPSM_NEG ? -1 : 1;
        // Two bits for each component, x lowest. The swizzle .yzxw is 0xC9, which picks components
        // 1, 2, 0 and 3 in turn.
        for (int i = 0; i < 4; ++i) value[i] = sign * (*pRegister)[dwSwizzle >> 2 * i & 3];
        return true;
    }

    template <size_t kCount>
    static VsVector* At(std::array<VsVector, kCount>& file, int64_t iNumber) {
        return iNumber >= 0 && iNumber < static_cast<int64_t>(kCount) ? &file[iNumber] : nullptr;
    }

    void Write(DWORD dwToken, const Value& value, bool bMove) {
        DWORD dwMask = (dwToken & D3DSP_WRITEMASK_ALL) >> D3DSP_WRITEMASK_SHIFT;
        // After a matrix of three rows this is & 7, so w is not written even if the token asks for
        // it.
        dwMask &= (1u << cRows_) - 1;
        const DWORD dwType = dwToken & D3DSP_REGTYPE_MASK;
        const int64_t iNumber = dwToken & D3DSP_REGNUM_MASK;
        if (dwToken & D3DVS_ADDRMODE_RELATIVE) {
            Fail("destinations are not addressed relative to a0.x");
            return;
        }
        if (dwType == D3DSPR_ADDR) {
            // The address register takes only a mov to number 0, and only its x. A mask without x
            // is no error and leaves a0 alone.
            if (!bMove || iNumber != 0) Fail("only mov writes a0.x");
            if (bMove && iNumber == 0 && (dwMask & 1)) m_.a0 = FloorToAddress(value[0]);
            return;
        }
        // Fog and point size are single floats, so they are dealt with before the registers of
        // four components and take only x.
        if (dwType == D3DSPR_RASTOUT && (iNumber == D3DSRO_FOG || iNumber == D3DSRO_POINT_SIZE)) {
            if (dwMask & 1) (iNumber == D3DSRO_FOG ? m_.oFog : m_.oPts) = static_cast<float>(value[0]);
            return;
        }
        VsVector* pRegister = nullptr;
        switch (dwType) {
            case D3DSPR_TEMP: pRegister = At(m_.r, iNumber); break;
            case D3DSPR_RASTOUT: pRegister = iNumber == D3DSRO_POSITION ? &m_.oPos : nullptr; break;
            case D3DSPR_ATTROUT: pRegister = At(m_.oD, iNumber); break;
            case D3DSPR_TEXCRDOUT: pRegister = At(m_.oT, iNumber); break;
            default:
                Fail("destination register type " + std::to_string(dwType >> D3DSP_REGTYPE_SHIFT));
                return;
        }
        if (!pRegister) {
            Fail("destination register " + std::to_string(iNumber) + " is out of range");
            return;
        }
        for (int i = 0; i < 4; ++i)
            if (dwMask >> i & 1) (*pRegister)[i] = static_cast<float>(value[i]);
    }

    VsMachine& m_;
    std::span<const DWORD> tokens_;
    size_t iNext_ = 0;
    int cRows_ = 4;  // the components that the instruction computes
    std::string error_;
};

}  // namespace

std::string RunVertexShader(std::span<const DWORD> function, VsMachine& machine) {
    // The interpreter is new for each call, so only the machine carries values from one run to the
    // next.
    return Interpreter{machine}.Run(function);
}

void LoadDeclaredConstants(std::span<const DWORD> declaration, VsMachine& machine) {
    for (size_t i = 0; i < declaration.size(); ++i) {
        const DWORD dwToken = declaration[i];
        switch (dwToken >> D3DVSD_TOKENTYPESHIFT) {
            case D3DVSD_TOKEN_END: return;
            // Steps over the extension's own DWORDs, which would otherwise be taken for tokens.
            case D3DVSD_TOKEN_EXT: i += (dwToken & D3DVSD_EXTCOUNTMASK) >> D3DVSD_EXTCOUNTSHIFT; break;
            case D3DVSD_TOKEN_CONSTMEM: {
                const DWORD cRegisters = (dwToken & D3DVSD_CONSTCOUNTMASK) >> D3DVSD_CONSTCOUNTSHIFT;
                const DWORD iFirst = dwToken & D3DVSD_CONSTADDRESSMASK;
                // Each register takes the four DWORDs after i. If the token is at 3 and loads two
                // registers from c5, then c5 comes from 4 to 7 and c6 from 8 to 11. i ends at 11,
                // and the outer loop moves on to the token at 12.
                for (DWORD j = 0; j < cRegisters && i + 4 < declaration.size(); ++j, i += 4) {
                    // The loop step still runs, so the data of a register past the file is passed
                    // over.
                    if (iFirst + j >= machine.c.size()) continue;
                    for (int k = 0; k < 4; ++k)
                        machine.c[iFirst + j][k] = std::bit_cast<float>(declaration[i + 1 + k]);
                }
                break;
            }
            default: break;
        }
    }
}

namespace {

// Indexed by the D3DVSDT_ codes, from FLOAT1 to SHORT4.
constexpr DWORD kDataTypeBytes[] = {4, 8, 12, 16, 4, 4, 4, 8};

template <typename T>
T ReadAt(std::span<const BYTE> bytes, size_t offset) {
    T value;
    // Copied because an element may start at an offset that is not aligned for T.
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

VsVector ElementValue(DWORD dwType, std::span<const BYTE> bytes) {
    // Components that the element does not supply keep these values, so a FLOAT2 of 1.5 and 2
    // loads as 1.5, 2, 0, 1.
    VsVector value = {0, 0, 0, 1};
    switch (dwType) {
        case D3DVSDT_D3DCOLOR:
            // The colour lies in memory as blue, green, red, alpha, and the register wants red
            // first. The bytes 20 40 80 FF give about 0.50, 0.25, 0.13 and 1.
            return {bytes[2] / 255.0f, bytes[1] / 255.0f, bytes[0] / 255.0f, bytes[3] / 255.0f};
        case D3DVSDT_UBYTE4: return {float(bytes[0]), float(bytes[1]), float(bytes[2]), float(bytes[3])};
        case D3DVSDT_SHORT2:
        case D3DVSDT_SHORT4:
            for (DWORD i = 0; i < kDataTypeBytes[dwType] / 2; ++i) value[i] = ReadAt<int16_t>(bytes, 2 * i);
            return value;
        default:
            // FLOAT1 to FLOAT4 have the codes 0 to 3, so the code is one less than the number of
            // floats.
            for (DWORD i = 0; i <= dwType; ++i) value[i] = ReadAt<float>(bytes, 4 * i);
            return value;
    }
}

}  // namespace

// vertices[n] holds the bytes of one vertex from the stream that the declaration names in place n,
// whatever stream number its token gives.
void LoadDeclaredInputs(std::span<const DWORD> declaration, std::span<const std::span<const BYTE>> vertices,
                        VsMachine& machine) {
    size_t iStream = 0, offset = 0;
    bool bStream = false;
    for (const DWORD dwToken : declaration) {
        const DWORD dwType = dwToken >> D3DVSD_TOKENTYPESHIFT;
        if (dwType == D3DVSD_TOKEN_END) return;
        if (dwType == D3DVSD_TOKEN_STREAM) {
            // Adds 0 at the first stream token and 1 at later ones, so the first stream has index
            // 0.
            iStream += bStream;
            bStream = true;
            offset = 0;
        }
        if (dwType != D3DVSD_TOKEN_STREAMDATA) continue;
        if (dwToken & D3DVSD_DATALOADTYPEMASK) {
            // The skip is counted in DWORDs, so a count of 2 moves the offset by 8 bytes.
            offset += 4 * ((dwToken & D3DVSD_SKIPCOUNTMASK) >> D3DVSD_SKIPCOUNTSHIFT);
            continue;
        }
        const DWORD dwDataType = (dwToken & D3DVSD_DATATYPEMASK) >> D3DVSD_DATATYPESHIFT;
        const DWORD dwRegister = dwToken & D3DVSD_VERTEXREGMASK;
        if (dwDataType >= std::size(kDataTypeBytes)) continue;
        const DWORD cBytes = kDataTypeBytes[dwDataType];
        // An element that does not fit its stream, or names no input register, leaves the machine
        // as it was. The offset still moves on below, so the elements after it are read from their
        // proper places.
        if (iStream < vertices.size() && offset + cBytes <= vertices[iStream].size() &&
            dwRegister < machine.v.size())
            machine.v[dwRegister] = ElementValue(dwDataType, vertices[iStream].subspan(offset, cBytes));
        offset += cBytes;
    }
}
