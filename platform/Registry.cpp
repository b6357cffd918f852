/*
 * Stores keys and typed values in one file per root, found through an environment override or a
 * fixed per-user or system path. TRegistry keeps a parsed snapshot of that file and at most one
 * open key; reads use the snapshot, which the open, exists and delete calls refresh through Load.
 * Every write goes through Commit or CommitFile, which take an flock-based writers' lock, re-read
 * the file, apply the change and replace the file in one rename through ReplaceFile. Values can be
 * written only after OpenKey succeeded, and CloseKey ends that.
 */
#include "platform/Registry.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Uses $XDG_CONFIG_HOME when it is set and non-empty, else ~/.config.
QString ConfigHome() {
    const QByteArray xdg = qgetenv("XDG_CONFIG_HOME");
    if (!xdg.isEmpty())
        return QString::fromLocal8Bit(xdg);
    return QDir::homePath() + QStringLiteral("/.config");
}

// Decodes little-endian UTF-16 two bytes at a time and stops at the first NUL, so bytes 41 00 42
// 00 00 00 43 00 give "AB"; a trailing odd byte is ignored.
QString DecodeUtf16LE(const QByteArray& data) {
    QString text;
    for (qsizetype i = 0; i + 1 < data.size(); i += 2) {
        const auto lo = static_cast<unsigned char>(data.at(i));
        const auto hi = static_cast<unsigned char>(data.at(i + 1));
        const char16_t c = static_cast<char16_t>(lo | (hi << 8));
        if (c == 0)
            break;
        text.append(QChar(c));
    }
    return text;
}

QString ErrnoText() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Owns one file descriptor and closes it on Reset or destruction; Release hands it out without
// closing it, and -1 means none.
class TFd {
public:
    explicit TFd(int fd = -1) : m_fd(fd) {}
    ~TFd() { Reset(); }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    int Get() const { return m_fd; }
    int Release() {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    void Reset(int fd = -1) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd;
};

// Loops over partial writes and retries after EINTR; a write returning 0 counts as failure so the
// loop cannot spin forever.
bool WriteFully(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// Reads a registry file; only a regular file of at most MaxRegistryFileSize bytes is read, so
// a FIFO, device or folder in its place never blocks or exhausts the reader.
// *missing is set when there is no file at all.
bool ReadRegistryFile(const QString& path, QByteArray* bytes, bool* missing, QString* error) {
    *missing = false;
    const QByteArray native = QFile::encodeName(path);
    // O_NONBLOCK keeps open from waiting for a writer when the path is a FIFO; the file type is
    // then checked on the open descriptor itself, so a file swapped in after the check cannot slip
    // through.
    TFd fd(::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.Get() < 0) {
        *missing = errno == ENOENT;
        *error = QStringLiteral("cannot read %1: %2").arg(path, ErrnoText());
        return false;
    }
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, ErrnoText());
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        *error = QStringLiteral("cannot read %1: not a regular file").arg(path);
        return false;
    }
    if (info.st_size > MaxRegistryFileSize) {
        *error = QStringLiteral("cannot read %1: larger than %2 bytes").arg(path).arg(MaxRegistryFileSize);
        return false;
    }
    bytes->clear();
    char buffer[64 * 1024];
    while (true) {
        const ssize_t n = ::read(fd.Get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            *error = QStringLiteral("cannot read %1: %2").arg(path, ErrnoText());
            return false;
        }
        if (n == 0)
            return true;
        // The size is checked again while reading because the file can grow after fstat.
        if (bytes->size() + n > MaxRegistryFileSize) {
            *error = QStringLiteral("cannot read %1: larger than %2 bytes").arg(path).arg(MaxRegistryFileSize);
            return false;
        }
        bytes->append(buffer, n);
    }
}

// The writers' lock: an exclusive flock on "<file>.lock", which the kernel drops when its holder
// dies. The holder removes the lock file before unlocking; a waiter that then holds a lock on a
// removed file tries again, so two writers never both think they hold it.
class TWriterLock {
public:
    // The lock file sits next to the registry file, so its folder must exist before Acquire;
    // CommitFile creates it first.
    explicit TWriterLock(const QString& filePath) : m_path(QFile::encodeName(filePath + QStringLiteral(".lock"))) {}
    // The body unlinks the lock file before the member m_fd closes the descriptor and releases the
    // flock, the order the waiters' inode check relies on.
    ~TWriterLock() {
        if (m_fd.Get() >= 0)
            ::unlink(m_path.constData());
    }
    TWriterLock(const TWriterLock&) = delete;
    TWriterLock& operator=(const TWriterLock&) = delete;

    bool Acquire(int timeoutMs, QString* error) {
        const QDeadlineTimer deadline(timeoutMs);
        while (true) {
            // Reopened by name on every round, because a lock won on an unlinked file excludes
            // nobody; O_NOFOLLOW refuses a symbolic link in the lock's place.
            TFd fd(::open(m_path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
            if (fd.Get() < 0) {
                *error = QStringLiteral("cannot create the lock %1: %2")
                             .arg(QFile::decodeName(m_path), ErrnoText());
                return false;
            }
            if (::flock(fd.Get(), LOCK_EX | LOCK_NB) == 0) {
                struct stat held {}, named {};
                // Equal device and inode of the held descriptor and of the file now under the name
                // prove that the locked file is the one other writers will open.
                if (::fstat(fd.Get(), &held) == 0 && ::stat(m_path.constData(), &named) == 0 &&
                    held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
                    m_fd.Reset(fd.Release());
                    return true;
                }
                continue; // the previous holder removed it meanwhile
            }
            // EWOULDBLOCK means another process holds the lock. Any other error ends with a
            // message, while a timeout returns false with error left empty, which CommitFile
            // reports as locked by another writer.
            if (errno != EWOULDBLOCK && errno != EINTR) {
                *error = QStringLiteral("cannot lock %1: %2").arg(QFile::decodeName(m_path), ErrnoText());
                return false;
            }
            if (deadline.hasExpired())
                return false;
            QThread::msleep(5);
        }
    }

private:
    QByteArray m_path;
    TFd m_fd;
};

// Replaces the file with bytes: written to an unnamed file in the same folder, linked under a
// fixed name and renamed over the file. A writer killed while writing leaves nothing behind; one
// killed between link and rename leaves the fixed name, which the next writer replaces.
bool ReplaceFile(const QString& path, const QByteArray& bytes, QString* error) {
    // A registry file that is a symbolic link stays one: its target is replaced.
    const QFileInfo link(path);
    // The staging name and the folder for the unnamed file come from the resolved target, so both
    // sit beside the real file and the rename stays within one file system.
    const QString resolved = link.isSymLink() ? link.symLinkTarget() : path;
    const QByteArray target = QFile::encodeName(resolved);
    const QByteArray staging = target + ".new";
    const QByteArray folder = QFile::encodeName(QFileInfo(resolved).absolutePath());
    struct stat existing {};
    // Permission bits of an existing file, setuid, setgid and sticky included, are copied onto the
    // new one; for a new file mode is 0 and the 0666 creation mode minus the umask stays.
    const mode_t mode = ::stat(target.constData(), &existing) == 0 ? (existing.st_mode & 07777) : 0;
    const auto fail = [&](const char* step) {
        *error = QStringLiteral("cannot write %1: %2: %3").arg(path, QString::fromLatin1(step), ErrnoText());
        return false;
    };

    ::unlink(staging.constData());
    // The unlink above clears a staging name left by a writer killed between link and rename,
    // which would make O_EXCL and linkat fail. named records whether the staging name exists and
    // must be removed on failure.
    bool named = false;
    // O_TMPFILE creates a file without a name in the folder; if the writer dies now the kernel
    // frees it and nothing remains on disk.
    TFd fd(::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
    if (fd.Get() < 0) {
        // A file system without unnamed files: write under the fixed name directly.
        fd.Reset(::open(staging.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (fd.Get() < 0)
            return fail("create");
        named = true;
    }
    const auto discard = [&] {
        if (named)
            ::unlink(staging.constData());
    };
    // fdatasync runs before the file gets its name, so the rename never puts a file whose data is
    // still unwritten in place of the old one.
    if ((mode != 0 && ::fchmod(fd.Get(), mode) != 0) || !WriteFully(fd.Get(), bytes) ||
        ::fdatasync(fd.Get()) != 0) {
        // Saved because the unlink in discard may change errno before fail formats its message.
        const int saved = errno;
        discard();
        errno = saved;
        return fail("write");
    }
    if (!named) {
        // Linking through /proc/self/fd with AT_SYMLINK_FOLLOW gives the unnamed file the staging
        // name; if that fails the descriptor closes and the unnamed file vanishes.
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd.Get());
        if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, staging.constData(), AT_SYMLINK_FOLLOW) != 0)
            return fail("link");
    }
    if (::rename(staging.constData(), target.constData()) != 0) {
        const int saved = errno;
        ::unlink(staging.constData());
        errno = saved;
        return fail("rename");
    }
    return true;
}

} // namespace

QString RegistryRootName(TRegistryRoot root) {
    return root == TRegistryRoot::CurrentUser ? QStringLiteral("HKEY_CURRENT_USER")
                                              : QStringLiteral("HKEY_LOCAL_MACHINE");
}

// A set, non-empty environment variable overrides the path of each root; otherwise the user root
// lives under the config home and the machine root at a fixed path under /etc.
QString RegistryFilePath(TRegistryRoot root) {
    const char* variable =
        root == TRegistryRoot::CurrentUser ? "KEST_USER_REGISTRY" : "KEST_MACHINE_REGISTRY";
    const QByteArray overridden = qgetenv(variable);
    if (!overridden.isEmpty())
        return QString::fromLocal8Bit(overridden);
    if (root == TRegistryRoot::CurrentUser)
        return ConfigHome() + QStringLiteral("/kestwerk/registry.reg");
    return QStringLiteral("/etc/kestwerk/registry.reg");
}

TRegistry::TRegistry(TRegistryRoot root) : TRegistry(root, RegistryFilePath(root)) {}

TRegistry::TRegistry(TRegistryRoot root, const QString& filePath)
    : m_root(root), m_filePath(filePath) {}

// Strips every leading and trailing backslash and prefixes the root name: "\Software\X\" under
// CurrentUser becomes "HKEY_CURRENT_USER\Software\X"; inner backslashes stay as they are.
QString TRegistry::FullPath(const QString& key) const {
    QString relative = key;
    while (relative.startsWith(u'\\'))
        relative.remove(0, 1);
    while (relative.endsWith(u'\\'))
        relative.chop(1);
    return RegistryRootName(m_root) + u'\\' + relative;
}

// A missing file is not an error: it loads as empty content, so keys can be opened or created
// before the first write. Any other read failure keeps the previous snapshot and sets the last
// error.
bool TRegistry::Load() {
    QByteArray bytes;
    bool missing = false;
    QString error;
    if (!ReadRegistryFile(m_filePath, &bytes, &missing, &error)) {
        if (!missing)
            return Fail(error);
        bytes.clear();
    }
    m_snapshot = TRegistryFile::Parse(bytes);
    return true;
}

bool TRegistry::Fail(const QString& message) {
    m_lastError = message;
    return false;
}

bool TRegistry::KeyExists(const QString& key) {
    return Load() && m_snapshot.KeyExists(FullPath(key));
}

bool TRegistry::OpenKeyReadOnly(const QString& key) {
    // Any open key is closed first, so a failed open leaves no key open.
    CloseKey();
    if (!Load())
        return false;
    const QString path = FullPath(key);
    if (!m_snapshot.KeyExists(path))
        return Fail(QStringLiteral("key not found: %1").arg(path));
    m_currentKey = path;
    return true;
}

bool TRegistry::OpenKey(const QString& key, bool canCreate) {
    CloseKey();
    if (!Load())
        return false;
    const QString path = FullPath(key);
    // Write access is checked before the key's existence, so a file that cannot be written refuses
    // even an existing key.
    if (!CanWriteFile())
        return Fail(QStringLiteral("%1 cannot be written").arg(m_filePath));
    if (!m_snapshot.KeyExists(path)) {
        if (!canCreate)
            return Fail(QStringLiteral("key not found: %1").arg(path));
        m_currentKey = path;
        m_writable = true;
        // A new key is stored at once by committing an empty change, since Commit creates the
        // current key; on failure the key is closed again so no write can follow.
        if (!Commit([](TRegistryFile&) {})) {
            CloseKey();
            return false;
        }
        return true;
    }
    m_currentKey = path;
    m_writable = true;
    return true;
}

// Like opening a key with write access: refused up front when the file (or, for a new file, the
// nearest existing folder on its path) is not writable.
bool TRegistry::CanWriteFile() const {
    // For a missing file the loop climbs parent by parent to the nearest existing folder, the one
    // mkpath in CommitFile would create folders under.
    QFileInfo info(m_filePath);
    if (info.exists())
        return info.isFile() && info.isWritable();
    QDir dir = info.absoluteDir();
    while (!dir.exists() && !dir.isRoot())
        dir.setPath(QFileInfo(dir.absolutePath()).absolutePath());
    return QFileInfo(dir.absolutePath()).isWritable();
}

void TRegistry::CloseKey() {
    m_currentKey.clear();
    m_writable = false;
}

// Reads only the snapshot taken by the last Load; with no key open every read reports no value.
const TRegistryValue* TRegistry::FindValue(const QString& name) const {
    if (m_currentKey.isEmpty())
        return nullptr;
    return m_snapshot.FindValue(m_currentKey, name);
}

bool TRegistry::ValueExists(const QString& name) const {
    return FindValue(name) != nullptr;
}

std::optional<qint32> TRegistry::ReadInteger(const QString& name) const {
    const TRegistryValue* value = FindValue(name);
    // A DWORD must hold exactly 4 bytes. WriteInteger stores the two's-complement bits, so -1 is
    // stored as FF FF FF FF and reads back as -1.
    if (!value || value->Type != rvtDword || value->Data.size() != 4)
        return std::nullopt;
    return qFromLittleEndian<qint32>(value->Data.constData());
}

std::optional<QString> TRegistry::ReadString(const QString& name) const {
    const TRegistryValue* value = FindValue(name);
    if (!value || (value->Type != rvtString && value->Type != rvtExpandString) ||
        value->Data.size() % 2 != 0)
        return std::nullopt;
    return DecodeUtf16LE(value->Data);
}

std::optional<QByteArray> TRegistry::ReadBinaryData(const QString& name) const {
    const TRegistryValue* value = FindValue(name);
    if (!value || value->Type != rvtBinary)
        return std::nullopt;
    return value->Data;
}

std::optional<double> TRegistry::ReadFloat(const QString& name) const {
    const std::optional<QByteArray> data = ReadBinaryData(name);
    // Floats are kept as 8-byte binary values holding the double's bit pattern in little-endian
    // order; any other size reads as no value.
    if (!data || data->size() != static_cast<qsizetype>(sizeof(double)))
        return std::nullopt;
    const quint64 bits = qFromLittleEndian<quint64>(data->constData());
    double result = 0;
    std::memcpy(&result, &bits, sizeof result);
    return result;
}

bool TRegistry::WriteInteger(const QString& name, qint32 value) {
    const auto dword = static_cast<std::uint32_t>(value);
    return Commit([&](TRegistryFile& file) {
        file.SetValue(m_currentKey, TRegistryValue::FromDword(name, dword));
    });
}

bool TRegistry::WriteString(const QString& name, const QString& value) {
    return Commit([&](TRegistryFile& file) {
        file.SetValue(m_currentKey, TRegistryValue::FromString(name, value));
    });
}

bool TRegistry::WriteBinaryData(const QString& name, const QByteArray& value) {
    return Commit([&](TRegistryFile& file) {
        file.SetValue(m_currentKey, TRegistryValue::FromBinary(name, value));
    });
}

bool TRegistry::WriteFloat(const QString& name, double value) {
    quint64 bits = 0;
    // memcpy moves the bits without reading the double through another type, and qToLittleEndian
    // fixes the byte order on any host, matching ReadFloat.
    std::memcpy(&bits, &value, sizeof bits);
    QByteArray data(sizeof bits, '\0');
    qToLittleEndian(bits, data.data());
    return WriteBinaryData(name, data);
}

bool TRegistry::DeleteValue(const QString& name) {
    return Commit([&](TRegistryFile& file) { file.DeleteValue(m_currentKey, name); });
}

bool TRegistry::DeleteKey(const QString& key) {
    const QString path = FullPath(key);
    const QString normalized = TRegistryFile::NormalizedPath(path);
    // Closes the open key when it is the deleted key or lies below it; appending a backslash to
    // both sides makes deleting A\B close A\B\C but not A\BC.
    if (!m_currentKey.isEmpty() &&
        (TRegistryFile::NormalizedPath(m_currentKey) + u'\\')
            .startsWith(normalized + u'\\'))
        CloseKey();
    if (!Load())
        return false;
    // Deleting a key that does not exist succeeds without touching the file.
    if (!m_snapshot.KeyExists(path))
        return true;
    if (!CanWriteFile())
        return Fail(QStringLiteral("%1 cannot be written").arg(m_filePath));
    return CommitFile([&](TRegistryFile& file) { file.DeleteKey(path); });
}

bool TRegistry::Commit(const std::function<void(TRegistryFile&)>& change) {
    if (!m_writable || m_currentKey.isEmpty())
        return Fail(QStringLiteral("no registry key is open for writing"));
    // The current key is created inside the change because the file is re-read under the lock, and
    // another writer may have removed the key since it was opened.
    return CommitFile([&](TRegistryFile& file) {
        file.CreateKey(m_currentKey);
        change(file);
    });
}

// Writes the file with CHANGE applied to its current contents, under the writers' lock.
bool TRegistry::CommitFile(const std::function<void(TRegistryFile&)>& change) {
    const QFileInfo info(m_filePath);
    if (!QDir().mkpath(info.absolutePath()))
        return Fail(QStringLiteral("cannot create folder %1").arg(info.absolutePath()));

    TWriterLock lock(m_filePath);
    QString error;
    if (!lock.Acquire(m_lockTimeoutMs, &error)) {
        return Fail(error.isEmpty() ? QStringLiteral("%1 is locked by another writer").arg(m_filePath)
                                    : error);
    }

    // Re-read under the lock so that values another writer stored meanwhile are kept.
    if (!Load())
        return false;
    // Changes go to a copy, so a refused or failed write leaves m_snapshot as just loaded; a file
    // without a header is left alone rather than overwritten.
    TRegistryFile file = m_snapshot;
    if (!file.HasHeader())
        return Fail(QStringLiteral("%1 is not a registry file; left unchanged").arg(m_filePath));
    change(file);

    if (!ReplaceFile(m_filePath, file.Serialize(), &error))
        return Fail(error);
    // The snapshot takes the changes only after the file was replaced.
    m_snapshot = std::move(file);
    return true;
}
