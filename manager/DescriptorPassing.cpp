/*
 * Builds result-only answers, and sends an OK answer with descriptors attached through SCM_RIGHTS
 * in one non-blocking sendmsg. The descriptors ride with the first bytes the kernel accepts, so
 * the answer either goes out now with them or is replaced by a refusal. Any bytes left unsent are
 * returned for the caller to queue as ordinary data.
 */
#include "manager/DescriptorPassing.h"

#include "linapi/Protocol.h"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>

namespace vorn {
namespace {

constexpr size_t kMaxDescriptors = 4;

// -1 on error, 0 when the socket takes nothing now.
ssize_t sendWithDescriptors(int socketFd, const std::vector<uint8_t>& message,
                            std::span<const int> descriptors) {
    iovec data{const_cast<uint8_t*>(message.data()), message.size()};
    // The buffer is sized for kMaxDescriptors, which answerWithDescriptors enforces beforehand;
    // msg_controllen covers only the descriptors actually passed.
    alignas(cmsghdr) char control[CMSG_SPACE(kMaxDescriptors * sizeof(int))] = {};
    msghdr header{};
    header.msg_iov = &data;
    header.msg_iovlen = 1;
    header.msg_control = control;
    header.msg_controllen = CMSG_SPACE(descriptors.size() * sizeof(int));
    cmsghdr* rights = CMSG_FIRSTHDR(&header);
    rights->cmsg_level = SOL_SOCKET;
    rights->cmsg_type = SCM_RIGHTS;
    rights->cmsg_len = CMSG_LEN(descriptors.size() * sizeof(int));
    std::memcpy(CMSG_DATA(rights), descriptors.data(), descriptors.size() * sizeof(int));
    ssize_t sent;
    do {
        sent = ::sendmsg(socketFd, &header, MSG_NOSIGNAL | MSG_DONTWAIT);
    } while (sent < 0 && errno == EINTR);
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        return 0;
    }
    return sent;
}

} // namespace

std::vector<uint8_t> resultAnswer(uint16_t op, TLinError result) {
    std::vector<uint8_t> payload;
    wire::PayloadWriter(payload).u32(result);
    return wire::encodeMessage(op, payload);
}

std::optional<std::vector<uint8_t>> answerWithDescriptors(int socketFd, uint16_t op,
                                                          std::span<const int> descriptors,
                                                          bool canAttach, TLinError refusal,
                                                          bool* attached) {
    if (attached) {
        *attached = false;
    }
    // An empty or oversized set, or bytes already queued ahead, gets the refusal without touching
    // the socket.
    if (!canAttach || descriptors.empty() || descriptors.size() > kMaxDescriptors) {
        return resultAnswer(op, refusal);
    }
    const std::vector<uint8_t> answer = resultAnswer(op, LinErrOk);
    const ssize_t sent = sendWithDescriptors(socketFd, answer, descriptors);
    if (sent < 0) {
        return std::nullopt;
    }
    if (sent == 0) {
        // The descriptors cannot follow later on their own: refuse instead.
        return resultAnswer(op, refusal);
    }
    if (attached) {
        *attached = true;
    }
    // A partial send has already carried the descriptors, so only the remaining bytes are
    // returned; a full send returns an empty vector.
    return std::vector<uint8_t>(answer.begin() + sent, answer.end());
}

} // namespace vorn
