/*
 * Reads and writes the per-user language and UI style values under SettingsKey in the current
 * user's registry, and maps style values to and from their stored names through one table. The
 * readers open the key read-only and fall back (nullopt, "Modern") when it is absent,
 * StartLanguage combines a stored language with a command-line switch, and the writer opens the
 * key, creating it, and writes both values together.
 */
#include "app/Settings.h"

#include "platform/Registry.h"

namespace {

const QString ValueLanguage = QStringLiteral("Language");
const QString ValueUIStyle = QStringLiteral("UIStyle");

struct TNamedStyle {
    TUIStyle Style;
    const char* Name;
};
// Compared in this order when a stored name is applied.
constexpr TNamedStyle NamedStyles[] = {
    {uisLight, "Light"},
    {uisModern, "Modern"},
    {uisDark, "Dark"},
};

} // namespace

// A style missing from the table also gives "Modern", so every value maps to one of the three
// stored names.
QString GetUIStyleName(TUIStyle AStyle) {
    for (const TNamedStyle& named : NamedStyles)
        if (named.Style == AStyle)
            return QString::fromLatin1(named.Name);
    return QStringLiteral("Modern");
}

// Example: "dark" or "DARK" give uisDark; "" or "Classic" give nullopt, leaving the caller to
// choose a default.
std::optional<TUIStyle> UIStyleFromName(const QString& AName) {
    for (const TNamedStyle& named : NamedStyles)
        if (AName.compare(QLatin1String(named.Name), Qt::CaseInsensitive) == 0)
            return named.Style;
    return std::nullopt;
}

std::optional<int> TSettings::ReadLanguage() {
    TRegistry registry(TRegistryRoot::CurrentUser);
    if (!registry.OpenKeyReadOnly(SettingsKey))
        return std::nullopt;
    return registry.ReadInteger(ValueLanguage);
}

QString TSettings::ReadUIStyleName() {
    TRegistry registry(TRegistryRoot::CurrentUser);
    if (!registry.OpenKeyReadOnly(SettingsKey))
        return GetUIStyleName(uisModern);
    // A stored name is returned unchecked, so an unknown one still needs UIStyleFromName to reject
    // it.
    return registry.ReadString(ValueUIStyle).value_or(GetUIStyleName(uisModern));
}

int TSettings::StartLanguage(std::optional<int> AStored, const QString& ASwitchValue) {
    // No stored value and a stored lnAutomatic are treated alike. Example: nullopt with switch
    // "EN" gives lnEnglish; a stored lnGerman ignores the switch.
    const int stored = AStored.value_or(lnAutomatic);
    if (stored != lnAutomatic)
        return stored;
    if (ASwitchValue.compare(QLatin1String("de"), Qt::CaseInsensitive) == 0)
        return lnGerman;
    if (ASwitchValue.compare(QLatin1String("en"), Qt::CaseInsensitive) == 0)
        return lnEnglish;
    return lnAutomatic;
}

bool TSettings::WriteLanguageAndStyle(int ALanguage, const QString& AStyleName) {
    TRegistry registry(TRegistryRoot::CurrentUser);
    if (!registry.OpenKey(SettingsKey, true))
        return false;
    // The && skips the style write once the language write fails, so false can mean the language
    // alone was written.
    const bool written = registry.WriteInteger(ValueLanguage, ALanguage) &&
                         registry.WriteString(ValueUIStyle, AStyleName);
    registry.CloseKey();
    return written;
}
