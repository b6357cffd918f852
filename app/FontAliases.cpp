#include "app/FontAliases.h"

#include <QFile>

#include <fontconfig/fontconfig.h>

QString LoadFontAliases() {
    Q_INIT_RESOURCE(fonts);
    QFile file(QStringLiteral(":/fonts/fonts.conf"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("the embedded font configuration is missing");
    const QByteArray text = file.readAll();

    // A configuration of the process's own: the system's files, then ours. It replaces the
    // current one only once it is complete, so a failure leaves fontconfig as it was.
    FcConfig* config = FcInitLoadConfig();
    if (config == nullptr)
        return QStringLiteral("fontconfig cannot load the system configuration");
    if (!FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(text.constData()),
                                        FcTrue) ||
        !FcConfigBuildFonts(config) || !FcConfigSetCurrent(config)) {
        FcConfigDestroy(config);
        return QStringLiteral("fontconfig rejected the font configuration");
    }
    // The current configuration holds its own reference now.
    FcConfigDestroy(config);
    return {};
}
