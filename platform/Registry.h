#pragma once

// The typed registry store: DWORD, string and binary values under two roots, each root kept in
// a file of the regedit export format. The current user's root lives in
// ${XDG_CONFIG_HOME:-~/.config}/kestwerk/registry.reg, the machine root in
// /etc/kestwerk/registry.reg; KEST_USER_REGISTRY and KEST_MACHINE_REGISTRY name other files.
//
// Reads see the file as it was when the key was opened. Every write re-reads the file under a
// lock (a second writer waits, then is refused; the lock goes with a writer that dies), changes
// the one value and replaces the file atomically, so a failed write leaves the previous file,
// concurrent writers lose nothing and lines the write did not change keep their bytes. Only a
// regular file of at most MaxRegistryFileSize bytes is read.
// A value of the wrong type or size reads as absent.

#include "platform/RegistryFile.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

inline constexpr qint64 MaxRegistryFileSize = 16 * 1024 * 1024;

enum class TRegistryRoot { CurrentUser, LocalMachine };

// "HKEY_CURRENT_USER" or "HKEY_LOCAL_MACHINE".
QString RegistryRootName(TRegistryRoot root);
// The file that holds a root, after the environment overrides.
QString RegistryFilePath(TRegistryRoot root);

class TRegistry {
public:
    explicit TRegistry(TRegistryRoot root);
    TRegistry(TRegistryRoot root, const QString& filePath);

    TRegistryRoot Root() const { return m_root; }
    QString FilePath() const { return m_filePath; }
    // Why the last failing operation failed.
    QString LastError() const { return m_lastError; }
    // How long a write waits for another writer's lock before it is refused.
    void SetLockTimeout(int milliseconds) { m_lockTimeoutMs = milliseconds; }

    bool KeyExists(const QString& key);
    // Opens an existing key for reading values. False when the key is absent or the file
    // cannot be read.
    bool OpenKeyReadOnly(const QString& key);
    // Opens a key for reading and writing, creating it (in the file) when canCreate is true.
    // False when the file cannot be written.
    bool OpenKey(const QString& key, bool canCreate);
    void CloseKey();
    bool HasCurrentKey() const { return !m_currentKey.isEmpty(); }
    QString CurrentPath() const { return m_currentKey; }

    bool ValueExists(const QString& name) const;
    std::optional<qint32> ReadInteger(const QString& name) const;        // a 4-byte DWORD
    std::optional<QString> ReadString(const QString& name) const;        // string or expand string
    std::optional<QByteArray> ReadBinaryData(const QString& name) const; // raw data
    std::optional<double> ReadFloat(const QString& name) const;          // 8 bytes, little-endian

    // Each write is committed to the file at once; false (with LastError) when no key is open
    // for writing, the file is not a registry file, another writer holds the lock too long or
    // the file cannot be written.
    bool WriteInteger(const QString& name, qint32 value);
    bool WriteString(const QString& name, const QString& value);
    bool WriteBinaryData(const QString& name, const QByteArray& value);
    bool WriteFloat(const QString& name, double value);
    bool DeleteValue(const QString& name);
    // Removes a key with its values and subkeys from the file (closing it when it is open);
    // other keys keep their lines. True when the key is gone afterwards, also when it never
    // was there.
    bool DeleteKey(const QString& key);

private:
    QString FullPath(const QString& key) const;
    bool Load();
    bool CanWriteFile() const;
    const TRegistryValue* FindValue(const QString& name) const;
    bool Commit(const std::function<void(TRegistryFile&)>& change);
    bool CommitFile(const std::function<void(TRegistryFile&)>& change);
    bool Fail(const QString& message);

    TRegistryRoot m_root;
    QString m_filePath;
    TRegistryFile m_snapshot;
    QString m_currentKey; // full path of the open key, empty when none
    bool m_writable = false;
    int m_lockTimeoutMs = 5000;
    QString m_lastError;
};
