/*
 * Maps numeric locale identifiers to display names and ANSI code pages through one fixed table,
 * and turns POSIX locale names and the locale environment variables into those identifiers. Every
 * lookup is a linear scan of the table. Unknown identifiers fall back to a placeholder name or the
 * constant system code page, and unknown POSIX languages to 0 or English (United States).
 */
#include "platform/LocaleTable.h"

#include <QLatin1StringView>

#include <cstdlib>
#include <iterator>

namespace {

// One table row; Language and Region are compared exactly against the parts of a POSIX name after
// those are turned to lowercase and uppercase respectively.
struct LocaleEntry {
    std::uint32_t Id;
    const char* Language; // ISO 639 code
    const char* Region;   // ISO 3166 code
    const char* DisplayName;
    int AnsiCodePage;
};

// Returned by UserDefaultUILanguage when no variable names a known language; it equals the Id of
// the en-US row.
constexpr std::uint32_t kEnglishUnitedStates = 1033;
constexpr int kWesternEuropeanCodePage = 1252;

// The first entry of each language is its main locale.
constexpr LocaleEntry kLocales[] = {
    {1025, "ar", "SA", "Arabic", 1256},
    {1026, "bg", "BG", "Bulgarian", 1251},
    {1027, "ca", "ES", "Catalan", 1252},
    {1028, "zh", "TW", "Chinese (Traditional)", 950},
    {2052, "zh", "CN", "Chinese (Simplified)", 936},
    {1029, "cs", "CZ", "Czech", 1250},
    {1030, "da", "DK", "Danish", 1252},
    {1031, "de", "DE", "German", 1252},
    {2055, "de", "CH", "German (Switzerland)", 1252},
    {3079, "de", "AT", "German (Austria)", 1252},
    {4103, "de", "LU", "German (Luxembourg)", 1252},
    {5127, "de", "LI", "German (Liechtenstein)", 1252},
    {1032, "el", "GR", "Greek", 1253},
    {1033, "en", "US", "English", 1252},
    {2057, "en", "GB", "English (United Kingdom)", 1252},
    {3081, "en", "AU", "English (Australia)", 1252},
    {4105, "en", "CA", "English (Canada)", 1252},
    {6153, "en", "IE", "English (Ireland)", 1252},
    {1034, "es", "ES", "Spanish", 1252},
    {2058, "es", "MX", "Spanish (Mexico)", 1252},
    {1035, "fi", "FI", "Finnish", 1252},
    {1036, "fr", "FR", "French", 1252},
    {2060, "fr", "BE", "French (Belgium)", 1252},
    {3084, "fr", "CA", "French (Canada)", 1252},
    {4108, "fr", "CH", "French (Switzerland)", 1252},
    {1037, "he", "IL", "Hebrew", 1255},
    {1038, "hu", "HU", "Hungarian", 1250},
    {1039, "is", "IS", "Icelandic", 1252},
    {1040, "it", "IT", "Italian", 1252},
    {2064, "it", "CH", "Italian (Switzerland)", 1252},
    {1041, "ja", "JP", "Japanese", 932},
    {1042, "ko", "KR", "Korean", 949},
    {1043, "nl", "NL", "Dutch", 1252},
    {2067, "nl", "BE", "Dutch (Belgium)", 1252},
    {1044, "nb", "NO", "Norwegian (Bokm\u00e5l)", 1252},
    {1045, "pl", "PL", "Polish", 1250},
    {1046, "pt", "BR", "Portuguese (Brazil)", 1252},
    {2070, "pt", "PT", "Portuguese (Portugal)", 1252},
    {1048, "ro", "RO", "Romanian", 1250},
    {1049, "ru", "RU", "Russian", 1251},
    {1050, "hr", "HR", "Croatian", 1250},
    {1051, "sk", "SK", "Slovak", 1250},
    {1053, "sv", "SE", "Swedish", 1252},
    {1054, "th", "TH", "Thai", 874},
    {1055, "tr", "TR", "Turkish", 1254},
    {1058, "uk", "UA", "Ukrainian", 1251},
    {1060, "sl", "SI", "Slovenian", 1250},
    {1061, "et", "EE", "Estonian", 1257},
    {1062, "lv", "LV", "Latvian", 1257},
    {1063, "lt", "LT", "Lithuanian", 1257},
    {1066, "vi", "VN", "Vietnamese", 1258},
};

// Returns the row with that Id, or null; no Id occurs twice in the table, so row order matters
// only for LocaleIdFromPosixName.
const LocaleEntry* FindById(std::uint32_t ALocaleId) {
    for (const LocaleEntry& entry : kLocales) {
        if (entry.Id == ALocaleId)
            return &entry;
    }
    return nullptr;
}

} // namespace

// Returns the same constant on every host; neither the environment nor the system locale is
// consulted.
int SystemAnsiCodePage() {
    return kWesternEuropeanCodePage;
}

QString LocaleDisplayName(std::uint32_t ALocaleId) {
    const LocaleEntry* entry = FindById(ALocaleId);
    return entry ? QString::fromUtf8(entry->DisplayName) : QStringLiteral("<unknown>");
}

int LocaleAnsiCodePage(std::uint32_t ALocaleId) {
    const LocaleEntry* entry = FindById(ALocaleId);
    return entry ? entry->AnsiCodePage : SystemAnsiCodePage();
}

// Example: "de_AT.UTF-8@euro" loses "@euro", then ".UTF-8", leaving language "de" and region "AT",
// which gives 3079. "de_BR" finds no BR row and falls back to 1031, the first "de" row; so does
// plain "de", whose empty region matches no row.
std::uint32_t LocaleIdFromPosixName(const QString& APosixName) {
    // language[_REGION][.codeset][@modifier]
    QString name = APosixName.section(QLatin1Char('@'), 0, 0).section(QLatin1Char('.'), 0, 0);
    // Case is normalized so "DE_at" matches like "de_AT"; a name without an underscore yields an
    // empty region.
    const QString language = name.section(QLatin1Char('_'), 0, 0).toLower();
    const QString region = name.section(QLatin1Char('_'), 1, 1).toUpper();
    if (language.isEmpty())
        return 0;
    const LocaleEntry* mainLocale = nullptr;
    for (const LocaleEntry& entry : kLocales) {
        if (language != QLatin1StringView(entry.Language))
            continue;
        // Set only by the first row of the language, which the table order makes its main locale.
        if (!mainLocale)
            mainLocale = &entry;
        if (region == QLatin1StringView(entry.Region))
            return entry.Id;
    }
    return mainLocale ? mainLocale->Id : 0;
}

std::uint32_t UserDefaultUILanguage() {
    // Only the first set, non-empty variable is parsed: LANG is ignored when LC_ALL is "C", and an
    // unknown language there yields English rather than a later variable's value.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (!value || !*value)
            continue;
        const std::uint32_t id = LocaleIdFromPosixName(QString::fromLocal8Bit(value));
        return id ? id : kEnglishUnitedStates;
    }
    return kEnglishUnitedStates;
}
