/*
 * Keeps a copy of the registry's read-only values in memory laid out by snapshot::Geometry: a
 * header, a hardware list record, one record per channel slot and one per client slot. The
 * constructor tries to create, size, map, reopen read-only and seal a memfd, and falls back to
 * private memory when any step fails. publish compares the registry's change counters with those
 * it last published, then rebuilds either every record or only the changed ones, clears the
 * records of handles that vanished, and stores the completeness flag and topology count last.
 * Every record write goes through writeSnapshotRecord's sequence lock. The two answer methods
 * either hand libraries the read-only descriptor or give them a full copy.
 */
#include "manager/SnapshotPublisher.h"

#include "linapi/Protocol.h"
#include "linapi/SnapshotCopy.h"
#include "manager/DescriptorPassing.h"
#include "manager/RequestHandler.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

#ifndef F_SEAL_FUTURE_WRITE
// Defined here only when the system headers lack the name.
#define F_SEAL_FUTURE_WRITE 0x0010
#endif

namespace vorn {
namespace {

using namespace snapshot;

// A record's body starts right after its RecordHead, so body offsets are record + kHeadSize.
constexpr size_t kHeadSize = sizeof(RecordHead);

// Read-only access for everyone but this process: no new writable mapping,
// no resizing (a shrunk file would fault the readers), no further seals.
// Without the future-write seal (kernels before 5.1) a reader could open the
// memory again for writing through /proc and lie to every other reader, so
// then there is no snapshot and every call goes over the socket.
bool sealMemory(int fd) {
    return ::fcntl(fd, F_ADD_SEALS,
                   F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_FUTURE_WRITE | F_SEAL_SEAL) == 0;
}

// A second, read-only open file description of the same memory, so a
// reader's descriptor cannot write or resize it even through write(2).
int reopenReadOnly(int fd) {
    // Opening the /proc path makes a new open file description with its own O_RDONLY access mode;
    // a dup would share the writable one.
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

} // namespace

// A record whose body bytes already match is left alone, so its sequence does not move and readers
// are not sent round again. The comparison covers the word-aligned size, which is why callers zero
// the padding in their scratch body. Otherwise the sequence goes odd while the body is written and
// even again after. For example 4 becomes 5, the words and check are stored, then 6 is released. A
// reader that sees an odd value, or a different value before and after its copy, knows it saw a
// torn body.
void writeSnapshotRecord(uint8_t* record, const uint8_t* body, size_t checkedSize) {
    const size_t size = alignWord(checkedSize);
    if (std::memcmp(record + kHeadSize, body, size) == 0) {
        return;
    }
    auto* head = reinterpret_cast<RecordHead*>(record);
    const uint32_t sequence = loadRelaxed(&head->sequence);
    storeRelaxed(&head->sequence, sequence + 1);
    fenceRelease();
    storeWords(record + kHeadSize, body, size);
    storeRelaxed(&head->check, recordCheck(body, checkedSize));
    storeRelease(&head->sequence, sequence + 2);
}

// The presence vectors are indexed by handle, so they get one extra entry and index 0 stays
// unused. m_body is as large as the larger stride, so one scratch buffer serves both channel and
// client records.
SnapshotPublisher::SnapshotPublisher(uint32_t channelSlots)
    : m_geometry(geometryFor(channelSlots)), m_channelPresent(channelSlots + 1, false),
      m_clientPresent(kClientSlots + 1, false),
      m_body(std::max<size_t>(m_geometry.channelStride, m_geometry.clientStride), 0) {
    m_fd = ::memfd_create("vorn-manager-snapshot", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    void* memory = MAP_FAILED;
    // The file is sized before mapping so the mapping covers totalSize; a failed ftruncate leaves
    // memory at MAP_FAILED.
    if (m_fd >= 0 && ::ftruncate(m_fd, m_geometry.totalSize) == 0) {
        memory = ::mmap(nullptr, m_geometry.totalSize, PROT_READ | PROT_WRITE, MAP_SHARED, m_fd, 0);
    }
    if (memory != MAP_FAILED) {
        // The read-only reopen is made before sealing. The future-write seal blocks new writable
        // mappings but keeps the one just made, so this process can still write. If the reopen or
        // the seal fails, the mapping is dropped and m_memory stays null.
        m_readOnlyFd = reopenReadOnly(m_fd);
        if (sealMemory(m_fd) && m_readOnlyFd >= 0) {
            m_memory = static_cast<uint8_t*>(memory);
        } else {
            ::munmap(memory, m_geometry.totalSize);
        }
    }
    // Both descriptors are closed so ok() reports false, and the snapshot continues in private
    // memory.
    if (!m_memory) {
        closeShared();
        usePrivateMemory();
    }
    // The header and records are written in either case, so copies made from private memory look
    // the same as the shared mapping; the heartbeat starts at 0.
    writeHeader(0);
    initializeRecords();
}

// Where no mapping can be shared, the snapshot lives in this process's own memory all the
// same: a library that cannot map it then gets it as one copy per request, not one request
// per value.
void SnapshotPublisher::usePrivateMemory() {
    // Rounds up to whole 64-bit words, e.g. 1001 bytes become 126 words (1008 bytes). The uint64_t
    // array gives word alignment for the word stores and starts zero-filled, like fresh memfd
    // pages.
    m_private = std::make_unique<uint64_t[]>((m_geometry.totalSize + 7) / 8);
    m_memory = reinterpret_cast<uint8_t*>(m_private.get());
}

void SnapshotPublisher::closeShared() {
    // Each descriptor is set to -1 after closing, so a second call does nothing and ok() turns
    // false.
    for (int* fd : {&m_fd, &m_readOnlyFd}) {
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
    }
}

// Empty records carry the check of their empty body too, so every record a
// reader can see verifies.
void SnapshotPublisher::initializeRecords() {
    // Only the check is written: the memory is all zero, so the sequence is 0 (even) and the body
    // is the zero body the check covers.
    const auto stamp = [](uint8_t* record, size_t fixedSize) {
        const std::vector<uint8_t> empty(fixedSize, 0);
        reinterpret_cast<RecordHead*>(record)->check = recordCheck(empty.data(), fixedSize);
    };
    stamp(m_memory + m_geometry.hardwareListOffset, sizeof(HardwareListFixed));
    for (uint32_t handle = 1; handle <= m_geometry.channelSlots; ++handle) {
        stamp(channelRecord(handle), sizeof(ChannelFixed));
    }
    for (uint32_t handle = 1; handle <= kClientSlots; ++handle) {
        stamp(clientRecord(handle), sizeof(ClientFixed));
    }
}

SnapshotPublisher::~SnapshotPublisher() {
    // Only the shared mapping is marked stopped and unmapped; private memory is freed with
    // m_private.
    if (ok()) {
        markStopped();
        ::munmap(m_memory, m_geometry.totalSize);
    }
    closeShared();
}

// What was published stays: the private memory starts as a copy of the mapping.
void SnapshotPublisher::disable() {
    if (!ok()) {
        return;
    }
    // The private copy is made before unmapping, so m_memory keeps its records; later writes reach
    // only the private copy.
    uint8_t* shared = m_memory;
    usePrivateMemory();
    std::memcpy(m_memory, shared, m_geometry.totalSize);
    ::munmap(shared, m_geometry.totalSize);
    closeShared();
}

void SnapshotPublisher::writeHeader(uint64_t nowUs) {
    auto* header = reinterpret_cast<Header*>(m_memory);
    const TLinVersion version = managerVersion();
    header->magic = kMagic;
    header->layoutVersion = kLayoutVersion;
    header->headerSize = sizeof(Header);
    header->totalSize = m_geometry.totalSize;
    header->state = kStateServing;
    header->complete = 1;
    header->heartbeatUs = nowUs;
    header->version[0] = version.Major;
    header->version[1] = version.Minor;
    header->version[2] = version.Revision;
    header->version[3] = version.Build;
    header->channelSlots = m_geometry.channelSlots;
    header->clientSlots = kClientSlots;
    header->hardwareListOffset = m_geometry.hardwareListOffset;
    header->channelsOffset = m_geometry.channelsOffset;
    header->channelStride = m_geometry.channelStride;
    header->clientsOffset = m_geometry.clientsOffset;
    header->clientStride = m_geometry.clientStride;
}

void SnapshotPublisher::heartbeat(uint64_t nowUs) {
    if (m_memory) {
        // A relaxed store is enough: the heartbeat is a single value with no other data ordered
        // behind it.
        storeRelaxed64(&reinterpret_cast<Header*>(m_memory)->heartbeatUs, nowUs);
    }
}

void SnapshotPublisher::markStopped() {
    if (m_memory) {
        storeRelease(&reinterpret_cast<Header*>(m_memory)->state, kStateStopped);
    }
}

uint8_t* SnapshotPublisher::channelRecord(uint32_t handle) const {
    // Handles are 1-based: handle 1 sits at channelsOffset, handle 3 at channelsOffset + 2 *
    // channelStride.
    return m_memory + m_geometry.channelsOffset + size_t(handle - 1) * m_geometry.channelStride;
}

uint8_t* SnapshotPublisher::clientRecord(uint32_t handle) const {
    return m_memory + m_geometry.clientsOffset + size_t(handle - 1) * m_geometry.clientStride;
}

void SnapshotPublisher::publish(const LinRegistry& registry, uint64_t nowUs, bool force) {
    // Returns at once when the registry's change count equals the last published one, unless this
    // is the first call or it is forced.
    if (!m_memory || (m_everPublished && !force && registry.changeCount() == m_publishedChange)) {
        return;
    }
    // Frame traffic and reads change single records: only those are rebuilt.
    const bool everything =
        !m_everPublished || force || registry.everythingChangedAt() > m_publishedChange;
    // Captured before m_publishedChange moves on: the visits below test change stamps against it.
    const uint64_t since = m_publishedChange;
    m_everPublished = true;
    m_publishedChange = registry.changeCount();

    bool complete = true;
    std::vector<THwHandle> handles;
    std::vector<bool> seenChannels(m_channelPresent.size(), false);
    registry.visitChannels(nowUs, [&](const LinRegistry::ChannelView& view) {
        handles.push_back(view.handle);
        // An unchanged channel keeps its record. Its seen flag copies its presence, so
        // clearVanished leaves it alone, and if it never had a record the snapshot is marked
        // incomplete.
        if (!everything && view.changedAt <= since && view.handle <= m_geometry.channelSlots) {
            seenChannels[view.handle] = m_channelPresent[view.handle];
            complete = complete && m_channelPresent[view.handle];
        } else if (publishChannel(view)) {
            seenChannels[view.handle] = true;
        } else {
            complete = false;
        }
    }, everything ? std::nullopt : std::optional<uint64_t>(since));
    // The hardware list is rebuilt from every visited handle on each publish; writeSnapshotRecord
    // skips it when unchanged.
    publishHardwareList(handles);
    clearVanished(m_channelPresent, seenChannels, m_memory + m_geometry.channelsOffset,
                  m_geometry.channelStride, sizeof(ChannelFixed));

    std::vector<bool> seenClients(m_clientPresent.size(), false);
    // Every client is marked seen, but only clients stamped after since are rewritten.
    registry.visitClients([&](const LinRegistry::ClientView& view) {
        if (everything || view.changedAt > since) {
            publishClient(view);
        }
        seenClients[view.handle] = true;
    });
    clearVanished(m_clientPresent, seenClients, m_memory + m_geometry.clientsOffset,
                  m_geometry.clientStride, sizeof(ClientFixed));

    auto* header = reinterpret_cast<Header*>(m_memory);
    // Zero tells readers that at least one channel has no record and must be asked over the
    // socket.
    storeRelease(&header->complete, complete ? 1 : 0);
    // Last: whoever sees the new count finds the records that changed with it.
    storeRelease(&header->topologyChanges, registry.topologyChanges());
}

void SnapshotPublisher::publishHardwareList(const std::vector<THwHandle>& handles) {
    // Handles beyond channelSlots are left out; each takes two bytes, so 3 handles give
    // sizeof(HardwareListFixed) + 6 checked bytes.
    const size_t count = std::min<size_t>(handles.size(), m_geometry.channelSlots);
    const size_t checked = sizeof(HardwareListFixed) + 2 * count;
    // Zeroing up to the aligned size clears bytes left from a longer earlier record, so padding
    // compares equal in writeSnapshotRecord.
    std::fill_n(m_body.begin(), alignWord(checked), 0);
    HardwareListFixed fixed{};
    fixed.count = static_cast<uint16_t>(count);
    std::memcpy(m_body.data(), &fixed, sizeof fixed);
    std::copy_n(reinterpret_cast<const uint8_t*>(handles.data()), 2 * count,
                m_body.data() + sizeof fixed);
    writeSnapshotRecord(m_memory + m_geometry.hardwareListOffset, m_body.data(), checked);
}

// False when the handle has no slot: readers then ask the socket.
bool SnapshotPublisher::publishChannel(const LinRegistry::ChannelView& view) {
    if (view.handle == 0 || view.handle > m_geometry.channelSlots) {
        return false;
    }
    // Client handles are copied one byte each, capped at kClientListCapacity - 1 entries.
    const size_t clientCount = std::min(view.clients->size(), kClientListCapacity - 1);
    const size_t checked = sizeof(ChannelFixed) + clientCount;
    std::fill_n(m_body.begin(), alignWord(checked), 0);
    ChannelFixed fixed{};
    fixed.present = 1;
    fixed.mode = view.mode;
    fixed.busState = view.busState;
    fixed.freeSendQueue = view.freeSendQueue;
    fixed.clientCount = static_cast<uint16_t>(clientCount);
    const std::string& name = view.device->name;
    // Names longer than kNameCapacity are cut; the rest of fixed.name stays zero from
    // value-initialisation.
    fixed.nameLength = static_cast<uint16_t>(std::min(name.size(), kNameCapacity));
    std::memcpy(fixed.name, name.data(), fixed.nameLength);
    fixed.deviceNumber = view.device->deviceNumber;
    fixed.channelNumber = view.channelNumber;
    fixed.bitRate = view.bitRate;
    fixed.type = view.device->type;
    fixed.idNumber = view.device->idNumber;
    fixed.messageFilter = view.messageFilter;
    fixed.pluggedAtUs = view.pluggedAtUs;
    std::copy(view.errors->begin(), view.errors->end(), fixed.errorCounters);
    std::memcpy(m_body.data(), &fixed, sizeof fixed);
    std::copy_n(view.clients->data(), clientCount, m_body.data() + sizeof fixed);
    writeSnapshotRecord(channelRecord(view.handle), m_body.data(), checked);
    // Recorded so that clearVanished empties this slot once the channel is no longer visited.
    m_channelPresent[view.handle] = true;
    return true;
}

void SnapshotPublisher::publishClient(const LinRegistry::ClientView& view) {
    // Each channel handle takes two bytes; the list is capped at channelSlots entries.
    const size_t channelCount = std::min<size_t>(view.channels->size(), m_geometry.channelSlots);
    const size_t checked = sizeof(ClientFixed) + 2 * channelCount;
    std::fill_n(m_body.begin(), alignWord(checked), 0);
    ClientFixed fixed{};
    fixed.present = 1;
    fixed.statusFrames = view.statusFrames ? 1 : 0;
    fixed.nameLength = static_cast<uint16_t>(std::min(view.name->size(), kNameCapacity));
    std::memcpy(fixed.name, view.name->data(), fixed.nameLength);
    fixed.channelCount = static_cast<uint16_t>(channelCount);
    fixed.windowHandle = view.windowHandle;
    fixed.receiveQueueCount = view.receiveQueueCount;
    fixed.transmitted = view.transmitted;
    fixed.received = view.received;
    std::memcpy(m_body.data(), &fixed, sizeof fixed);
    std::copy_n(reinterpret_cast<const uint8_t*>(view.channels->data()), 2 * channelCount,
                m_body.data() + sizeof fixed);
    writeSnapshotRecord(clientRecord(view.handle), m_body.data(), checked);
    m_clientPresent[view.handle] = true;
}

// Records of what vanished since the last publish become empty (present 0).
void SnapshotPublisher::clearVanished(std::vector<bool>& present, const std::vector<bool>& seen,
                                      uint8_t* base, uint32_t stride, size_t fixedSize) {
    // A single zero body of fixedSize serves every cleared record: present reads 0, and the check
    // covers the same zero bytes initializeRecords stamped.
    std::fill_n(m_body.begin(), alignWord(fixedSize), 0);
    for (size_t handle = 1; handle < present.size(); ++handle) {
        if (present[handle] && !seen[handle]) {
            writeSnapshotRecord(base + (handle - 1) * stride, m_body.data(), fixedSize);
            present[handle] = false;
        }
    }
}

std::vector<uint8_t> SnapshotPublisher::answerCopyRequest(uint64_t nowUs) const {
    std::vector<uint8_t> payload;
    // The status word comes first: LinErrOk followed by the encoded copy, or
    // LinErrIllegalParameter alone. Private memory also counts, so copies still work when ok() is
    // false.
    wire::PayloadWriter(payload).u32(m_memory ? uint32_t(LinErrOk)
                                               : uint32_t(LinErrIllegalParameter));
    if (m_memory) {
        snapshot::encodeCopy(m_memory, m_geometry, nowUs, payload);
    }
    return wire::encodeMessage(static_cast<uint16_t>(wire::Op::CopySnapshot), payload);
}

std::optional<std::vector<uint8_t>> SnapshotPublisher::answerOpenRequest(int socketFd,
                                                                          bool canAttach,
                                                                          bool* attached) const {
    *attached = false;
    const auto op = static_cast<uint16_t>(wire::Op::OpenSnapshot);
    // Refused when there is no read-only descriptor, whether after disable() or after a failed
    // setup.
    if (!ok()) {
        return resultAnswer(op, LinErrIllegalParameter);
    }
    // Only the read-only descriptor is ever passed; the writable m_fd never leaves this process.
    const int descriptors[] = {m_readOnlyFd};
    return answerWithDescriptors(socketFd, op, descriptors, canAttach, LinErrIllegalParameter,
                                 attached);
}

} // namespace vorn
