// Wire format between libvornapi and vorn-manager: length-prefixed binary
// messages, one request and one answer. Both sides run on the same machine, so
// integers travel in host byte order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::wire {

constexpr uint16_t kProtocolVersion = 1;
constexpr size_t kHeaderSize = 8;     // uint32 payload length, uint16 version, uint16 op
constexpr size_t kMaxPayload = 4096;  // anything larger is malformed
// A snapshot copy's answer is the one message allowed to be larger: the
// largest copy the layout admits (every client on every channel) fits.
constexpr size_t kMaxSnapshotCopyPayload = 256 * 1024;
constexpr size_t kMaxNameLength = 48; // texts are cut to this many bytes

enum class Op : uint16_t {
    GetVersion = 1,
    GetAvailableHardware = 2,
    GetHardwareParam = 3,
    GetClientParam = 4,
    SetClientParam = 5,
    GetStatus = 6,
    GetTargetTime = 7,
    IdentifyHardware = 8,
    ResetHardware = 9,
    RemoveClient = 10,
    ResetClient = 11,
    RegisterClient = 20,
    ConnectClient = 21,
    DisconnectClient = 22,
    InitializeHardware = 23,
    SetClientFilter = 24,
    Write = 25,
    SetSchedule = 26,
    Read = 27,
    CtlPlugDevice = 30,
    CtlUnplugDevice = 31,
    CtlShortBus = 32,
    CtlClearBus = 33,
    // Asks for the shared-memory snapshot; a successful answer carries its
    // descriptor (SCM_RIGHTS).
    OpenSnapshot = 40,
    // Asks for a copy of the whole snapshot in the answer itself, for a
    // library that cannot receive descriptors (a forwarded socket).
    CopySnapshot = 41,
    // The topology change counter, for a caller without the snapshot.
    GetChangeCounter = 50,
    // Asks for a client's shared receive queue; a successful answer carries the
    // ring's and the wake-up's descriptors (SCM_RIGHTS), in that order.
    OpenReceiveQueue = 51,
    // Several frames of one client for one channel in one request.
    WriteFrames = 52,
    // Asks for the wake-up of topology changes; a successful answer carries an
    // eventfd the manager writes whenever the change counter moved.
    OpenChangeEvent = 53,
    // The frame model.
    SetScheduleEx = 60,
    RequestFrame = 61,
    SetResponse = 62,
    RemoveResponse = 63,
    SetChecksumModel = 64,
    // Sent instead of any answer to a connection the manager will not serve
    // (too many connections of that user or process), just before it closes
    // it: u32 result code.
    ConnectionRefused = 90,
};

struct Message {
    uint16_t op = 0;
    std::vector<uint8_t> payload;
};

// Appends integers and blobs to a payload.
class PayloadWriter {
public:
    explicit PayloadWriter(std::vector<uint8_t>& out) : m_out(out) {}
    void u8(uint8_t v) { m_out.push_back(v); }
    void u16(uint16_t v) { raw(&v, sizeof v); }
    void u32(uint32_t v) { raw(&v, sizeof v); }
    void u64(uint64_t v) { raw(&v, sizeof v); }
    // A blob: uint16 length, then the bytes.
    void blob(const void* data, size_t size);
    void text(std::string_view s) { blob(s.data(), s.size()); }
    void raw(const void* data, size_t size);

private:
    std::vector<uint8_t>& m_out;
};

// Reads integers and blobs from a payload; any read past the end marks it bad
// and yields zeros, so a handler checks ok() once at the end.
class PayloadReader {
public:
    PayloadReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    explicit PayloadReader(const std::vector<uint8_t>& v) : PayloadReader(v.data(), v.size()) {}
    uint8_t u8();
    uint16_t u16();
    uint32_t u32();
    uint64_t u64();
    std::vector<uint8_t> blob();
    std::string text();
    bool raw(void* out, size_t size);
    bool ok() const { return m_ok; }
    bool atEnd() const { return m_ok && m_pos == m_size; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
    bool m_ok = true;
};

// Header plus payload, ready to send.
std::vector<uint8_t> encodeMessage(uint16_t op, const std::vector<uint8_t>& payload);

// Collects bytes from a stream and cuts them into messages.
class MessageAssembler {
public:
    enum class Status { NeedMore, Ready, Malformed };

    // acceptSnapshotCopies: a CopySnapshot message may be as long as
    // kMaxSnapshotCopyPayload (the library's side; requests stay small).
    explicit MessageAssembler(bool acceptSnapshotCopies = false)
        : m_acceptSnapshotCopies(acceptSnapshotCopies) {}

    void append(const uint8_t* data, size_t size);
    // Ready: *out holds the next message. Malformed: wrong version or a length
    // over the limit; the stream cannot be resynchronised.
    Status next(Message* out);
    size_t buffered() const { return m_buffer.size() - m_start; }

private:
    std::vector<uint8_t> m_buffer;
    size_t m_start = 0;
    bool m_acceptSnapshotCopies = false;
};

} // namespace vorn::wire
