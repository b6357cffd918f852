/*
 * Reads and writes the stored form of a visual style and turns it into a palette. Encode puts the
 * signature before the zlib stream of the UTF-8 text. Parse checks the signature, inflates the
 * rest and walks the INI lines, tracking the current section; it keeps only the Style name and the
 * SystemColors entries. Any malformed line throws TStyleDataError, so a style is either read whole
 * or not at all. Palette maps the stored system colours onto QPalette roles.
 */
#include "app/VisualStyleData.h"

#include "app/EmbeddedStyles.h"
#include "app/SkinData.h"
#include "display/ColorScheme.h"

#include <QtEndian>

#include <cstring>

namespace {

// qUncompress wants the zlib stream behind a 4-byte size hint; it grows its buffer as needed.
QByteArray Inflate(const QByteArray& stream) {
    // The hint is four times the stream's size, capped at 1 MiB; a 1000-byte stream gives 4000.
    // qUncompress returns an empty array for a damaged stream, and Parse reports that as damage.
    QByteArray framed(4, '\0');
    const quint32 hint = static_cast<quint32>(qMin<qsizetype>(stream.size() * 4, 1 << 20));
    qToBigEndian(hint, framed.data());
    framed.append(stream);
    return qUncompress(framed);
}

[[noreturn]] void Fail(const QString& message) {
    throw TStyleDataError(message.toStdString());
}

} // namespace

// Level 9 is the strongest compression; mid(4) drops Qt's size prefix, so only the signature and
// the bare stream are stored, and Inflate puts a hint back.
QByteArray TVisualStyleData::Encode(const QString& text) {
    // qCompress gives the same 4-byte size prefix followed by the zlib stream.
    return QByteArray(Signature) + qCompress(text.toUtf8(), 9).mid(4);
}

TVisualStyleData TVisualStyleData::Parse(const QByteArray& data) {
    const qsizetype signatureLength = static_cast<qsizetype>(std::strlen(Signature));
    if (!data.startsWith(Signature))
        Fail(QStringLiteral("not a visual style: the signature \"%1\" is missing").arg(Signature));
    const QByteArray stream = data.mid(signatureLength);
    // An empty stream is not inflated, and an empty result also counts as damage, so even an
    // encoded empty text is rejected here.
    const QByteArray inflated = stream.isEmpty() ? QByteArray() : Inflate(stream);
    if (inflated.isEmpty())
        Fail(QStringLiteral("visual style data is damaged"));

    TVisualStyleData style;
    QString section;
    // Error messages give i + 1, a 1-based count that includes blank and comment lines.
    const QStringList lines = QString::fromUtf8(inflated).split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = lines.at(i).trimmed();
        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        // Section names are trimmed and compared case-insensitively; keys under any other section,
        // and Style keys other than Name, are skipped without error.
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            section = line.mid(1, line.size() - 2).trimmed();
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        // eq == 0 is a line that begins with '='; since the line is trimmed, a positive eq always
        // leaves a non-empty key.
        if (eq <= 0)
            Fail(QStringLiteral("visual style line %1: expected key=value").arg(i + 1));
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if (section.compare(QStringLiteral("Style"), Qt::CaseInsensitive) == 0 &&
            key.compare(QStringLiteral("Name"), Qt::CaseInsensitive) == 0) {
            style.m_name = value;
        } else if (section.compare(QStringLiteral("SystemColors"), Qt::CaseInsensitive) == 0) {
            // Both sides are parsed before either check, so an unknown name is reported before a
            // bad value on the same line.
            const std::optional<TColor> which = ParseSkinColor(key);
            const TColor color = ParseHexColor(value);
            if (!which || !IsSystemColor(*which))
                Fail(QStringLiteral("visual style line %1: unknown system colour \"%2\"")
                         .arg(i + 1)
                         .arg(key));
            if (color == ColorSchemeNoColor)
                Fail(QStringLiteral("visual style line %1: not a colour: \"%2\"")
                         .arg(i + 1)
                         .arg(value));
            // A repeated key overwrites the earlier one, so the last line wins.
            style.m_systemColors[*which] = color;
        }
    }
    // A name is required even when colours were read.
    if (style.m_name.isEmpty())
        Fail(QStringLiteral("visual style without a name"));
    return style;
}

TVisualStyleData TVisualStyleData::FromResource(const QString& resourceName) {
    return Parse(EmbeddedStyleResource(QStringLiteral("VCLSTYLE"), resourceName));
}

TColor TVisualStyleData::SystemColor(TColor systemColor) const {
    const auto it = m_systemColors.find(systemColor);
    // Only system colours are ever stored by Parse, so any other argument misses and gives clNone.
    return it == m_systemColors.end() ? clNone : it->second;
}

QPalette TVisualStyleData::Palette() const {
    // Roles the style leaves undefined keep the values of a default-constructed QPalette.
    QPalette palette;
    auto set = [&](QPalette::ColorGroup group, QPalette::ColorRole role, TColor system) {
        const TColor color = SystemColor(system);
        if (color != clNone)
            palette.setColor(group, role, ToQColor(color));
    };
    const struct {
        QPalette::ColorRole Role;
        TColor System;
    } roles[] = {
        {QPalette::Window, clBtnFace},
        {QPalette::WindowText, clWindowText},
        {QPalette::Base, clWindow},
        {QPalette::AlternateBase, clBtnHighlight},
        {QPalette::Text, clWindowText},
        {QPalette::Button, clBtnFace},
        {QPalette::ButtonText, clBtnText},
        {QPalette::Highlight, clHighlight},
        {QPalette::HighlightedText, clHighlightText},
        {QPalette::ToolTipBase, clInfoBk},
        {QPalette::ToolTipText, clInfoText},
        {QPalette::Light, cl3DLight},
        {QPalette::Midlight, clBtnHighlight},
        {QPalette::Mid, clBtnShadow},
        {QPalette::Dark, clBtnShadow},
        {QPalette::Shadow, cl3DDkShadow},
        {QPalette::Link, clHotLight},
        {QPalette::PlaceholderText, clGrayText},
    };
    // All groups come first, then the Disabled text roles are overridden with clGrayText; doing it
    // the other way round would let the All pass overwrite the disabled colours.
    for (const auto& r : roles)
        set(QPalette::All, r.Role, r.System);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        set(QPalette::Disabled, role, clGrayText);
    return palette;
}
