/*
 * Interprets microcode from bus memory, one word at a time, on the registers, slots and vector
 * files of a VertexProcessor. Each run builds an Execution that holds the place in the program,
 * while registers, slots and the flag belong to the processor and carry over to the next run.
 * Vector operands come from a register or through a slot, and each slot access moves that slot on,
 * so the order of reads and writes is part of the result. A word that cannot be decoded ends in a
 * fault that names it and its address.
 */
#include "sim/chip/vertex_processor.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "sim/fault.h"

namespace sim {
namespace {

// Moving lanes about must not change a bit of them: some hold packed bytes.
using Lanes = float __attribute__((vector_size(16)));
using Bits = std::int32_t __attribute__((vector_size(16)));

// Counts words, not loops: a run that has executed this many without the stop word faults.
constexpr int kStepLimit = 100'000;
constexpr std::uint32_t kWordBytes = 4;

// Registers 1 to this one hold a single value, which SetRegister copies into every lane.
constexpr std::uint32_t kLastScalarRegister = 6;
// The constructor fills this register with ones. Microcode can write neither it nor any register
// above it.
constexpr std::uint32_t kOnesRegister = 30;
constexpr std::uint32_t kLinkRegister = 31;

enum Opcode {
    kRegisterWord = 0x00,
    kSignBranch = 0x01,
    kBranchIfPositive = 0x07,
    kAddImmediate = 0x08,
    kAndImmediate = 0x0C,
    kOrImmediate = 0x0D,
    kLoadUpper = 0x0F,
    kControlWord = 0x10,
    kVectorWord = 0x11,
    kLoadSetupLow = 0x36,
    kLoadSetupHigh = 0x37,
};

enum IntegerFunction {
    kShiftLeft = 0x00,
    kShiftRight = 0x02,
    kJump = 0x08,
    kStop = 0x0A,
    kTrap = 0x0D,
    kIntegerAdd = 0x20,
    kAnd = 0x24,
    kOr = 0x25,
};

enum VectorFunction {
    kAdd = 0x00,
    kSubtract = 0x01,
    kMultiply = 0x02,
    kAbsolute = 0x05,
    kMove = 0x06,
    kNegate = 0x07,
    kExp2 = 0x08,
    kLog2 = 0x09,
    kGetHigh = 0x0A,
    kPutHigh = 0x0B,
    kGetY = 0x0C,
    kPutY = 0x0D,
    kDot4 = 0x10,
    kRaise = 0x16,
    kReciprocal = 0x18,
    kDot3 = 0x19,
    kMaximum = 0x1A,
    kMinimum = 0x1B,
    kSetIfNotLess = 0x1E,
    kSetIfLess = 0x1F,
    kToFloat = 0x20,
    kToInteger = 0x24,
    kCompareEqual = 0x32,
    kCompareLess = 0x3C,
    kCompareNotAtLeast = 0x3D,
    kCompareAtMost = 0x3E,
};

enum Format { kMoveFrom = 0x00, kMoveTo = 0x04, kFlagBranch = 0x08, kArithmetic = 0x10 };
enum Port { kPortT = 1, kPortS = 2, kPortD = 4, kPorts = 7 };
enum SignTest { kIfNegative = 0x00, kIfNotNegative = 0x01, kCallIfNotNegative = 0x11 };
enum File { kInputFile, kOutputFile, kConstantFile };

// The count must stay below 32, or the shift that builds the mask is undefined. BitsOf(0x2C000000,
// 26, 6) gives 0x0B.
constexpr std::uint32_t BitsOf(std::uint32_t word, int first, int count) {
    return word >> first & ((1u << count) - 1);
}

// The fields overlap, so the opcode has to be known before any other field means something.
struct Word {
    std::uint32_t bits;

    std::uint32_t Op() const { return BitsOf(bits, 26, 6); }
    std::uint32_t Rs() const { return BitsOf(bits, 21, 5); }    // or the format
    std::uint32_t Rt() const { return BitsOf(bits, 16, 5); }    // or ft
    std::uint32_t Rd() const { return BitsOf(bits, 11, 5); }    // or fs
    std::uint32_t Shift() const { return BitsOf(bits, 6, 5); }  // or fd
    std::uint32_t Function() const { return BitsOf(bits, 0, 6); }
    std::uint32_t TrapCode() const { return BitsOf(bits, 6, 20); }
    std::uint16_t Unsigned() const { return bits; }
    // The same 16 bits as Unsigned, but 0xFFFF reads as -1, which suits branch offsets and added
    // immediates.
    std::int16_t Signed() const { return bits; }
};

// Word A says where the slot points: component, location, permute bit and file. Word B says how it
// moves: two periods, each with its own step. Steps count lanes, so a step of 4 is one location.
struct SlotWords {
    static constexpr std::uint32_t kAddressMask = 0x7FF;
    static constexpr std::uint32_t kNeverB = 31;

    std::uint32_t a;
    std::uint32_t b;

    int Component() const { return BitsOf(a, 0, 2); }
    std::uint32_t Location() const { return BitsOf(a, 2, 9); }
    bool Permutes() const { return BitsOf(a, 28, 1); }
    std::uint32_t FileNumber() const { return BitsOf(a, 30, 2); }

    // The accesses count from 1, with the current one included. With period A at 1 and period B at
    // 4, accesses 1 to 3 take A's step and the fourth takes B's step instead of it. A period of 0
    // is tested first, so it switches its step off and never divides.
    std::uint32_t StepAfter(std::uint32_t accesses) const {
        const std::uint32_t periodB = BitsOf(b, 11, 5), periodA = BitsOf(b, 27, 5);
        if (periodB && periodB != kNeverB && accesses % periodB == 0) return BitsOf(b, 0, 11);
        return periodA == 1 || (periodA && accesses % periodA == 0) ? BitsOf(b, 16, 11) : 0;
    }

    // The component does not carry into the location, and only the upper constants are one long bank.
    std::uint32_t WordAAfter(std::uint32_t accesses) const {
        const std::uint32_t step = StepAfter(accesses);
        const bool longBank = FileNumber() == kConstantFile && Location() >= VertexProcessor::kLocations / 2;
        // The mask covers the location bits that may change; those above it stay. In a bank of
        // 128, location 255 goes on to 128, while in the upper constants 383 goes on to 384. A
        // large step moves backwards: 2044 lanes are 511 locations, which takes location 5 to 516
        // and, masked, to 4.
        const std::uint32_t moving =
            (longBank ? VertexProcessor::kLocations : VertexProcessor::kBankLocations) - 1;
        const std::uint32_t location = (Location() & ~moving) | ((Location() + step / 4) & moving);
        // Component 3 with a step of 5 becomes component 0 and moves one location, not two: the
        // carry out of the component is dropped.
        return (a & ~kAddressMask) | location * 4 | (a + step) % 4;
    }
};

Lanes Broadcast(float value) {
    return Lanes{value, value, value, value};
}

// Fills the lanes as integers, so that a pattern which is no ordinary float arrives unchanged.
Lanes BroadcastBits(std::int32_t bits) {
    return std::bit_cast<Lanes>(Bits{bits, bits, bits, bits});
}

std::int32_t BitsInLane(Lanes lanes, int lane) {
    return std::bit_cast<Bits>(lanes)[lane];
}

// The component's first bit swaps the lanes of each pair, its second the pairs.
Lanes Permuted(Lanes lanes, int component) {
    // Component 1 gives lanes 1, 0, 3, 2 and component 3 gives 3, 2, 1, 0. Doing it twice restores
    // the order, so reads and writes through a slot can share it.
    const Bits in = std::bit_cast<Bits>(lanes);
    return std::bit_cast<Lanes>(Bits{in[component], in[1 ^ component], in[2 ^ component], in[3 ^ component]});
}

// Lanes 0 to 3 are those of the first, 4 to 7 those of the second.
using Choice = std::array<int, 4>;

Lanes Shuffled(Lanes first, Lanes second, Choice choice) {
    const Bits from[2] = {std::bit_cast<Bits>(first), std::bit_cast<Bits>(second)};
    Bits out{};
    // A choice of 6 is lane 2 of the second operand: 6 / 4 picks the operand and 6 % 4 the lane.
    for (int lane = 0; lane < 4; ++lane) out[lane] = from[choice[lane] / 4][choice[lane] % 4];
    return std::bit_cast<Lanes>(out);
}

// Square roots are most of the library's powers, and far quicker to take as such.
float Raise(double base, double exponent) {
    // Zero, negative and NaN bases go to pow, because sqrt treats some of them differently: it
    // keeps the sign of -0 and gives NaN for minus infinity.
    if (base > 0 && exponent == -0.5) return 1 / std::sqrt(base);
    if (base > 0 && exponent == 0.5) return std::sqrt(base);
    return std::pow(base, exponent);
}

std::int32_t Truncate(float value) {
    using Limits = std::numeric_limits<std::int32_t>;
    // The bound is taken from the minimum because 2^31 is exact as a float, while the maximum,
    // 2^31 - 1, is not. Values within it are cut towards zero, so -2.7 gives -2.
    if (std::abs(value) < -static_cast<float>(Limits::min())) return value;
    // Values out of range stick to the nearer limit. NaN fails both comparisons and gives the
    // minimum.
    return value > 0 ? Limits::max() : Limits::min();
}

}  // namespace

// One run of a program. It keeps the addresses of the current word and of the two after it, since
// a branch takes effect one word late.
class VertexProcessor::Execution {
public:
    Execution(VertexProcessor& processor, std::uint32_t address) : p_{processor}, next_{address} {}

    // A branch changes only target_, the word after the next. A branch at 0x100 to 0x200 thus runs
    // 0x100, 0x104 and then 0x200. The stop word has no such delay: the loop ends right after it.
    [[gnu::flatten]] void Run() {
        std::uint32_t afterNext = next_ + kWordBytes;
        for (int step = 0; !stopped_; ++step) {
            if (step == kStepLimit) Fault("the vertex program does not end; it is at %#x", next_);
            address_ = std::exchange(next_, afterNext);
            target_ = next_ + kWordBytes;
            Execute(Fetch());
            afterNext = target_;
        }
    }

private:
    Word Fetch() {
        // The subtraction is unsigned, so an address below codeAddress_ becomes a huge offset and
        // one comparison checks both ends. The span starts empty, which makes the first fetch ask
        // the bus; later ones ask only when the program leaves the span.
        if (address_ - codeAddress_ >= code_.size()) {
            if (address_ == 0 || address_ % kWordBytes)
                Fault("the vertex engine is sent to address %#x", address_);
            codeAddress_ = address_;
            code_ = p_.bus_.From(address_);
        }
        std::memcpy(&word_, code_.data() + (address_ - codeAddress_), kWordBytes);
        return word_;
    }

    [[noreturn]] void Refuse(const char* what) const {
        Fault("the vertex engine meets %s: word %#x at %#x", what, word_.bits, address_);
    }

    void Execute(Word word) {
        // Vector words must leave first, because their Rs field holds a format and not the number
        // of an integer register.
        if (word.Op() == kVectorWord) return ExecuteVectorWord(word);
        const std::uint32_t rs = p_.integers_[word.Rs()];
        switch (word.Op()) {
            case kRegisterWord: return ExecuteRegisterWord(word, rs, p_.integers_[word.Rt()]);
            case kSignBranch: return ExecuteSignBranch(word, rs);
            case kBranchIfPositive: return BranchIf(static_cast<std::int32_t>(rs) > 0);
            // The immediate is sign-extended and the sum wraps, so 0xFFFF subtracts one. The two
            // logical immediates below are zero-extended instead.
            case kAddImmediate: return SetInteger(word.Rt(), rs + word.Signed());
            case kAndImmediate: return SetInteger(word.Rt(), rs & word.Unsigned());
            case kOrImmediate: return SetInteger(word.Rt(), rs | word.Unsigned());
            case kLoadUpper: return SetInteger(word.Rt(), word.bits << 16);
            case kLoadSetupLow: return LoadSetupHalf(word, 0);
            case kLoadSetupHigh: return LoadSetupHalf(word, 16);
            case kControlWord:
                // A control word of any other format leaves the switch and is refused below.
                if (word.Rs() == kMoveTo) return p_.LoadSetupRegister(word.Rd(), p_.integers_[word.Rt()]);
        }
        Refuse("an unknown word");
    }

    void ExecuteRegisterWord(Word word, std::uint32_t rs, std::uint32_t rt) {
        switch (word.Function()) {
            case kShiftLeft: return SetInteger(word.Rd(), rt << word.Shift());
            case kShiftRight: return SetInteger(word.Rd(), rt >> word.Shift());
            case kIntegerAdd: return SetInteger(word.Rd(), rs + rt);
            case kAnd: return SetInteger(word.Rd(), rs & rt);
            case kOr: return SetInteger(word.Rd(), rs | rt);
            case kJump: target_ = rs; return;
            case kStop: stopped_ = true; return;
            case kTrap: Fault("the vertex engine runs into the trap of piece %u", word.TrapCode());
        }
        Refuse("an unknown integer function");
    }

    void ExecuteSignBranch(Word word, std::int32_t rs) {
        switch (word.Rt()) {
            case kIfNegative: return BranchIf(rs < 0);
            // The link is written whether or not the branch is taken, and it skips the word after
            // the branch, which runs before the target does: a call at 0x100 links 0x108. The test
            // uses rs as read before this write.
            case kCallIfNotNegative: SetInteger(kLinkRegister, address_ + 2 * kWordBytes); [[fallthrough]];
            case kIfNotNegative: return BranchIf(rs >= 0);
        }
        Refuse("an unknown branch");
    }

    void BranchIf(bool condition) {
        // The offset counts words from the one after the branch, so -1 leads back to the branch
        // itself.
        if (condition) target_ = address_ + (1 + word_.Signed()) * kWordBytes;
    }

    // Writes to register 0 are dropped, so microcode can use it as a target for results it does
    // not need.
    void SetInteger(std::uint32_t number, std::uint32_t value) {
        if (number != 0) p_.integers_[number] = value;
    }

    void LoadSetupHalf(Word word, int shift) {
        // Shift 0 keeps the upper half and shift 16 the lower. What is kept is the word as
        // accesses have moved it, not as it was first loaded, and loading either half restarts the
        // slot's count.
        const std::uint32_t kept = p_.slots_[word.Rt() / 2].words[word.Rt() % 2] & (0xFFFF0000 >> shift);
        p_.LoadSetupRegister(word.Rt(), kept | std::uint32_t{word.Unsigned()} << shift);
    }

    void ExecuteVectorWord(Word word) {
        // The low three bits of an arithmetic format say which of t, s and d go through slots, so
        // 0x10 to 0x17 all come here.
        if ((word.Rs() & ~kPorts) == kArithmetic) return Calculate(word);
        switch (word.Rs()) {
            case kMoveFrom: return SetInteger(word.Rt(), BitsInLane(Register(word.Rd()), 0));
            // Replaces lane 0 alone, though SetRegister then spreads it in the registers that hold
            // one value.
            case kMoveTo: return Merge(word.Rd(), BroadcastBits(p_.integers_[word.Rt()]), Choice{4, 1, 2, 3});
            case kFlagBranch:
                // Rt is the flag value to branch on: 0 for clear, 1 for set.
                if (word.Rt() <= 1) return BranchIf(p_.flag_ == word.Rt());
        }
        Refuse("an unknown format");
    }

    void Calculate(Word word) {
        // s is read before t. When both name the same slot, t gets the element after the one that
        // s got, if the slot's step moves it.
        const Lanes s = word.Rs() & kPortS ? ReadSlot(word.Rd()) : Register(word.Rd());
        const Lanes t = word.Rs() & kPortT ? ReadSlot(word.Rt()) : Register(word.Rt());
        const bool toSlot = word.Rs() & kPortD;
        // Lane moves and comparisons exist only with a register as destination. With a slot they
        // fall through to Result, which refuses them.
        if (!toSlot && (MoveLanes(word, s) || Compare(word, s[0], t[0]))) return;
        const Lanes result = Result(word, s, t);
        return toSlot ? WriteSlot(word.Shift(), result) : SetRegister(word.Shift(), result);
    }

    // Lanes 0 to 3 are those of the destination, 4 to 7 those of the source.
    bool MoveLanes(Word word, Lanes s) {
        switch (word.Function()) {
            case kGetHigh: Merge(word.Shift(), s, Choice{6, 7, 2, 3}); return true;
            case kPutHigh: Merge(word.Shift(), s, Choice{0, 1, 4, 5}); return true;
            case kGetY: Merge(word.Shift(), s, Choice{5, 1, 2, 3}); return true;
            case kPutY: Merge(word.Shift(), s, Choice{0, 4, 2, 3}); return true;
            default: return false;
        }
    }

    bool Compare(Word word, float s, float t) {
        switch (word.Function()) {
            case kCompareEqual: p_.flag_ = s == t; return true;
            case kCompareLess: p_.flag_ = s < t; return true;
            // Not the same as less-than: if either side is NaN, this sets the flag and
            // kCompareLess clears it.
            case kCompareNotAtLeast: p_.flag_ = !(s >= t); return true;
            case kCompareAtMost: p_.flag_ = s <= t; return true;
            default: return false;
        }
    }

    Lanes Result(Word word, Lanes s, Lanes t) const {
        switch (word.Function()) {
            case kMove: return s;
            case kAdd: return s + t;
            case kSubtract: return s - t;
            case kMultiply: return s * t;
            case kAbsolute:
                // Clears the sign bit of each lane and leaves the rest as it is.
                return std::bit_cast<Lanes>(std::bit_cast<Bits>(s) & std::numeric_limits<int>::max());
            case kNegate: return -s;
            // Chosen lane by lane. A NaN on either side makes the comparison false and so yields
            // s, here and in the minimum.
            case kMaximum: return t > s ? t : s;
            case kMinimum: return t < s ? t : s;
            case kSetIfNotLess: return s >= t ? Broadcast(1) : Broadcast(0);
            case kSetIfLess: return s < t ? Broadcast(1) : Broadcast(0);
            case kDot3: return Broadcast(s[0] * t[0] + s[1] * t[1] + s[2] * t[2]);
            case kDot4: return Broadcast(s[0] * t[0] + s[1] * t[1] + s[2] * t[2] + s[3] * t[3]);
            case kRaise: return Broadcast(Raise(s[0], t[0]));
            case kReciprocal: return Broadcast(1 / t[0]);
            case kExp2: return Broadcast(std::exp2(double{t[0]}));
            case kLog2: return Broadcast(std::log2(double{s[0]}));
            // Reads lane 0 as an integer and converts its value; kToInteger stores an integer's
            // bits the same way.
            case kToFloat: return Broadcast(BitsInLane(s, 0));
            case kToInteger: return BroadcastBits(Truncate(s[0]));
        }
        Refuse("an unknown vector function");
    }

    Lanes Register(std::uint32_t number) const { return std::bit_cast<Lanes>(p_.vectors_[number]); }

    void SetRegister(std::uint32_t number, Lanes value) {
        if (number >= kOnesRegister) Refuse("a write to a constant register");
        // Register 0 is left out and keeps four separate lanes.
        if (number != 0 && number <= kLastScalarRegister) value = BroadcastBits(BitsInLane(value, 0));
        std::memcpy(&p_.vectors_[number], &value, sizeof value);
    }

    void Merge(std::uint32_t number, Lanes source, Choice choice) {
        SetRegister(number, Shuffled(Register(number), source, choice));
    }

    // Returns the slot as it was, and moves it on.
    SlotWords Access(std::uint32_t number) {
        // The field has five bits and can name 32 slots, twice as many as there are.
        if (number >= p_.slots_.size()) Refuse("a slot that does not exist");
        Slot& slot = p_.slots_[number];
        const SlotWords words{slot.words[0], slot.words[1]};
        // A fresh slot has all ones in word A, which reads as file 3, so a slot that was never
        // loaded is caught here.
        if (words.FileNumber() > kConstantFile) Refuse("a slot that is not set up");
        // Counted before the step is chosen, so the first access is number 1.
        slot.words[0] = words.WordAAfter(++slot.accesses);
        return words;
    }

    Lanes ReadSlot(std::uint32_t number) {
        const SlotWords slot = Access(number);
        const Lanes stored = std::bit_cast<Lanes>(p_.files_[slot.FileNumber()][slot.Location()]);
        const Lanes value = Permuted(stored, slot.Component());
        // Without the permute bit, the lane that the component names fills the whole result.
        return slot.Permutes() ? value : BroadcastBits(BitsInLane(value, 0));
    }

    void WriteSlot(std::uint32_t number, Lanes value) {
        const SlotWords slot = Access(number);
        if (slot.FileNumber() == kConstantFile) Refuse("a write to the constants");
        Vector4& stored = p_.files_[slot.FileNumber()][slot.Location()];
        if (slot.Permutes()) {
            value = Permuted(value, slot.Component());
            std::memcpy(&stored, &value, sizeof value);
        } else {
            // Without the permute bit, only the component's lane is written, from the same lane of
            // the value. The other three keep what they held.
            const std::int32_t bits = BitsInLane(value, slot.Component());
            std::memcpy(&stored[slot.Component()], &bits, sizeof bits);
        }
    }

    VertexProcessor& p_;
    std::span<const std::uint8_t> code_;  // what lies at codeAddress_
    std::uint32_t codeAddress_ = 0;
    Word word_{};
    std::uint32_t address_ = 0;  // of word_
    // Settled before the current word executes, so a branch can no longer change it.
    std::uint32_t next_;
    std::uint32_t target_ = 0;  // of the word after the next
    bool stopped_ = false;
};

VertexProcessor::VertexProcessor(const Bus& bus) : bus_{bus} {
    vectors_[kOnesRegister] = {1, 1, 1, 1};
}

void VertexProcessor::Run(std::uint32_t address) {
    Execution{*this, address}.Run();
}

void VertexProcessor::LoadSetupRegister(std::uint32_t number, std::uint32_t value) {
    Slot& slot = slots_[number / 2];
    slot.words[number % 2] = value;
    // The periods count from the latest load of either word.
    slot.accesses = 0;
}

}  // namespace sim
