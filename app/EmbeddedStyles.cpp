#include "app/EmbeddedStyles.h"

#include <QFile>

#include <mutex>
#include <stdexcept>

// The resources live in a static library: register them before the first look-up.
static void RegisterStyleResources() {
    Q_INIT_RESOURCE(styles);
}

QByteArray EmbeddedStyleResource(const QString& type, const QString& name) {
    static std::once_flag registered;
    std::call_once(registered, RegisterStyleResources);
    QFile file(QStringLiteral(":/%1/%2").arg(type, name));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(
            QStringLiteral("no embedded resource %1 of type %2").arg(name, type).toStdString());
    return file.readAll();
}
