/*
 * Builds and parses the messages of the wire format. encodeMessage prefixes a payload with an
 * 8-byte header, and PayloadWriter appends fields to a payload. PayloadReader takes those fields
 * out again with bounds checks, while MessageAssembler buffers stream bytes and cuts complete
 * messages off its front.
 */
#include "linapi/Protocol.h"

#include <cstring>

namespace vorn::wire {

void PayloadWriter::raw(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    m_out.insert(m_out.end(), p, p + size);
}

void PayloadWriter::blob(const void* data, size_t size) {
    // Longer data is cut to 65535 bytes so the length still fits its uint16 prefix.
    const auto length = static_cast<uint16_t>(size > 0xFFFF ? 0xFFFF : size);
    u16(length);
    raw(data, length);
}

bool PayloadReader::raw(void* out, size_t size) {
    if (!m_ok || m_size - m_pos < size) {
        m_ok = false;
        // Zeroing the target gives the fixed-width readers below a zero result after an overrun,
        // since their local is otherwise left unset.
        std::memset(out, 0, size);
        return false;
    }
    std::memcpy(out, m_data + m_pos, size);
    m_pos += size;
    return true;
}

uint8_t PayloadReader::u8() {
    uint8_t v;
    raw(&v, sizeof v);
    return v;
}

uint16_t PayloadReader::u16() {
    uint16_t v;
    raw(&v, sizeof v);
    return v;
}

uint32_t PayloadReader::u32() {
    uint32_t v;
    raw(&v, sizeof v);
    return v;
}

uint64_t PayloadReader::u64() {
    uint64_t v;
    raw(&v, sizeof v);
    return v;
}

std::vector<uint8_t> PayloadReader::blob() {
    const uint16_t length = u16();
    // Checked against the bytes left, so a length of 10 with only 4 remaining marks the reader bad
    // and yields an empty blob.
    if (!m_ok || m_size - m_pos < length) {
        m_ok = false;
        return {};
    }
    std::vector<uint8_t> v(m_data + m_pos, m_data + m_pos + length);
    m_pos += length;
    return v;
}

std::string PayloadReader::text() {
    const auto bytes = blob();
    return std::string(bytes.begin(), bytes.end());
}

std::vector<uint8_t> encodeMessage(uint16_t op, const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> message;
    message.reserve(kHeaderSize + payload.size());
    PayloadWriter w(message);
    w.u32(static_cast<uint32_t>(payload.size()));
    w.u16(kProtocolVersion);
    w.u16(op);
    w.raw(payload.data(), payload.size());
    return message;
}

void MessageAssembler::append(const uint8_t* data, size_t size) {
    // A buffer fully consumed by next() is emptied before new bytes are added.
    if (m_start > 0 && m_start == m_buffer.size()) {
        m_buffer.clear();
        m_start = 0;
    }
    m_buffer.insert(m_buffer.end(), data, data + size);
}

MessageAssembler::Status MessageAssembler::next(Message* out) {
    if (buffered() < kHeaderSize) {
        return Status::NeedMore;
    }
    PayloadReader header(m_buffer.data() + m_start, kHeaderSize);
    const uint32_t length = header.u32();
    const uint16_t version = header.u16();
    const uint16_t op = header.u16();
    const size_t limit = m_acceptSnapshotCopies && op == uint16_t(Op::CopySnapshot)
                             ? kMaxSnapshotCopyPayload
                             : kMaxPayload;
    // A malformed header leaves m_start where it was, so each further call reports the same header
    // again.
    if (version != kProtocolVersion || length > limit) {
        return Status::Malformed;
    }
    // A header announcing 10 bytes needs 18 buffered before the message is cut.
    if (buffered() < kHeaderSize + length) {
        return Status::NeedMore;
    }
    const uint8_t* body = m_buffer.data() + m_start + kHeaderSize;
    out->op = op;
    out->payload.assign(body, body + length);
    m_start += kHeaderSize + length;
    if (m_start == m_buffer.size()) {
        m_buffer.clear();
        m_start = 0;
    } else if (m_start > kMaxPayload) {
        m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<ptrdiff_t>(m_start));
        m_start = 0;
    }
    return Status::Ready;
}

} // namespace vorn::wire
