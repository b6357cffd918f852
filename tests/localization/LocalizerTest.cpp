/*
 * Tests for TKestLocalizer working against the global resource-string repository. Each test builds
 * a localizer and switches it on, which loads language texts from the embedded resource or from an
 * .lng file. It then chooses a language by locale, name or index and checks the texts
 * KestLoadResString returns, plus how often the repository's listeners were told. The fixture
 * registers the string table, clears overrides and adds a counting listener before each test, then
 * undoes this afterwards, so every test starts from the English originals. Loading errors, saving,
 * changing the source, deferred settings, Assign, deletion and destruction are covered.
 */
#include "localization/KestLocalizationError.h"
#include "localization/KestLocalizer.h"
#include "localization/KestResourceStringsRepository.h"
#include "localization/LocalizationResStrings.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <stdexcept>

namespace {

// Counts TranslationChanged calls so that tests can compare them with the number of times the
// visible texts really changed.
struct CountingListener : IKestLocalizerListener {
    int calls = 0;
    void TranslationChanged() override { ++calls; }
};

class Localizer : public ::testing::Test {
protected:
    void SetUp() override {
        // Registration comes before the clear, so the clear finds the table and drops overrides an
        // earlier test may have left behind.
        RegisterLocalizationResStrings();
        KestClearResourceStrings();
        // The listener is added after the clear and removed before the final clear, so calls only
        // counts notifications raised inside the test body.
        ResourceStringsRepository().AddListener(&listener);
    }
    void TearDown() override {
        ResourceStringsRepository().RemoveListener(&listener);
        KestClearResourceStrings();
    }

    // Checks that every declared string currently loads as its original text, and streams the
    // string's name on failure so the mismatch can be found.
    void ExpectAllEnglish() {
        for (PResStringRec reference : LocalizationResStringList())
            EXPECT_EQ(KestLoadResString(reference), KestOriginalResString(reference))
                << reference->Name;
    }

    // Writes ABytes to a file in the temporary directory and returns its path. A failed open is
    // only a non-fatal expectation, so the test goes on and fails later when the file is read.
    QString WriteFile(const QString& AName, const QByteArray& ABytes) {
        const QString path = directory.filePath(AName);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(ABytes);
        return path;
    }

    CountingListener listener;
    // Removed together with its files when the fixture is destroyed, so files written by one test
    // never reach another.
    QTemporaryDir directory;
};

// The embedded resource holds one language, but switching on selects none of them. The index stays
// -1, the locale 0, the name reports the English original and no listener is told.
TEST_F(Localizer, SwitchingOnLoadsGermanWithoutChoosingIt) {
    TKestLocalizer localizer;
    localizer.SetActive(true);
    EXPECT_TRUE(localizer.Active());
    EXPECT_EQ(localizer.Languages().Count(), 1);
    EXPECT_EQ(localizer.LanguageIndex(), -1);
    EXPECT_EQ(localizer.Language(), QStringLiteral("English (Original translation)"));
    EXPECT_EQ(localizer.Locale(), 0u);
    EXPECT_EQ(listener.calls, 0);
    ExpectAllEnglish();
}

// A notification is expected only when the loaded texts change. Selecting 1031 gives one.
// Repeating the same locale, switching on again or naming the current language gives none.
// Switching off gives one and empties both the language list and the custom strings.
TEST_F(Localizer, LanguageCommandsNotifyExactlyWhenTextsChange) {
    TKestLocalizer localizer;
    localizer.SetActive(true);

    localizer.SetLocale(1031);
    EXPECT_EQ(listener.calls, 1);
    EXPECT_EQ(localizer.LanguageIndex(), 0);
    EXPECT_EQ(localizer.Locale(), 1031u);
    EXPECT_EQ(localizer.Language(), QStringLiteral("German"));
    EXPECT_EQ(KestLoadResString(&Main_StatusBarFmt), QStringLiteral("%d %s auf %d %s."));
    EXPECT_EQ(KestLoadResString(&DlgAbout_Caption), QString::fromUtf8("Über"));
    // Some texts are the same in German and English, so equal text here does not mean the German
    // entry was missed.
    EXPECT_EQ(KestLoadResString(&Main_Client), QStringLiteral("Client"));
    EXPECT_EQ(KestLoadResString(&Main_StyleModern), QStringLiteral("&Modern"));

    localizer.SetLocale(1031);
    localizer.SetActive(true);
    localizer.SetLanguage(QStringLiteral("German"));
    EXPECT_EQ(listener.calls, 1) << "choosing the active language again changes nothing";

    localizer.SetActive(false);
    EXPECT_EQ(listener.calls, 2);
    EXPECT_EQ(localizer.Languages().Count(), 0);
    EXPECT_EQ(localizer.Languages().CustomResStrings().Count(), 0);
    EXPECT_EQ(localizer.LanguageIndex(), -1);
    ExpectAllEnglish();

    // Switching off a localizer that is already off gives no further notification.
    localizer.SetActive(false);
    EXPECT_EQ(listener.calls, 2);
}

// Locale 1033 is not among the loaded languages, so the selection is cleared to -1. With German
// chosen first, this returns the texts to English and notifies once. With nothing chosen, no text
// changes and no listener is told.
TEST_F(Localizer, ChoosingALocaleThatIsNotLoaded) {
    struct Case {
        bool germanFirst;
        int notifications;
    };
    for (const Case c : {Case{true, 1}, Case{false, 0}}) {
        TKestLocalizer localizer;
        localizer.SetActive(true);
        if (c.germanFirst)
            localizer.SetLocale(1031);
        // Resets the counter after the German notification, so only the effect of choosing 1033 is
        // measured.
        listener.calls = 0;
        localizer.SetLocale(1033);
        EXPECT_EQ(listener.calls, c.notifications);
        EXPECT_EQ(localizer.LanguageIndex(), -1);
        EXPECT_EQ(localizer.Locale(), 0u);
        ExpectAllEnglish();
        localizer.SetActive(false);
    }
}

// With one loaded language, requests are clamped into the range -1..0. For example, 5 becomes 0
// and -7 becomes -1. Before switching on, the list is empty, so every request leaves -1.
TEST_F(Localizer, LanguageIndexIsClampedToTheLoadedLanguages) {
    struct Case {
        int requested;
        int expected;
    };
    const Case cases[] = {{5, 0}, {0, 0}, {-1, -1}, {-7, -1}};
    for (const Case& c : cases) {
        TKestLocalizer localizer;
        localizer.SetLanguageIndex(c.requested);
        EXPECT_EQ(localizer.LanguageIndex(), -1) << "no languages: nothing to choose";
        localizer.SetActive(true);
        localizer.SetLanguageIndex(c.requested);
        EXPECT_EQ(localizer.LanguageIndex(), c.expected) << c.requested;
        localizer.SetActive(false);
    }
}

// The OnTranslate hook sees each name with its English value before the localizer's own lookup. If
// handled is set, the hook's value is used even when empty. If handled is not set, changes the
// hook made to value are dropped and the German text is used.
TEST_F(Localizer, TranslateHookDecidesFirst) {
    TKestLocalizer localizer;
    QString englishSeen;
    localizer.SetOnTranslate([&](const QString& name, QString& value, bool& handled) {
        if (name == QStringLiteral("Main_On")) {
            englishSeen = value;
            value.clear();
            handled = true;
        } else if (name == QStringLiteral("Main_Off")) {
            value = QStringLiteral("ignored");
        }
    });
    localizer.SetActive(true);
    localizer.SetLocale(1031);
    EXPECT_EQ(englishSeen, QStringLiteral("On"));
    EXPECT_EQ(KestLoadResString(&Main_On), QString()) << "handled with an empty value";
    EXPECT_EQ(KestLoadResString(&Main_Off), QStringLiteral("Aus")) << "not handled";
    // The localizer's callback is set on the repository only while it translates. Afterwards the
    // earlier one, nullptr here, is back in place.
    EXPECT_EQ(ResourceStringsRepository().OnTranslateResString(), nullptr)
        << "the repository's callback is put back";
}

// A missing resource raises EResNotFound but leaves Active true with no languages. So a second
// SetActive(true) is a no-op, and retrying needs SetActive(false), a valid name and then
// SetActive(true).
TEST_F(Localizer, MissingResourceLeavesItSwitchedOnButEmpty) {
    TKestLocalizer localizer;
    localizer.SetResourceName(QStringLiteral("NOSUCHTEXT"));
    try {
        localizer.SetActive(true);
        ADD_FAILURE() << "no error";
    } catch (const EResNotFound& error) {
        EXPECT_EQ(error.Message(), QStringLiteral("Resource NOSUCHTEXT not found"));
    }
    EXPECT_TRUE(localizer.Active());
    EXPECT_EQ(localizer.Languages().Count(), 0);
    EXPECT_NO_THROW(localizer.SetActive(true)) << "a second attempt needs switching off first";

    localizer.SetActive(false);
    localizer.SetResourceName(QString::fromLatin1(TKestLocalizer::kDefaultResourceName));
    localizer.SetActive(true);
    EXPECT_EQ(localizer.Languages().Count(), 1);
}

// Unlike a missing resource, a file that cannot be opened raises EFOpenError and leaves the
// localizer switched off.
TEST_F(Localizer, UnreadableFileLeavesItSwitchedOff) {
    TKestLocalizer localizer;
    localizer.SetStorageType(lstIni);
    const QString missing = directory.filePath(QStringLiteral("missing.lng"));
    localizer.SetFileName(missing);
    try {
        localizer.SetActive(true);
        ADD_FAILURE() << "no error";
    } catch (const EFOpenError& error) {
        EXPECT_EQ(
            error.Message(),
            QStringLiteral("Cannot open file \"%1\". No such file or directory").arg(missing));
    }
    EXPECT_FALSE(localizer.Active());
    EXPECT_EQ(localizer.Languages().Count(), 0);
}

// The [1031] section is read, then loading fails with EConvertError at the second section header.
// Entries created before the failure stay in the list, the second one with locale 0, while the
// localizer stays off with nothing selected and nothing notified.
TEST_F(Localizer, MalformedFileKeepsWhatWasReadBeforeInactive) {
    const QString path = WriteFile(QStringLiteral("bad.lng"),
                                   "[1031]\r\nMain_On=\"Ein\"\r\n\r\n[resource strings]\r\n");
    TKestLocalizer localizer;
    localizer.SetStorageType(lstIni);
    localizer.SetFileName(path);
    EXPECT_THROW(localizer.SetActive(true), EConvertError);
    EXPECT_FALSE(localizer.Active());
    ASSERT_EQ(localizer.Languages().Count(), 2);
    EXPECT_EQ(localizer.Languages().GetItem(1).LocaleID(), 0u);
    EXPECT_EQ(localizer.LanguageIndex(), -1);
    EXPECT_EQ(listener.calls, 0);
}

// Writes the loaded languages in ANSI and in Unicode form, then loads each file into a fresh
// localizer and expects the same dictionary and custom strings. An empty file name writes nothing,
// and a successful save records the new file name.
TEST_F(Localizer, SaveToFileAndLoadItBackInBothForms) {
    TKestLocalizer source;
    source.SetActive(true);
    source.SaveToFile(QString(), true); // does nothing
    for (bool ansi : {true, false}) {
        const QString path =
            directory.filePath(ansi ? QStringLiteral("ansi.lng") : QStringLiteral("unicode.lng"));
        source.SaveToFile(path, ansi);
        EXPECT_EQ(source.FileName(), path);
        EXPECT_TRUE(source.Active()) << "saving keeps the loaded languages";

        TKestLocalizer copy;
        copy.SetStorageType(lstIni);
        copy.SetFileName(path);
        copy.SetActive(true);
        ASSERT_EQ(copy.Languages().Count(), 1);
        EXPECT_EQ(copy.Languages().GetItem(0).Dictionary(),
                  source.Languages().GetItem(0).Dictionary());
        EXPECT_EQ(copy.Languages().CustomResStrings(), source.Languages().CustomResStrings());
    }
    QFile ansiFile(directory.filePath(QStringLiteral("ansi.lng")));
    ASSERT_TRUE(ansiFile.open(QIODevice::ReadOnly));
    QFile embedded(QStringLiteral(":/KESTLOCALIZATION"));
    ASSERT_TRUE(embedded.open(QIODevice::ReadOnly));
    // The writer puts the originals in name order, the embedded text in registration order; the
    // German section is byte for byte what the writer produces.
    const QByteArray saved = ansiFile.readAll();
    const QByteArray original = embedded.readAll();
    const QByteArray originalsHeader("[Resource Strings]\r\n");
    // Everything before the originals header must match byte for byte. The equal total size then
    // holds because only the order of the original lines differs.
    EXPECT_EQ(saved.left(saved.indexOf(originalsHeader)),
              original.left(original.indexOf(originalsHeader)));
    EXPECT_EQ(saved.size(), original.size());

    // A path whose directory does not exist cannot be created, so saving raises EFCreateError.
    EXPECT_THROW(source.SaveToFile(directory.filePath(QStringLiteral("no/such/dir.lng")), true),
                 EFCreateError);
}

// Changing the file name switches the localizer off. That gives two notifications: one earlier for
// German, one for the fall back to English. Setting the storage type it already has keeps it on,
// while a different type switches it off.
TEST_F(Localizer, ChangingTheSourceSwitchesOff) {
    TKestLocalizer localizer;
    localizer.SetActive(true);
    localizer.SetLocale(1031);
    localizer.SetFileName(QStringLiteral("other.lng"));
    EXPECT_FALSE(localizer.Active());
    EXPECT_EQ(listener.calls, 2) << "one for German, one for falling back to English";
    ExpectAllEnglish();

    localizer.SetActive(true);
    localizer.SetStorageType(lstResource); // unchanged: stays on
    EXPECT_TRUE(localizer.Active());
    localizer.SetStorageType(lstIni);
    EXPECT_FALSE(localizer.Active());
}

// Between BeginLoading and Loaded, settings are only recorded, so nothing is active and nobody is
// told. Loaded applies them together: the localizer comes on with German and the file name is
// kept, with exactly one notification.
TEST_F(Localizer, SettingsMadeWhileLoadingApplyAfterwards) {
    TKestLocalizer localizer;
    localizer.BeginLoading();
    localizer.SetActive(true);
    localizer.SetLanguage(QStringLiteral("German"));
    localizer.SetFileName(QStringLiteral("kept.lng"));
    EXPECT_FALSE(localizer.Active());
    EXPECT_EQ(listener.calls, 0);

    localizer.Loaded();
    EXPECT_TRUE(localizer.Active());
    EXPECT_EQ(localizer.Locale(), 1031u);
    EXPECT_EQ(localizer.FileName(), QStringLiteral("kept.lng"));
    EXPECT_EQ(listener.calls, 1);
}

// The target is switched on first, so the copied locale 1031 can be applied to its loaded
// languages.
TEST_F(Localizer, AssignCopiesSourceAndLocale) {
    TKestLocalizer source;
    source.SetActive(true);
    source.SetLocale(1031);
    TKestLocalizer target;
    target.SetActive(true);
    target.Assign(source);
    EXPECT_EQ(target.Locale(), 1031u);
    EXPECT_EQ(target.FileName(), source.FileName());
    EXPECT_EQ(target.StorageType(), source.StorageType());
}

// With one language loaded, index 1 is out of range and Delete throws std::out_of_range. Deleting
// index 0, the selected language, resets the selection to -1 and notifies for the return to
// English.
TEST_F(Localizer, RemovingTheActiveLanguageFallsBackToEnglish) {
    TKestLocalizer localizer;
    localizer.SetActive(true);
    localizer.SetLocale(1031);
    EXPECT_THROW(localizer.Languages().Delete(1), std::out_of_range);
    localizer.Languages().Delete(0);
    EXPECT_EQ(localizer.LanguageIndex(), -1);
    EXPECT_EQ(listener.calls, 2);
    ExpectAllEnglish();
}

// Only the German selection is counted. Destroying a localizer that is still on does not notify
// the listener.
TEST_F(Localizer, DestroyingAnActiveLocalizerTellsNobody) {
    {
        TKestLocalizer localizer;
        localizer.SetActive(true);
        localizer.SetLocale(1031);
    }
    EXPECT_EQ(listener.calls, 1);
}

} // namespace
