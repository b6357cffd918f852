/*
 * Computes the wire arithmetic of a LIN frame as free functions that keep no state: the protected
 * ID with its two parity bits, the checksum, and time budgets in microseconds. All three timing
 * functions go through microsecondsFor, which scales a bit count by a factor in tenths and rounds
 * up.
 */
#include "manager/LinFrame.h"

namespace vorn::lin {
namespace {

constexpr uint64_t kHeaderBits = 34;
constexpr uint64_t kBitsPerByte = 10;

// Gives bits × (tenthsFactor / 10) × 1e6 / bitRate, rounded up, and 0 for a bit rate of 0.
// Example: maxFrameUs(8, 19200) has 34 + 10 × 9 = 124 bits, so 124 × 14 × 100000 = 173600000, and
// 173600000 / 19200 = 9041.67, which gives 9042 µs.
uint64_t microsecondsFor(uint64_t bits, uint16_t bitRate, uint64_t tenthsFactor) {
    if (bitRate == 0) {
        return 0;
    }
    const uint64_t scaled = bits * tenthsFactor * 100'000; // bits * factor/10 * 1e6
    return (scaled + bitRate - 1) / bitRate;
}

} // namespace

uint8_t protectedId(uint8_t id) {
    id &= 0x3F;
    const auto bit = [id](int n) { return (id >> n) & 1; };
    const int p0 = bit(0) ^ bit(1) ^ bit(2) ^ bit(4);
    const int p1 = !(bit(1) ^ bit(3) ^ bit(4) ^ bit(5));
    return static_cast<uint8_t>(id | (p0 << 6) | (p1 << 7));
}

bool parityOk(uint8_t pid) {
    // Masks pid down to six bits and recomputes it, so any parity bit that differs fails the
    // check.
    return protectedId(pid & 0x3F) == pid;
}

bool lengthAllowed(uint8_t id, uint8_t length, bool header) {
    if (header && length == 0) {
        return true;
    }
    if (id == kMasterRequestId || id == kSlaveResponseId) {
        return length == kMaxDataLength;
    }
    return length >= 1 && length <= kMaxDataLength;
}

bool alwaysClassic(uint8_t id) {
    return id == kMasterRequestId || id == kSlaveResponseId;
}

uint8_t checksum(uint8_t pid, const uint8_t* data, size_t length, bool enhanced) {
    unsigned sum = enhanced ? pid : 0;
    for (size_t i = 0; i < length; ++i) {
        sum += data[i];
        // Folds the carry back into the low byte. Example: 0xF0 + 0x20 = 0x110 becomes 0x11.
        if (sum > 0xFF) {
            sum -= 0xFF;
        }
    }
    return static_cast<uint8_t>(~sum);
}

uint64_t nominalFrameBits(uint8_t length) {
    return kHeaderBits + kBitsPerByte * (uint64_t(length) + 1);
}

uint64_t maxFrameUs(uint8_t length, uint16_t bitRate) {
    return microsecondsFor(nominalFrameBits(length), bitRate, 14);
}

uint64_t maxResponseUs(uint8_t length, uint16_t bitRate) {
    // Counts only the data and checksum bytes, without the 34 header bits.
    return microsecondsFor(kBitsPerByte * (uint64_t(length) + 1), bitRate, 14);
}

uint64_t byteUs(uint16_t bitRate) {
    return microsecondsFor(kBitsPerByte, bitRate, 10);
}

bool isSleepCommand(uint8_t id, const uint8_t* data, uint8_t length) {
    return id == kMasterRequestId && length >= 1 && data[0] == 0;
}

} // namespace vorn::lin
