/*
 * Counts descriptors held for peers in three tallies: one for all peers, one per user and one per
 * process. A request is checked against all three before any is raised, so a refusal leaves every
 * count unchanged. Release lowers the same tallies, never below zero, and drops map entries that
 * reach zero. raiseDescriptorLimit lifts the soft limit to the hard one.
 */
#include "manager/ConnectionLimits.h"

#include <algorithm>
#include <sys/resource.h>

namespace vorn {

namespace {

template <typename Key> size_t countOf(const std::map<Key, size_t>& counts, Key key) {
    const auto it = counts.find(key);
    return it == counts.end() ? 0 : it->second;
}

} // namespace

std::string ConnectionLimits::charge(uid_t uid, pid_t pid, size_t count) {
    // Example: with total 100 and 99 open, charging 2 is refused and the message reports 99.
    if (m_open + count > m_total) {
        return std::to_string(m_open) + " descriptors in all";
    }
    if (const size_t user = countOf(m_byUser, uid); user + count > m_perUser) {
        return std::to_string(user) + " descriptors for this user";
    }
    if (const size_t process = countOf(m_byProcess, pid); process + count > m_perProcess) {
        return std::to_string(process) + " descriptors for this process";
    }
    m_open += count;
    m_byUser[uid] += count;
    m_byProcess[pid] += count;
    return {};
}

void ConnectionLimits::release(uid_t uid, pid_t pid, size_t count) {
    const auto drop = [count](auto& counts, auto key) {
        const auto it = counts.find(key);
        if (it != counts.end()) {
            it->second -= std::min(it->second, count);
            if (it->second == 0) {
                counts.erase(it);
            }
        }
    };
    drop(m_byUser, uid);
    drop(m_byProcess, pid);
    m_open -= std::min(m_open, count);
}

// Falls back to 1024 when the limit cannot be read. An unlimited limit is reported as 1 << 20, so
// callers get a finite number.
size_t raiseDescriptorLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return 1024;
    }
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) {
            limit = raised;
        }
    }
    return limit.rlim_cur == RLIM_INFINITY ? size_t(1) << 20 : size_t(limit.rlim_cur);
}

} // namespace vorn
