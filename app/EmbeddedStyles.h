#pragma once

#include <QByteArray>
#include <QString>

// The bytes of one embedded style resource, addressed like the platform's typed resources:
// type "RT_STYLE" (tool-bar skins) or "VCLSTYLE" (visual styles) and a name such as
// "STYLE_LIGHT". Throws std::runtime_error when there is no such resource.
QByteArray EmbeddedStyleResource(const QString& type, const QString& name);
