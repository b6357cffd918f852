/*
 * Gives each test its own user registry file, user.reg, in a temporary folder that lives as long
 * as the object. The constructor points KEST_USER_REGISTRY at that file, and the destructor
 * restores the earlier value, or unsets the variable if it had none. Key opens the settings key in
 * that file for writing.
 */
#pragma once

// A private user registry file for one test, named by KEST_USER_REGISTRY while it lives.

#include "app/Settings.h"
#include "platform/Registry.h"

#include <QByteArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

class TPrivateUserRegistry {
public:
    // m_dir is declared first, so the temporary folder already exists when the body asks Path()
    // for the file name.
    TPrivateUserRegistry()
        : m_previous(qgetenv("KEST_USER_REGISTRY")),
          m_hadPrevious(qEnvironmentVariableIsSet("KEST_USER_REGISTRY")) {
        qputenv("KEST_USER_REGISTRY", Path().toLocal8Bit());
    }
    ~TPrivateUserRegistry() {
        if (m_hadPrevious)
            qputenv("KEST_USER_REGISTRY", m_previous);
        else
            qunsetenv("KEST_USER_REGISTRY");
    }
    TPrivateUserRegistry(const TPrivateUserRegistry&) = delete;
    TPrivateUserRegistry& operator=(const TPrivateUserRegistry&) = delete;

    QString Path() const { return m_dir.filePath(QStringLiteral("user.reg")); }

    // The settings key, open for writing.
    TRegistry Key() const {
        TRegistry registry(TRegistryRoot::CurrentUser, Path());
        EXPECT_TRUE(registry.OpenKey(SettingsKey, true));
        return registry;
    }

private:
    QTemporaryDir m_dir;
    QByteArray m_previous;
    bool m_hadPrevious;
};
