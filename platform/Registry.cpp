#include "platform/Registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <QtEndian>

#include <cstring>

namespace {

QString ConfigHome() {
    const QByteArray xdg = qgetenv("XDG_CONFIG_HOME");
    if (!xdg.isEmpty())
        return QString::fromLocal8Bit(xdg);
    return QDir::homePath() + QStringLiteral("/.config");
}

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

} // namespace

QString RegistryRootName(TRegistryRoot root) {
    return root == TRegistryRoot::CurrentUser ? QStringLiteral("HKEY_CURRENT_USER")
                                              : QStringLiteral("HKEY_LOCAL_MACHINE");
}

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

QString TRegistry::FullPath(const QString& key) const {
    QString relative = key;
    while (relative.startsWith(u'\\'))
        relative.remove(0, 1);
    while (relative.endsWith(u'\\'))
        relative.chop(1);
    return RegistryRootName(m_root) + u'\\' + relative;
}

bool TRegistry::Load() {
    QFile file(m_filePath);
    if (!file.exists()) {
        m_snapshot = TRegistryFile();
        return true;
    }
    if (!file.open(QIODevice::ReadOnly))
        return Fail(QStringLiteral("cannot read %1: %2").arg(m_filePath, file.errorString()));
    m_snapshot = TRegistryFile::Parse(file.readAll());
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
    if (!CanWriteFile())
        return Fail(QStringLiteral("%1 cannot be written").arg(m_filePath));
    if (!m_snapshot.KeyExists(path)) {
        if (!canCreate)
            return Fail(QStringLiteral("key not found: %1").arg(path));
        m_currentKey = path;
        m_writable = true;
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
    std::memcpy(&bits, &value, sizeof bits);
    QByteArray data(sizeof bits, '\0');
    qToLittleEndian(bits, data.data());
    return WriteBinaryData(name, data);
}

bool TRegistry::DeleteValue(const QString& name) {
    return Commit([&](TRegistryFile& file) { file.DeleteValue(m_currentKey, name); });
}

bool TRegistry::Commit(const std::function<void(TRegistryFile&)>& change) {
    if (!m_writable || m_currentKey.isEmpty())
        return Fail(QStringLiteral("no registry key is open for writing"));
    const QFileInfo info(m_filePath);
    if (!QDir().mkpath(info.absolutePath()))
        return Fail(QStringLiteral("cannot create folder %1").arg(info.absolutePath()));

    QLockFile lock(m_filePath + QStringLiteral(".lock"));
    if (!lock.tryLock(m_lockTimeoutMs))
        return Fail(QStringLiteral("%1 is locked by another writer").arg(m_filePath));

    // Re-read under the lock so that values another writer stored meanwhile are kept.
    if (!Load())
        return false;
    TRegistryFile file = m_snapshot;
    if (!file.HasHeader())
        return Fail(QStringLiteral("%1 is not a registry file; left unchanged").arg(m_filePath));
    file.CreateKey(m_currentKey);
    change(file);

    QSaveFile out(m_filePath);
    if (!out.open(QIODevice::WriteOnly))
        return Fail(QStringLiteral("cannot write %1: %2").arg(m_filePath, out.errorString()));
    const QByteArray bytes = file.Serialize();
    if (out.write(bytes) != bytes.size() || !out.commit())
        return Fail(QStringLiteral("cannot write %1: %2").arg(m_filePath, out.errorString()));
    m_snapshot = std::move(file);
    return true;
}
