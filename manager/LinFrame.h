// The arithmetic of a LIN frame on the wire: protected identifiers, checksums
// and the time a frame may take. Shared by every backend and the node program.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vorn::lin {

constexpr uint8_t kSyncByte = 0x55;
constexpr uint8_t kMaxId = 63;
constexpr uint8_t kMaxDataLength = 8;
// The diagnostic master request frame; data byte 0 = 0 sends the bus to sleep.
constexpr uint8_t kMasterRequestId = 0x3C;
constexpr uint8_t kSlaveResponseId = 0x3D;

// ID with its two parity bits: P0 = ID0^ID1^ID2^ID4, P1 = !(ID1^ID3^ID4^ID5).
uint8_t protectedId(uint8_t id);
// True when the parity bits of pid match its six ID bits.
bool parityOk(uint8_t pid);

// The data lengths a frame may carry: 1 to 8, and always 8 for the
// diagnostic frames. A header may also ask for 0: the answer's length is
// taken as it comes.
bool lengthAllowed(uint8_t id, uint8_t length, bool header);

// The diagnostic frames always use the classic checksum.
bool alwaysClassic(uint8_t id);
// Inverted 8-bit sum with carry over the data, and over the protected ID too
// when enhanced.
uint8_t checksum(uint8_t pid, const uint8_t* data, size_t length, bool enhanced);

// Bits a frame with `length` data bytes takes at nominal speed: break and
// break delimiter, sync and PID (34), then 10 bits per data and checksum byte.
uint64_t nominalFrameBits(uint8_t length);
// Time a frame may take: nominal × 1.4, the budget a LIN node must keep.
uint64_t maxFrameUs(uint8_t length, uint16_t bitRate);
// Time a response (data and checksum) may take after its header.
uint64_t maxResponseUs(uint8_t length, uint16_t bitRate);
// One byte (start, 8 data bits, stop) at the bit rate.
uint64_t byteUs(uint16_t bitRate);

// True for the go-to-sleep command: master request frame with data byte 0 = 0.
bool isSleepCommand(uint8_t id, const uint8_t* data, uint8_t length);

} // namespace vorn::lin
