/*
 * Turns the INI-like skin text into a map of elements, each with an optional entry per TSkinState,
 * and answers colour lookups from it. FromResource decodes an embedded resource as UTF-8, splits
 * it into lines and hands them to Parse. Parse reads the lines once, tracking the current section,
 * and throws TSkinFormatError naming the 1-based line at the first thing it cannot read. Colours
 * are "$" plus eight hexadecimal digits or a name from the table, matched ignoring case. The
 * lookups go by case-folded element name and give nullptr or clNone for whatever the skin left
 * out.
 */
#include "app/SkinData.h"

#include "app/EmbeddedStyles.h"

#include <QStringDecoder>

namespace {

struct TNamedColor {
    const char* Name;
    TColor Color;
};

const TNamedColor NamedColors[] = {
    {"clBlack", clBlack},
    {"clMaroon", clMaroon},
    {"clGreen", clGreen},
    {"clOlive", clOlive},
    {"clNavy", clNavy},
    {"clPurple", clPurple},
    {"clTeal", clTeal},
    {"clGray", clGray},
    {"clSilver", clSilver},
    {"clRed", clRed},
    {"clLime", clLime},
    {"clYellow", clYellow},
    {"clBlue", clBlue},
    {"clFuchsia", clFuchsia},
    {"clAqua", clAqua},
    {"clWhite", clWhite},
    {"clMoneyGreen", clMoneyGreen},
    {"clSkyBlue", clSkyBlue},
    {"clCream", clCream},
    {"clMedGray", clMedGray},
    {"clNone", clNone},
    {"clDefault", clDefault},
    {"clScrollBar", clScrollBar},
    {"clBackground", clBackground},
    {"clActiveCaption", clActiveCaption},
    {"clInactiveCaption", clInactiveCaption},
    {"clMenu", clMenu},
    {"clWindow", clWindow},
    {"clWindowFrame", clWindowFrame},
    {"clMenuText", clMenuText},
    {"clWindowText", clWindowText},
    {"clCaptionText", clCaptionText},
    {"clActiveBorder", clActiveBorder},
    {"clInactiveBorder", clInactiveBorder},
    {"clAppWorkSpace", clAppWorkSpace},
    {"clHighlight", clHighlight},
    {"clHighlightText", clHighlightText},
    {"clBtnFace", clBtnFace},
    {"clBtnShadow", clBtnShadow},
    {"clGrayText", clGrayText},
    {"clBtnText", clBtnText},
    {"clInactiveCaptionText", clInactiveCaptionText},
    {"clBtnHighlight", clBtnHighlight},
    {"cl3DDkShadow", cl3DDkShadow},
    {"cl3DLight", cl3DLight},
    {"clInfoText", clInfoText},
    {"clInfoBk", clInfoBk},
    {"clHotLight", clHotLight},
    {"clGradientActiveCaption", clGradientActiveCaption},
    {"clGradientInactiveCaption", clGradientInactiveCaption},
    {"clMenuHighlight", clMenuHighlight},
    {"clMenuBar", clMenuBar},
};

// Indexed by TSkinState value, so the order must follow the enum: StateByName casts the matching
// index back to the state.
const char* const StateNames[SkinStateCount] = {"Normal", "Disabled", "HotTrack",
                                                "Pushed", "Checked",  "CheckedAndHotTrack"};

std::optional<TSkinState> StateByName(const QString& name) {
    for (int i = 0; i < SkinStateCount; ++i)
        if (name.compare(QLatin1String(StateNames[i]), Qt::CaseInsensitive) == 0)
            return static_cast<TSkinState>(i);
    return std::nullopt;
}

[[noreturn]] void Fail(int line, const QString& message) {
    throw TSkinFormatError(QStringLiteral("skin line %1: %2").arg(line).arg(message).toStdString());
}

TColor ColorField(const QString& text, int line) {
    const std::optional<TColor> color = ParseSkinColor(text);
    if (!color)
        Fail(line, QStringLiteral("not a colour: \"%1\"").arg(text));
    return *color;
}

// Example: "2, $00FFFFFF, clBtnFace, clNone, clNone" gives fill type sftVerticalGradient and four
// colours; four or six fields, a non-number fill type, or one outside
// sftNone..sftHorizontalGradient throw.
TSkinPaint PaintFields(const QString& value, int line) {
    const QStringList fields = value.split(u',');
    if (fields.size() != 5)
        Fail(line, QStringLiteral("expected a fill type and four colours"));
    bool ok = false;
    TSkinPaint paint;
    paint.FillType = fields.at(0).trimmed().toInt(&ok);
    if (!ok || paint.FillType < sftNone || paint.FillType > sftHorizontalGradient)
        Fail(line, QStringLiteral("unknown fill type \"%1\"").arg(fields.at(0).trimmed()));
    for (int i = 0; i < 4; ++i)
        paint.Colors[i] = ColorField(fields.at(i + 1).trimmed(), line);
    return paint;
}

} // namespace

std::optional<TColor> ParseSkinColor(const QString& text) {
    if (text.startsWith(u'$')) {
        const QString digits = text.mid(1);
        bool ok = false;
        const uint value = digits.toUInt(&ok, 16);
        // toUInt alone would accept fewer digits or a sign, so exactly eight characters and no
        // leading sign are demanded: "$00FF00" (six digits) gives nullopt.
        if (!ok || digits.size() != 8 || digits.startsWith(u'+') || digits.startsWith(u'-'))
            return std::nullopt;
        return static_cast<TColor>(value);
    }
    for (const TNamedColor& named : NamedColors)
        if (text.compare(QLatin1String(named.Name), Qt::CaseInsensitive) == 0)
            return named.Color;
    return std::nullopt;
}

TSkinData TSkinData::Parse(const QStringList& lines) {
    TSkinData skin;
    TElement* current = nullptr;
    // Counts every section header; only the first one is treated differently.
    int sections = 0; // the first section describes the skin itself
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const int lineNumber = static_cast<int>(i + 1);
        const QString line = lines.at(i).trimmed();
        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        if (line.startsWith(u'[')) {
            if (!line.endsWith(u']') || line.size() < 3)
                Fail(lineNumber, QStringLiteral("malformed section"));
            const QString name = line.mid(1, line.size() - 2).trimmed();
            // The first section sets no current element, so its lines take the skin-description
            // branch below.
            if (++sections == 1)
                continue;
            // operator[] creates or reuses the element, so sections repeated in any letter case
            // merge into one, keeping the last spelling as Name; later lines overwrite only the
            // parts they set.
            TElement& element = skin.m_elements[name.toCaseFolded()];
            element.Name = name;
            current = &element;
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        // Rejects lines without '=' and lines starting with it (an empty key).
        if (eq <= 0)
            Fail(lineNumber, QStringLiteral("expected key=value"));
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        // A key=value line before any section fails; in the first section only Name is kept, its
        // other keys are skipped.
        if (!current) {
            if (sections == 0)
                Fail(lineNumber, QStringLiteral("value outside any section"));
            if (key.compare(QStringLiteral("Name"), Qt::CaseInsensitive) == 0)
                skin.m_name = value;
            continue; // the first section's other lines describe the skin
        }
        const qsizetype dot = key.indexOf(u'.');
        // The key needs a state before a dot: "hottrack.Body" gives sksHotTrack and part "Body",
        // while "Body" or ".Body" fail.
        const std::optional<TSkinState> state = dot > 0 ? StateByName(key.left(dot)) : std::nullopt;
        if (!state)
            Fail(lineNumber, QStringLiteral("unknown state in \"%1\"").arg(key));
        const QString part = key.mid(dot + 1);
        // Created on the first line for that state, so a state given only a TextColor still has
        // Body and Borders at sftNone with clNone colours.
        std::optional<TSkinStateEntry>& entry = current->States[*state];
        if (!entry)
            entry.emplace();
        if (part.compare(QStringLiteral("Body"), Qt::CaseInsensitive) == 0)
            entry->Body = PaintFields(value, lineNumber);
        else if (part.compare(QStringLiteral("Borders"), Qt::CaseInsensitive) == 0)
            entry->Borders = PaintFields(value, lineNumber);
        else if (part.compare(QStringLiteral("TextColor"), Qt::CaseInsensitive) == 0)
            entry->TextColor = ColorField(value, lineNumber);
        else
            Fail(lineNumber, QStringLiteral("unknown entry \"%1\"").arg(part));
    }
    // Checked after all lines, so Name may stand anywhere in the first section; a text with no
    // sections fails here.
    if (skin.m_name.isEmpty())
        throw TSkinFormatError("skin without a Name line in its first section");
    return skin;
}

TSkinData TSkinData::FromResource(const QString& resourceName) {
    const QByteArray bytes = EmbeddedStyleResource(QStringLiteral("RT_STYLE"), resourceName);
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder(bytes);
    if (decoder.hasError())
        throw TSkinFormatError(
            QStringLiteral("skin %1 is not UTF-8 text").arg(resourceName).toStdString());
    // CRLF pairs become single LFs so splitting on LF yields the lines.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return Parse(text.split(u'\n'));
}

// Map order is by case-folded key, not file order.
QStringList TSkinData::Elements() const {
    QStringList names;
    for (const auto& [folded, element] : m_elements)
        names.append(element.Name);
    return names;
}

const TSkinStateEntry* TSkinData::Entry(const QString& element, TSkinState state) const {
    const auto it = m_elements.find(element.toCaseFolded());
    // The state range check guards a state value cast from an out-of-range int.
    if (it == m_elements.end() || state < 0 || state >= SkinStateCount)
        return nullptr;
    const std::optional<TSkinStateEntry>& entry = it->second.States[state];
    return entry ? &*entry : nullptr;
}

TColor TSkinData::BodyColor(const QString& element, TSkinState state, int colorNumber) const {
    const TSkinStateEntry* entry = Entry(element, state);
    // colorNumber is 1-based: 1 to 4 select Colors[0] to Colors[3]; 0 or 5 give clNone, as does an
    // element or state the skin lacks.
    if (!entry || colorNumber < 1 || colorNumber > 4)
        return clNone;
    return entry->Body.Colors[colorNumber - 1];
}

TColor TSkinData::BorderColor(const QString& element, TSkinState state, int colorNumber) const {
    const TSkinStateEntry* entry = Entry(element, state);
    if (!entry || colorNumber < 1 || colorNumber > 4)
        return clNone;
    return entry->Borders.Colors[colorNumber - 1];
}

TColor TSkinData::TextColor(const QString& element, TSkinState state) const {
    const TSkinStateEntry* entry = Entry(element, state);
    return entry ? entry->TextColor : clNone;
}
