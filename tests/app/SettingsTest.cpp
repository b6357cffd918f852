/*
 * Checks how the window's language and UI style are chosen, reported and stored. TLanguageChoice
 * takes a number stored in the private registry file, then a -l switch, and with neither the
 * automatic choice, which follows the locale variables. It switches the localizer and notifies
 * listeners, and Save writes its number back through TSettings. Parameterized suites run the
 * switch spellings and the locale settings through one fixture. A forked writer killed at varying
 * moments checks that the settings file is always whole.
 */
#include "app/CommandLine.h"
#include "app/ImageLists.h"
#include "app/LanguageChoice.h"
#include "app/Settings.h"
#include "app/WindowRestore.h"

#include "SettingsFixture.h"

#include "localization/IKestLocalizerListener.h"
#include "localization/KestLocalizer.h"
#include "localization/KestResourceStringsRepository.h"
#include "localization/LocalizationResStrings.h"

#include <QFile>

#include <gtest/gtest.h>

#include <ostream>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Sets one environment variable for the test's lifetime.
class TScopedEnv {
public:
    // A null value unsets the variable. Both the old value and whether it was set are kept, so the
    // destructor can tell an unset variable from an empty one.
    TScopedEnv(const char* name, const char* value)
        : m_name(name), m_old(qgetenv(name)), m_had(qEnvironmentVariableIsSet(name)) {
        if (value)
            qputenv(name, value);
        else
            qunsetenv(name);
    }
    ~TScopedEnv() {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; each use here passes a string
    // literal.
    const char* m_name;
    QByteArray m_old;
    bool m_had;
};

// Counts the notifications and remembers the caption they would fetch.
class TCountingListener : public IKestLocalizerListener {
public:
    // Registering in the constructor and removing in the destructor means the repository never
    // keeps a pointer to a listener that is gone.
    TCountingListener() { ResourceStringsRepository().AddListener(this); }
    ~TCountingListener() override { ResourceStringsRepository().RemoveListener(this); }
    // The caption is read during the notification, so it shows the text the window would fetch at
    // that moment.
    void TranslationChanged() override {
        ++Count;
        Caption = KestLoadResString(&Main_FileExit);
    }
    int Count = 0;
    QString Caption;
};

class LanguageSetting : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterLocalizationResStrings(); }
    // The callback reaches the listener without going through the localizer. This is how a change
    // is reported when the localizer is off.
    void SetUp() override {
        m_choice = std::make_unique<TLanguageChoice>(m_localizer,
                                                     [this] { m_listener.TranslationChanged(); });
    }
    // The overrides are process-wide: the next test starts from the English texts.
    void TearDown() override { m_localizer.SetActive(false); }
    // The way the window closes: the language number goes back to the store.
    void Save() { ASSERT_TRUE(TSettings::WriteLanguageAndStyle(m_choice->Language(), "Modern")); }

    // Members are built in this order. The registry variable and the cleared locale (LANG set to
    // en_GB) are in place before the localizer and the choice exist. On destruction the order
    // reverses, so the choice goes first and the environment is restored last.
    TPrivateUserRegistry m_reg;
    TScopedEnv m_lcAll{"LC_ALL", nullptr};
    TScopedEnv m_lcMessages{"LC_MESSAGES", nullptr};
    TScopedEnv m_lang{"LANG", "en_GB.UTF-8"};
    TCountingListener m_listener;
    TKestLocalizer m_localizer;
    std::unique_ptr<TLanguageChoice> m_choice;
};

// Arguments follow a program name on the parsed command line; Expected is the language number the
// choice must end with and store.
struct TSwitchCase {
    const char* Name;
    QStringList Arguments;
    int Expected;
};

// Test names carry the case name; parameters print as it too.
void PrintTo(const TSwitchCase& c, std::ostream* os) {
    *os << c.Name;
}

class LanguageSwitchForms : public LanguageSetting,
                            public ::testing::WithParamInterface<TSwitchCase> {};

TEST_P(LanguageSwitchForms, ChooseTheLanguageWhenNoneIsStored) {
    const TSwitchCase& c = GetParam();
    // The list begins with a program name, as a real command line does, and the test's arguments
    // come after it.
    const TCommandLine options = ParseCommandLine(QStringList{"vorn-status-display"} + c.Arguments);
    m_choice->LoadLanguageSetting(options.Language);
    EXPECT_EQ(m_choice->Language(), c.Expected);
    // Saving and reading back shows that the automatic choice is stored as lnAutomatic itself, not
    // as the language it resolved to.
    Save();
    EXPECT_EQ(TSettings::ReadLanguage(), c.Expected);
}

// The case and slash forms are accepted, so "/L:DE" means German. An unknown code such as "fr"
// falls back to automatic, the same as giving no switch.
INSTANTIATE_TEST_SUITE_P(
    Settings, LanguageSwitchForms,
    ::testing::Values(TSwitchCase{"SeparateValue", {"-l", "de"}, lnGerman},
                      TSwitchCase{"Attached", {"-lde"}, lnGerman},
                      TSwitchCase{"Colon", {"-l:de"}, lnGerman},
                      TSwitchCase{"SlashUpperCase", {"/L:DE"}, lnGerman},
                      TSwitchCase{"English", {"-l", "EN"}, lnEnglish},
                      TSwitchCase{"UnknownLanguage", {"-l", "fr"}, lnAutomatic},
                      TSwitchCase{"NoSwitch", {}, lnAutomatic}),
    [](const auto& info) { return std::string(info.param.Name); });

// The key is released at the end of its block, before the choice reads the file.
TEST_F(LanguageSetting, AStoredLanguageWinsOverTheSwitch) {
    {
        TRegistry key = m_reg.Key();
        key.WriteInteger(QStringLiteral("Language"), lnEnglish);
    }
    m_choice->LoadLanguageSetting(QStringLiteral("de"));
    EXPECT_EQ(m_choice->Language(), lnEnglish);
    EXPECT_EQ(m_listener.Caption, QStringLiteral("Exit"));
    EXPECT_EQ(m_choice->EnglishImageIndex(), ciEnglishChosen);
}

// Three matches none of the known language numbers. The texts fall back to English, no menu item
// is checked, and Save writes the three back unchanged.
TEST_F(LanguageSetting, AnUnknownStoredNumberShowsEnglishChecksNothingAndIsKept) {
    {
        TRegistry key = m_reg.Key();
        key.WriteInteger(QStringLiteral("Language"), 3);
    }
    m_choice->LoadLanguageSetting(QStringLiteral("de"));
    // Loading sends exactly one notification, even though the stored number is not a known
    // language.
    EXPECT_EQ(m_listener.Count, 1);
    EXPECT_EQ(m_listener.Caption, QStringLiteral("Exit"));
    EXPECT_FALSE(m_choice->AutomaticChecked());
    EXPECT_FALSE(m_choice->EnglishChecked());
    EXPECT_FALSE(m_choice->GermanChecked());
    Save();
    EXPECT_EQ(TSettings::ReadLanguage(), 3);
}

// Each command switches the texts, checks its menu item and swaps the icons between their plain
// and chosen images.
TEST_F(LanguageSetting, CommandsSwitchTextsAndMarkTheirIcons) {
    m_choice->LanguageGermanExecute();
    EXPECT_EQ(m_listener.Caption, QStringLiteral("Beenden"));
    EXPECT_EQ(m_choice->GermanImageIndex(), ciGermanChosen);
    EXPECT_EQ(m_choice->EnglishImageIndex(), ciEnglish);
    EXPECT_TRUE(m_choice->GermanChecked());

    const int before = m_listener.Count;
    m_choice->LanguageEnglishExecute();
    EXPECT_EQ(m_listener.Count, before + 1);
    EXPECT_EQ(m_listener.Caption, QStringLiteral("Exit"));
    EXPECT_EQ(m_choice->GermanImageIndex(), ciGerman);
    EXPECT_EQ(m_choice->EnglishImageIndex(), ciEnglishChosen);

    // English again: the localizer is off, so the window is refreshed directly.
    m_choice->LanguageEnglishExecute();
    // Choosing the language that is already active still notifies once more.
    EXPECT_EQ(m_listener.Count, before + 2);
}

// A null field leaves that variable unset for the case.
struct TEnvironmentCase {
    const char* Name;
    const char* LcAll;
    const char* LcMessages;
    const char* Lang;
    const char* Caption;
};

// Test names carry the case name; parameters print as it too.
void PrintTo(const TEnvironmentCase& c, std::ostream* os) {
    *os << c.Name;
}

class AutomaticLanguage : public LanguageSetting,
                          public ::testing::WithParamInterface<TEnvironmentCase> {};

TEST_P(AutomaticLanguage, FollowsTheEnvironmentWithPlainIcons) {
    const TEnvironmentCase& c = GetParam();
    // These override the fixture's own settings for this test's body and are restored before the
    // fixture's, in reverse order.
    TScopedEnv all("LC_ALL", c.LcAll);
    TScopedEnv messages("LC_MESSAGES", c.LcMessages);
    TScopedEnv lang("LANG", c.Lang);
    m_choice->LanguageAutomaticExecute();
    EXPECT_EQ(m_listener.Caption, QString::fromUtf8(c.Caption));
    EXPECT_TRUE(m_choice->AutomaticChecked());
    EXPECT_EQ(m_choice->GermanImageIndex(), ciGerman);
    EXPECT_EQ(m_choice->EnglishImageIndex(), ciEnglish);
}

// LC_ALL comes before LC_MESSAGES, which comes before LANG. Any German region, such as de_AT or
// de_CH, gives German, and with nothing set the texts are English.
INSTANTIATE_TEST_SUITE_P(
    Settings, AutomaticLanguage,
    ::testing::Values(TEnvironmentCase{"Lang", nullptr, nullptr, "de_DE.UTF-8", "Beenden"},
                      TEnvironmentCase{"AustrianGerman", nullptr, nullptr, "de_AT", "Beenden"},
                      TEnvironmentCase{"LcAllFirst", "en_US.UTF-8", nullptr, "de_DE", "Exit"},
                      TEnvironmentCase{"LcMessages", nullptr, "de_CH.UTF-8", "en_US", "Beenden"},
                      TEnvironmentCase{"Nothing", nullptr, nullptr, nullptr, "Exit"}),
    [](const auto& info) { return std::string(info.param.Name); });

// Without a stored value the style name reads as Modern. Names match in any letter case, an
// unknown name gives nullopt, and each style's own name maps back to it.
TEST(Settings, StyleNamesInAnyLetterCase) {
    TPrivateUserRegistry reg;
    EXPECT_EQ(TSettings::ReadUIStyleName(), QStringLiteral("Modern"));
    {
        TRegistry key = reg.Key();
        key.WriteString(QStringLiteral("UIStyle"), QStringLiteral("dARk"));
    }
    EXPECT_EQ(UIStyleFromName(TSettings::ReadUIStyleName()), uisDark);
    EXPECT_EQ(UIStyleFromName(QStringLiteral("LIGHT")), uisLight);
    EXPECT_EQ(UIStyleFromName(QStringLiteral("Classic")), std::nullopt);
    for (TUIStyle style : {uisLight, uisModern, uisDark})
        EXPECT_EQ(UIStyleFromName(GetUIStyleName(style)), style);
}

// The store replaces the file atomically: a writer killed at any moment leaves either the old
// or the new file, never a torn one.
TEST(Settings, AWriterKilledMidwayNeverLeavesATornFile) {
    // German and Dark are written first. A whole file must then hold either German or the child's
    // English, never a missing or other value.
    TPrivateUserRegistry reg;
    ASSERT_TRUE(TSettings::WriteLanguageAndStyle(lnGerman, QStringLiteral("Dark")));
    for (int round = 0; round < 20; ++round) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child writes the window placement as well as the language and style, so the kill
            // can land in either kind of write. It loops until it is killed and never returns into
            // the test.
            TWindowRestore restore;
            restore.SetMonitorLayout(TMonitorLayout{{QRect(0, 0, 1920, 1080)}, 0});
            restore.InitWindowRestore(SettingsKey);
            for (;;) {
                TSettings::WriteLanguageAndStyle(lnEnglish, QStringLiteral("Light"));
                restore.WriteWindowPlacement();
            }
        }
        // The delay grows by 1.5 ms each round, from 2 ms in round 0 to 30.5 ms in round 19, so
        // the kill falls at different points of the writes.
        usleep(static_cast<useconds_t>(2000 + round * 1500));
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);

        // The raw file is parsed on its own as well as read through TSettings, so a torn write
        // would show up as a missing header or a parse issue.
        QFile file(reg.Path());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const TRegistryFile parsed = TRegistryFile::Parse(file.readAll());
        EXPECT_TRUE(parsed.HasHeader());
        EXPECT_TRUE(parsed.Issues().empty()) << "round " << round;
        const std::optional<int> language = TSettings::ReadLanguage();
        ASSERT_TRUE(language.has_value());
        EXPECT_TRUE(*language == lnGerman || *language == lnEnglish);
    }
}

} // namespace
