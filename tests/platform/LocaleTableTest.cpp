/*
 * Checks the LocaleTable lookups: numeric locale ids to display names and ANSI code pages, POSIX
 * locale names to ids, and how UserDefaultUILanguage picks the user's language from LC_ALL,
 * LC_MESSAGES and LANG. Unknown ids read as "<unknown>" with code page 1252, and unknown, C or
 * POSIX names map to 0.
 */
#include "platform/LocaleTable.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

TEST(LocaleTable, NamesAndCodePagesOfKnownAndUnknownLocales) {
    struct Case {
        std::uint32_t id;
        const char* name;
        int codePage;
    };
    // 0, 1 and the largest 32-bit id stand for unknown ids, which all fall back to the same name
    // and code page.
    const Case cases[] = {
        {1031, "German", 1252}, {1033, "English", 1252}, {1049, "Russian", 1251},
        {1045, "Polish", 1250}, {1041, "Japanese", 932}, {3079, "German (Austria)", 1252},
        {0, "<unknown>", 1252}, {1, "<unknown>", 1252},  {0xFFFFFFFFu, "<unknown>", 1252},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LocaleDisplayName(c.id), QString::fromUtf8(c.name)) << c.id;
        EXPECT_EQ(LocaleAnsiCodePage(c.id), c.codePage) << c.id;
    }
    EXPECT_EQ(SystemAnsiCodePage(), 1252);
}

TEST(LocaleTable, PosixNamesMapToLocaleIdentifiers) {
    struct Case {
        const char* posix;
        std::uint32_t id;
    };
    // Codeset and @modifier suffixes are ignored and case does not matter. A country without its
    // own entry (de_BE) and a bare language fall back to the language's main id. C, POSIX, empty
    // and unknown names give 0.
    const Case cases[] = {
        {"de_DE.UTF-8", 1031},
        {"de_AT@euro", 3079},
        {"de_BE.UTF-8", 1031},
        {"de", 1031},
        {"en_GB", 2057},
        {"EN_us.utf8", 1033},
        {"C", 0},
        {"POSIX", 0},
        {"", 0},
        {"xx_YY", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LocaleIdFromPosixName(QString::fromUtf8(c.posix)), c.id) << c.posix;
}

// Sets environment variables for the duration of a test and restores them afterwards.
class ScopedEnvironment {
public:
    // Restores in the order the variables were set; each saved entry records whether the variable
    // existed, so an absent one is unset again rather than left empty.
    ~ScopedEnvironment() {
        for (auto& [name, value] : FSaved) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }
    void Set(const std::string& name, const char* value) {
        // The old value is copied into a string at once, since a pointer from getenv may no longer
        // be valid after setenv or unsetenv.
        const char* old = std::getenv(name.c_str());
        FSaved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value)
            setenv(name.c_str(), value, 1);
        else
            unsetenv(name.c_str());
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> FSaved;
};

TEST(LocaleTable, UserLanguageFollowsTheFirstSetLocaleVariable) {
    struct Case {
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        std::uint32_t id;
    };
    // LC_ALL beats LC_MESSAGES, which beats LANG; an empty variable counts as unset; C.UTF-8 or
    // nothing at all gives 1033 rather than 0.
    const Case cases[] = {
        {nullptr, nullptr, "de_DE.UTF-8", 1031}, {nullptr, "de_CH.UTF-8", "en_US.UTF-8", 2055},
        {"fr_FR", "de_DE", "de_DE", 1036},       {"", "", "de_AT", 3079},
        {nullptr, nullptr, "C.UTF-8", 1033},     {nullptr, nullptr, nullptr, 1033},
    };
    for (const Case& c : cases) {
        // A fresh object per case, so each case's variables are restored before the next case sets
        // its own.
        ScopedEnvironment environment;
        environment.Set("LC_ALL", c.lcAll);
        environment.Set("LC_MESSAGES", c.lcMessages);
        environment.Set("LANG", c.lang);
        EXPECT_EQ(UserDefaultUILanguage(), c.id) << (c.lang ? c.lang : "(unset)");
    }
}

} // namespace
