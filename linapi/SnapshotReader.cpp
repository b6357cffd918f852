/*
 * Answers the read-only API calls from the manager's snapshot. The snapshot is either a sealed
 * read-only mapping (attach) or a private rebuild of a copy sent over the socket (fromCopy). Both
 * paths validate the geometry before any record is read. Each query then copies the record it
 * needs through readRecord, which retries until the sequence is even and unchanged around the
 * copy. A query returns nullopt when the snapshot cannot answer (not complete, busy, or a value it
 * does not hold), so the caller falls back to the socket; otherwise it returns a TLinError. For a
 * rebuilt copy, a clock offset makes times count on the writer's clock.
 */
#include "linapi/SnapshotReader.h"

#include "linapi/SnapshotCopy.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef F_SEAL_FUTURE_WRITE
// Supplied when the system headers lack the constant, so the seal check still compiles.
#define F_SEAL_FUTURE_WRITE 0x0010
#endif

namespace vorn {
namespace {

using namespace snapshot;

// errorCounters is copied out whole, so its length must equal the API's number of bus error kinds.
static_assert(kBusErrorKinds == LIN_BUS_ERROR_KINDS);

// A writer holds a record for microseconds; a reader that still finds it busy
// after this many looks asks the socket instead of spinning on.
constexpr int kMaxAttempts = 100;

// On x86, a pause hint eases the spin between attempts; on other targets it does nothing.
inline void relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// Ok is a consistent, sane copy. Nonsense is a consistent copy that failed copy's checks. Busy
// means no consistent copy was made within kMaxAttempts.
enum class Copy { Ok, Nonsense, Busy };

// Runs copy(body) between two reads of the same even sequence. copy returns
// false for content that makes no sense; that only counts once it was read
// consistently (a torn read is retried).
template <typename CopyFunction> Copy readRecord(const uint8_t* record, CopyFunction&& copy) {
    const auto* head = reinterpret_cast<const RecordHead*>(record);
    const uint8_t* body = record + sizeof(RecordHead);
    for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
        const uint32_t before = loadAcquire(&head->sequence);
        // An odd sequence means the writer is inside the record, so the copy is skipped and the
        // loop looks again.
        if ((before & 1) == 0) {
            const bool sane = copy(body);
            // The fence keeps the copy's loads ahead of the second sequence read. An unchanged
            // value shows the writer did not touch the record during the copy.
            fenceAcquire();
            if (loadRelaxed(&head->sequence) == before) {
                return sane ? Copy::Ok : Copy::Nonsense;
            }
        }
        relax();
    }
    return Copy::Busy;
}

// Copies a record's fixed part, only its first word when the record is
// empty: most of the monitor's probes ask for handles that are not there.
// False for an empty record.
template <typename Fixed> bool loadFixed(const uint8_t* body, Fixed* fixed) {
    // present must lie in the first word for the 8-byte probe to see it.
    static_assert(offsetof(Fixed, present) == 0);
    loadWords(body, fixed, 8);
    if (!fixed->present) {
        return false;
    }
    loadWords(body, fixed, sizeof *fixed);
    return true;
}

// Truncates to size - 1 bytes and terminates the string: length 10 into a 4-byte buffer gives 3
// characters and a zero.
TLinError textValue(const char* text, size_t length, void* buffer, uint16_t size) {
    if (size == 0) {
        return LinErrBufferTooSmall;
    }
    const size_t cut = std::min<size_t>(length, size - 1u);
    std::memcpy(buffer, text, cut);
    static_cast<char*>(buffer)[cut] = '\0';
    return LinErrOk;
}

// Copies needed bytes only when the buffer holds all of them; a partial value is never written.
TLinError fixedValue(const void* value, size_t needed, void* buffer, uint16_t size) {
    if (size < needed) {
        return LinErrBufferTooSmall;
    }
    std::memcpy(buffer, value, needed);
    return LinErrOk;
}

TLinError int32Value(int32_t value, void* buffer, uint16_t size) {
    return fixedValue(&value, sizeof value, buffer, size);
}

// A private list of channel handles: loadWords copies whole words.
constexpr size_t kHandleRoom = alignWord(kMaxChannelSlots * sizeof(THwHandle)) / sizeof(THwHandle);

// Handles the API can have (1..maxHandle); anything else was forged.
template <typename Handle> bool handlesInRange(const Handle* handles, size_t count, unsigned maxHandle) {
    return std::all_of(handles, handles + count,
                       [maxHandle](Handle h) { return h != 0 && h <= maxHandle; });
}

// A count followed by that many handles, all or nothing.
template <typename Count, typename Handle>
TLinError listValue(Count count, const Handle* handles, void* buffer, uint16_t size,
                    unsigned maxHandle) {
    // Handles are checked before size, so a forged list reports LinErrProtocol even to a small
    // buffer. For clients, a one-byte count with one-byte handles means 3 clients need 1 + 3 = 4
    // bytes.
    if (!handlesInRange(handles, size_t(count), maxHandle)) {
        return LinErrProtocol;
    }
    const size_t needed = sizeof(Count) + sizeof(Handle) * size_t(count);
    if (size < needed) {
        return LinErrBufferTooSmall;
    }
    auto* out = static_cast<uint8_t*>(buffer);
    std::memcpy(out, &count, sizeof count);
    if (count > 0) {
        std::memcpy(out + sizeof count, handles, sizeof(Handle) * size_t(count));
    }
    return LinErrOk;
}

// Compares offset first and then length against what remains, so no sum can overflow.
bool fits(uint64_t offset, uint64_t length, uint64_t size) {
    return offset <= size && length <= size - offset;
}

// The geometry a header describes, if it is one this library can read safely
// within a mapping of mappedSize bytes.
std::optional<Geometry> checkedGeometry(const Header& h, size_t mappedSize) {
    if (h.magic != kMagic || h.layoutVersion != kLayoutVersion || h.headerSize != sizeof(Header) ||
        h.totalSize > mappedSize || h.channelSlots == 0 || h.channelSlots > kMaxChannelSlots ||
        h.clientSlots != kClientSlots) {
        return std::nullopt;
    }
    // Each part must hold at least what this library reads from it, start past the header, and end
    // within totalSize, which the first test already keeps within the mapping. The products are
    // taken in 64 bits so a large stride cannot wrap.
    const uint64_t handleList = alignWord(2 * uint64_t(h.channelSlots));
    const uint64_t listSize = sizeof(RecordHead) + sizeof(HardwareListFixed) + handleList;
    const uint64_t channelMin = sizeof(RecordHead) + sizeof(ChannelFixed) + kClientListCapacity;
    const uint64_t clientMin = sizeof(RecordHead) + sizeof(ClientFixed) + handleList;
    // Or-ing the values tests all of them for word alignment at once; loadWords needs 8-byte
    // alignment.
    const bool aligned = (h.hardwareListOffset | h.channelsOffset | h.channelStride |
                          h.clientsOffset | h.clientStride) % 8 == 0;
    if (!aligned || h.channelStride < channelMin || h.clientStride < clientMin ||
        !fits(h.hardwareListOffset, listSize, h.totalSize) ||
        !fits(h.channelsOffset, uint64_t(h.channelStride) * h.channelSlots, h.totalSize) ||
        !fits(h.clientsOffset, uint64_t(h.clientStride) * h.clientSlots, h.totalSize) ||
        h.hardwareListOffset < sizeof(Header) || h.channelsOffset < sizeof(Header) ||
        h.clientsOffset < sizeof(Header)) {
        return std::nullopt;
    }
    Geometry g{};
    g.channelSlots = h.channelSlots;
    g.hardwareListOffset = h.hardwareListOffset;
    g.channelsOffset = h.channelsOffset;
    g.channelStride = h.channelStride;
    g.clientsOffset = h.clientsOffset;
    g.clientStride = h.clientStride;
    g.totalSize = h.totalSize;
    return g;
}

// The mapping must not shrink under us (a read past its end faults), and no
// other reader may be able to write it: without the future-write seal
// (kernels before 5.1) any holder of the descriptor could open it again for
// writing.
bool sealedAgainstShrinkingAndWriting(int fd) {
    // F_GET_SEALS fails with -1 on files that do not support sealing, and that counts as unsealed.
    const int seals = ::fcntl(fd, F_GET_SEALS);
    const int needed = F_SEAL_SHRINK | F_SEAL_FUTURE_WRITE;
    return seals >= 0 && (seals & needed) == needed;
}

} // namespace

std::unique_ptr<SnapshotReader> SnapshotReader::attach(int fd) {
    struct stat info {};
    // The file must be regular, at least one header long, and sealed before it is mapped.
    const bool usable = fd >= 0 && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
                        info.st_size >= off_t(sizeof(Header)) && sealedAgainstShrinkingAndWriting(fd);
    void* memory = MAP_FAILED;
    const auto size = static_cast<size_t>(info.st_size);
    if (usable) {
        memory = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    }
    // The descriptor is closed on every path; a mapping stays valid after its descriptor is
    // closed.
    if (fd >= 0) {
        ::close(fd);
    }
    if (memory == MAP_FAILED) {
        return nullptr;
    }
    Header header{};
    // The header is read with word loads like the rest of the mapping. Its version is taken once
    // here and never reread.
    loadWords(memory, &header, sizeof header);
    const auto geometry = checkedGeometry(header, size);
    if (!geometry) {
        ::munmap(memory, size);
        return nullptr;
    }
    const TLinVersion version{header.version[0], header.version[1], header.version[2],
                              header.version[3]};
    return std::unique_ptr<SnapshotReader>(
        new SnapshotReader(static_cast<const uint8_t*>(memory), size, *geometry, version));
}

std::unique_ptr<SnapshotReader> SnapshotReader::fromCopy(const uint8_t* data, size_t size,
                                                         uint64_t localNowUs) {
    // The rebuilt memory has already passed rebuildCopy's checks, so checkedGeometry is not
    // needed.
    auto copy = rebuildCopy(data, size);
    if (!copy) {
        return nullptr;
    }
    Header header{};
    std::memcpy(&header, copy->memory.get(), sizeof header);
    const TLinVersion version{header.version[0], header.version[1], header.version[2],
                              header.version[3]};
    std::unique_ptr<SnapshotReader> reader(new SnapshotReader(
        reinterpret_cast<const uint8_t*>(copy->memory.get()), copy->geometry.totalSize,
        copy->geometry, version));
    // The reader now owns the rebuilt memory, and its presence tells the destructor not to unmap.
    reader->m_ownedCopy = std::move(copy->memory);
    // Target times count on the writer's clock; the offset is taken modulo 2^64.
    reader->m_clockOffsetUs = copy->writerNowUs - localNowUs;
    return reader;
}

SnapshotReader::SnapshotReader(const uint8_t* memory, size_t size, const Geometry& geometry,
                               const TLinVersion& version)
    : m_memory(memory), m_size(size), m_geometry(geometry), m_version(version) {}

SnapshotReader::~SnapshotReader() {
    // Only an attached mapping is unmapped; an owned copy is freed by its unique_ptr.
    if (!m_ownedCopy) {
        ::munmap(const_cast<uint8_t*>(m_memory), m_size);
    }
}

const Header* SnapshotReader::header() const {
    return reinterpret_cast<const Header*>(m_memory);
}

SnapshotReader::Liveness SnapshotReader::liveness(uint64_t nowUs, uint64_t staleAfterUs) const {
    // The acquire load means a writer that has stopped reads as Stopped before the heartbeat is
    // looked at.
    if (loadAcquire(&header()->state) != kStateServing) {
        return Liveness::Stopped;
    }
    const uint64_t beat = loadRelaxed64(&header()->heartbeatUs);
    // A coarse clock may trail the writer's by a tick: never stale then.
    return nowUs > beat && nowUs - beat > staleAfterUs ? Liveness::Stale : Liveness::Serving;
}

uint64_t SnapshotReader::heartbeatAgeUs(uint64_t nowUs) const {
    // If fromCopy saw writer time 1000 at local time 400, the offset is 600, and a later local 500
    // reads as writer time 1100.
    const uint64_t beat = loadRelaxed64(&header()->heartbeatUs);
    const uint64_t writerNow = nowUs + m_clockOffsetUs; // a copy counts on the writer's clock
    // A heartbeat ahead of the computed time gives age 0 instead of a wrapped value.
    return writerNow > beat ? writerNow - beat : 0;
}

TLinError SnapshotReader::changeCounter(uint32_t* counter) const {
    *counter = loadAcquire(&header()->topologyChanges);
    return LinErrOk;
}

// Channel queries fall back to the socket until complete is 1; client queries do not consult it.
bool SnapshotReader::complete() const {
    return loadAcquire(&header()->complete) == 1;
}

// Handles outside 1..channelSlots give null, which callers report as LinErrBadHandle.
const uint8_t* SnapshotReader::channelAt(THwHandle hw) const {
    if (hw == 0 || hw > m_geometry.channelSlots) {
        return nullptr;
    }
    return m_memory + m_geometry.channelsOffset + size_t(hw - 1) * m_geometry.channelStride;
}

const uint8_t* SnapshotReader::clientAt(TClientHandle client) const {
    if (client == 0 || client > kClientSlots) {
        return nullptr;
    }
    return m_memory + m_geometry.clientsOffset + size_t(client - 1) * m_geometry.clientStride;
}

std::optional<TLinError> SnapshotReader::version(TLinVersion* version) const {
    *version = m_version;
    return LinErrOk;
}

std::optional<TLinError> SnapshotReader::availableHardware(THwHandle* buffer, uint16_t bufferSize,
                                                           int32_t* count) const {
    if (!complete()) {
        return std::nullopt;
    }
    HardwareListFixed fixed{};
    THwHandle handles[kHandleRoom];
    size_t fitting = 0;
    const Copy outcome = readRecord(m_memory + m_geometry.hardwareListOffset, [&](const uint8_t* body) {
        loadWords(body, &fixed, sizeof fixed);
        // A count past channelSlots is treated as nonsense, because copying it would overrun
        // handles.
        if (fixed.count > m_geometry.channelSlots) {
            return false;
        }
        // Only as many handles as the buffer holds are copied, and that number, not the full
        // count, is reported.
        fitting = std::min<size_t>(fixed.count, bufferSize / sizeof(THwHandle));
        loadWords(body + sizeof fixed, handles, fitting * sizeof(THwHandle));
        return true;
    });
    if (outcome != Copy::Ok) {
        return std::nullopt;
    }
    // Handle values are trusted only after a consistent copy; a value of 0 or one past
    // channelSlots means the list was forged.
    if (!handlesInRange(handles, fitting, m_geometry.channelSlots)) {
        return LinErrProtocol;
    }
    std::memcpy(buffer, handles, fitting * sizeof(THwHandle));
    *count = static_cast<int32_t>(fitting);
    return LinErrOk;
}

std::optional<TLinError> SnapshotReader::hardwareParam(THwHandle hw, uint16_t code, void* buffer,
                                                       uint16_t bufferSize) const {
    if (!complete()) {
        return std::nullopt;
    }
    const uint8_t* record = channelAt(hw);
    if (!record) {
        return LinErrBadHandle;
    }
    ChannelFixed c; // filled by loadFixed; no zeroing on this hot path
    uint8_t clients[kClientListCapacity];
    const Copy outcome = readRecord(record, [&](const uint8_t* body) {
        // An empty record is a consistent answer, not nonsense. present stays 0 and becomes
        // LinErrBadHandle below.
        if (!loadFixed(body, &c)) {
            return true;
        }
        // nameLength bounds textValue's read of name, and clientCount bounds the copy into
        // clients.
        if (c.nameLength > kNameCapacity || c.clientCount >= kClientListCapacity) {
            return false;
        }
        if (code == HwParamConnectedClients && c.present) {
            loadWords(body + sizeof c, clients, c.clientCount);
        }
        return true;
    });
    if (outcome != Copy::Ok) {
        return std::nullopt;
    }
    if (!c.present) {
        return LinErrBadHandle;
    }
    switch (code) {
    case HwParamName:
        return textValue(c.name, c.nameLength, buffer, bufferSize);
    case HwParamDeviceNumber:
        return int32Value(c.deviceNumber, buffer, bufferSize);
    case HwParamChannelNumber:
        return int32Value(c.channelNumber, buffer, bufferSize);
    case HwParamConnectedClients:
        // clientCount is below kClientListCapacity (256), so it fits the one-byte count the list
        // carries.
        return listValue(static_cast<uint8_t>(c.clientCount), clients, buffer, bufferSize,
                         kClientSlots);
    case HwParamMessageFilter:
        return fixedValue(&c.messageFilter, sizeof c.messageFilter, buffer, bufferSize);
    case HwParamBitRate:
        return int32Value(c.bitRate, buffer, bufferSize);
    case HwParamMode:
        return int32Value(c.mode, buffer, bufferSize);
    case HwParamType:
        return int32Value(c.type, buffer, bufferSize);
    case HwParamIdNumber:
        return int32Value(c.idNumber, buffer, bufferSize);
    case HwParamErrorCounters:
        return fixedValue(c.errorCounters, sizeof c.errorCounters, buffer, bufferSize);
    case HwParamBackend:
    case HwParamPort:
    case HwParamChecksumModels:
        // These codes are answered by the socket because the record does not hold them.
        return std::nullopt; // not in the snapshot: asked over the socket
    default:
        return LinErrIllegalParameter;
    }
}

std::optional<TLinError> SnapshotReader::clientParam(TClientHandle client, uint16_t code,
                                                     void* buffer, uint16_t bufferSize) const {
    const uint8_t* record = clientAt(client);
    if (!record) {
        return LinErrBadHandle;
    }
    if (code == ClientParamConnectedHardware) {
        return connectedHardware(record, buffer, bufferSize);
    }
    ClientFixed c; // filled by loadFixed; no zeroing on this hot path
    const Copy outcome = readRecord(record, [&](const uint8_t* body) {
        // True for an empty record, whose present byte is answered below, or for one whose name
        // length fits.
        return !loadFixed(body, &c) || c.nameLength <= kNameCapacity;
    });
    if (outcome != Copy::Ok) {
        return std::nullopt;
    }
    if (!c.present) {
        return LinErrBadHandle;
    }
    switch (code) {
    case ClientParamName:
        return textValue(c.name, c.nameLength, buffer, bufferSize);
    case ClientParamReceiveQueueCount:
        return int32Value(static_cast<int32_t>(c.receiveQueueCount), buffer, bufferSize);
    case ClientParamWindowHandle: {
        // A buffer of 8 or more bytes gets the whole handle.
        if (bufferSize >= 8) {
            return fixedValue(&c.windowHandle, 8, buffer, bufferSize);
        }
        // A 4-byte read gets the low half; callers sign-extend it.
        const auto low = static_cast<uint32_t>(c.windowHandle);
        return fixedValue(&low, 4, buffer, bufferSize);
    }
    case ClientParamTransmittedMessages:
        return fixedValue(&c.transmitted, 4, buffer, bufferSize);
    case ClientParamReceivedMessages:
        return fixedValue(&c.received, 4, buffer, bufferSize);
    case ClientParamStatusFrames:
        // Any nonzero statusFrames reports 1.
        return int32Value(c.statusFrames ? 1 : 0, buffer, bufferSize);
    default:
        return LinErrIllegalParameter;
    }
}

// Apart from the other client values: its private copy of the list is large.
std::optional<TLinError> SnapshotReader::connectedHardware(const uint8_t* record, void* buffer,
                                                           uint16_t bufferSize) const {
    ClientFixed c; // filled by loadFixed; no zeroing on this hot path
    THwHandle channels[kHandleRoom];
    const Copy outcome = readRecord(record, [&](const uint8_t* body) {
        if (!loadFixed(body, &c)) {
            return true;
        }
        // A count past channelSlots is nonsense; copying it would overrun channels.
        if (c.channelCount > m_geometry.channelSlots) {
            return false;
        }
        loadWords(body + sizeof c, channels, c.channelCount * sizeof(THwHandle));
        return true;
    });
    if (outcome != Copy::Ok) {
        return std::nullopt;
    }
    if (!c.present) {
        return LinErrBadHandle;
    }
    return listValue(c.channelCount, channels, buffer, bufferSize, m_geometry.channelSlots);
}

// The fixed part of a present channel's record: LinErrOk with *c filled,
// LinErrBadHandle, or nothing when the socket has to answer.
std::optional<TLinError> SnapshotReader::channelValues(THwHandle hw, snapshot::ChannelFixed* c) const {
    if (!complete()) {
        return std::nullopt;
    }
    const uint8_t* record = channelAt(hw);
    if (!record) {
        return LinErrBadHandle;
    }
    const Copy outcome = readRecord(record, [&](const uint8_t* body) {
        // loadFixed's result can be ignored: an empty record leaves present 0, which becomes
        // LinErrBadHandle.
        loadFixed(body, c);
        return true;
    });
    if (outcome != Copy::Ok) {
        return std::nullopt;
    }
    return c->present ? LinErrOk : LinErrBadHandle;
}

std::optional<TLinError> SnapshotReader::status(THwHandle hw, TLinStatusRecord* status) const {
    ChannelFixed c; // filled by channelValues; no zeroing on this hot path
    const auto found = channelValues(hw, &c);
    if (found != LinErrOk) {
        return found;
    }
    // Only mode, bus state and free send queue come from the record; every other field stays zero.
    TLinStatusRecord result{};
    result.Mode = c.mode;
    result.BusState = c.busState;
    result.FreeSendQueue = c.freeSendQueue;
    result.HwHandle = hw;
    *status = result;
    return LinErrOk;
}

std::optional<TLinError> SnapshotReader::targetTime(THwHandle hw, uint64_t nowUs,
                                                    TLinTargetTime* targetTime) const {
    ChannelFixed c;
    const auto found = channelValues(hw, &c);
    if (found != LinErrOk) {
        return found;
    }
    const uint64_t writerNow = nowUs + m_clockOffsetUs;
    *targetTime = writerNow > c.pluggedAtUs ? writerNow - c.pluggedAtUs : 0;
    return LinErrOk;
}

namespace {

// Copies a record's meaningful bytes; listBytes(fixed part) tells how many
// list bytes follow it, or nothing when the fixed part makes no sense.
template <typename Fixed, typename ListBytes>
std::optional<SnapshotReader::Record> copyRecord(const uint8_t* record, size_t maxList,
                                                 ListBytes&& listBytes) {
    SnapshotReader::Record copy;
    const Copy outcome = readRecord(record, [&](const uint8_t* body) {
        Fixed fixed{};
        loadWords(body, &fixed, sizeof fixed);
        const std::optional<size_t> list = listBytes(fixed);
        if (!list || *list > maxList) {
            return false;
        }
        const size_t checked = sizeof fixed + *list;
        // The body is copied into a word-rounded zeroed buffer and then trimmed to the checked
        // length, so it matches the bytes the check covers.
        copy.body.assign(alignWord(checked), 0);
        loadWords(body, copy.body.data(), checked);
        copy.body.resize(checked);
        // The check is read inside the same consistent window as the body, so the two belong
        // together.
        copy.check = loadRelaxed(&reinterpret_cast<const RecordHead*>(record)->check);
        return true;
    });
    return outcome == Copy::Ok ? std::optional(std::move(copy)) : std::nullopt;
}

} // namespace

std::optional<SnapshotReader::Record> SnapshotReader::hardwareListRecord() const {
    // A count whose list would exceed 2 * channelSlots bytes makes the copy fail.
    return copyRecord<HardwareListFixed>(
        m_memory + m_geometry.hardwareListOffset, 2 * size_t(m_geometry.channelSlots),
        [](const HardwareListFixed& f) { return std::optional<size_t>(2 * size_t(f.count)); });
}

std::optional<SnapshotReader::Record> SnapshotReader::channelRecord(THwHandle hw) const {
    const uint8_t* record = channelAt(hw);
    if (!record) {
        return std::nullopt;
    }
    // An empty channel sends only its fixed part; at most kClientListCapacity - 1 client bytes are
    // accepted.
    return copyRecord<ChannelFixed>(record, kClientListCapacity - 1, [](const ChannelFixed& f) {
        return std::optional<size_t>(f.present ? f.clientCount : 0);
    });
}

std::optional<SnapshotReader::Record> SnapshotReader::clientRecord(TClientHandle client) const {
    const uint8_t* record = clientAt(client);
    if (!record) {
        return std::nullopt;
    }
    return copyRecord<ClientFixed>(record, 2 * size_t(m_geometry.channelSlots),
                                   [](const ClientFixed& f) {
                                       // An empty client sends only its fixed part; a list over 2
                                       // * channelSlots bytes makes the copy fail.
                                       return std::optional<size_t>(f.present ? 2 * f.channelCount : 0);
                                   });
}

} // namespace vorn
