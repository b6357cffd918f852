/*
 * Tests for the global resource-string repository. Declared strings are registered under their
 * names in a table sorted without regard to letter case. Originals are looked up by name or by
 * reference, per-string overrides are set with KestSetResourceString and removed with
 * KestClearResourceStrings, and Translate walks the names through a handler. Listeners are
 * notified in the order they were added. The fixture registers and clears before each test and
 * clears again afterwards, so overrides never pass from one test to the next.
 */
#include "localization/KestResourceStringsRepository.h"
#include "localization/LocalizationResStrings.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

class ResourceStrings : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterLocalizationResStrings();
        KestClearResourceStrings();
    }
    void TearDown() override { KestClearResourceStrings(); }

    // Dereferences the repository's table directly, so it relies on registration in SetUp having
    // filled it.
    const TKestResourceStrings& Registered() { return *ResourceStringsRepository().Strings(); }
};

struct CountingListener : IKestLocalizerListener {
    int calls = 0;
    void TranslationChanged() override { ++calls; }
};

// All 100 declared strings must be found by name, map back to the same reference and carry their
// declared UTF-8 text as their value.
TEST_F(ResourceStrings, EveryDeclaredStringIsRegisteredOnceUnderItsOwnName) {
    const auto& declared = LocalizationResStringList();
    ASSERT_EQ(declared.size(), 100u);
    ASSERT_EQ(Registered().ResStringsCount(), static_cast<int>(declared.size()));
    for (PResStringRec reference : declared) {
        const int index = Registered().GetIndexByName(QString::fromLatin1(reference->Name));
        ASSERT_GE(index, 0) << reference->Name;
        EXPECT_EQ(Registered().GetReference(index), reference) << reference->Name;
        EXPECT_EQ(Registered().GetValues(index), QString::fromUtf8(reference->Text));
    }
}

// A strictly-less comparison between neighbours proves both the sorted order and that no two names
// differ only in letter case.
TEST_F(ResourceStrings, RegisteredNamesAreSortedIgnoringCase) {
    for (int index = 1; index < Registered().ResStringsCount(); ++index) {
        EXPECT_LT(Registered().GetNames(index - 1).compare(Registered().GetNames(index),
                                                           Qt::CaseInsensitive),
                  0);
    }
}

TEST_F(ResourceStrings, RightsLineFollowsCopyrightInRegistrationOrder) {
    const auto& declared = LocalizationResStringList();
    auto copyright = std::find(declared.begin(), declared.end(), &DlgAbout_Copyright);
    ASSERT_NE(copyright, declared.end());
    EXPECT_EQ(*(copyright + 1), &DlgAbout_Rights);
    EXPECT_EQ(KestLoadResString(&DlgAbout_Rights), QStringLiteral("All rights reserved."));
}

// Without overrides, each lookup by reference returns the declared English text, punctuation and
// accelerator markers included.
TEST_F(ResourceStrings, LookupWithoutOverridesGivesEnglish) {
    struct Case {
        PResStringRec reference;
        const char* english;
    };
    const Case cases[] = {
        {&Main_StatusBarFmt, "%d %s on %d %s."},
        {&Main_ClientBringToFront, "&Bring to Front"},
        {&Main_HardwareHandle, "Hardw. Handle"},
        {&Main_FilterUpper, "Filter (63..32)"},
        {&Main_DeviceManagerNotStarted, "VORN Device Manager service not started!"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KestLoadResString(c.reference), QString::fromUtf8(c.english));
}

// An override replaces the loaded text, even when it is empty, while GetOriginalValue still
// returns the English text. A later override replaces an earlier one, and clearing restores every
// original.
TEST_F(ResourceStrings, OverridesReplaceTheEnglishTextUntilCleared) {
    KestSetResourceString(&Main_Off, QStringLiteral("Aus"));
    KestSetResourceString(&Main_On, QString());
    EXPECT_EQ(KestLoadResString(&Main_Off), QStringLiteral("Aus"));
    EXPECT_EQ(KestLoadResString(&Main_On), QString()) << "an empty override stays empty";
    EXPECT_EQ(KestLoadResString(&Main_Active), QStringLiteral("Active"));
    EXPECT_EQ(ResourceStringsRepository().GetOriginalValue(QStringLiteral("Main_Off")),
              QStringLiteral("Off"));

    KestSetResourceString(&Main_Off, QStringLiteral("Ausgeschaltet"));
    EXPECT_EQ(KestLoadResString(&Main_Off), QStringLiteral("Ausgeschaltet"));

    KestClearResourceStrings();
    EXPECT_EQ(KestLoadResString(&Main_Off), QStringLiteral("Off"));
    EXPECT_EQ(KestLoadResString(&Main_On), QStringLiteral("On"));
}

// Name lookup ignores letter case but returns the stored spelling. An unknown name gives index -1,
// and its original value is an empty string.
TEST_F(ResourceStrings, NameLookupIgnoresLetterCase) {
    EXPECT_EQ(Registered().GetNames(Registered().GetIndexByName(QStringLiteral("main_active"))),
              QStringLiteral("Main_Active"));
    EXPECT_EQ(Registered().GetIndexByName(QStringLiteral("Main_Nothing")), -1);
    EXPECT_EQ(ResourceStringsRepository().GetOriginalValue(QStringLiteral("MAIN_CLIENT")),
              QStringLiteral("Client"));
    EXPECT_EQ(ResourceStringsRepository().GetOriginalValue(QStringLiteral("Main_Nothing")),
              QString());
}

// When a name differs from one already added only in letter case, the later Add is dropped. Here
// B_NAME is lost, so index 1 keeps Main_On from the first b_Name. Sorting ignores case, so A_Name
// comes first.
TEST(ResourceStringSet, AddKeepsTheFirstOfTwoNamesDifferingInCase) {
    TKestResourceStrings strings([](TKestResourceStrings& s) {
        s.Add(QStringLiteral("b_Name"), &Main_On);
        s.Add(QStringLiteral("A_Name"), &Main_Off);
        s.Add(QStringLiteral("B_NAME"), &Main_Active);
    });
    ASSERT_EQ(strings.ResStringsCount(), 2);
    EXPECT_EQ(strings.GetNames(0), QStringLiteral("A_Name"));
    EXPECT_EQ(strings.GetNames(1), QStringLiteral("b_Name"));
    EXPECT_EQ(strings.GetReference(1), &Main_On);
    strings.Clear();
    EXPECT_EQ(strings.ResStringsCount(), 0);
}

// Once the table is filled, further RegisterStrings calls are ignored, so neither the count nor
// the lookups change.
TEST_F(ResourceStrings, LaterRegistrationsAreIgnored) {
    ResourceStringsRepository().RegisterStrings(
        [](TKestResourceStrings& s) { s.Add(QStringLiteral("Extra_Name"), &Main_On); });
    EXPECT_EQ(Registered().ResStringsCount(),
              static_cast<int>(LocalizationResStringList().size()));
    EXPECT_EQ(Registered().GetIndexByName(QStringLiteral("Extra_Name")), -1);
}

// Translate with no handler changes no text. With a handler, it visits each registered name once,
// in sorted table order, passing the reference whose Name matches.
TEST_F(ResourceStrings, TranslateVisitsEveryStringInNameOrderOnlyWithAHandler) {
    auto& repository = ResourceStringsRepository();
    repository.SetOnTranslateResString(nullptr);
    repository.Translate();
    EXPECT_EQ(KestLoadResString(&Main_Active), QStringLiteral("Active"));

    QStringList visited;
    repository.SetOnTranslateResString([&](const QString& name, PResStringRec reference) {
        visited << name;
        EXPECT_EQ(QString::fromLatin1(reference->Name), name);
    });
    repository.Translate();
    repository.SetOnTranslateResString(nullptr);

    ASSERT_EQ(visited.size(), static_cast<int>(LocalizationResStringList().size()));
    for (int index = 0; index < visited.size(); ++index)
        EXPECT_EQ(visited[index], Registered().GetNames(index));
}

// Adding a listener a second time is ignored and keeps its first position. A removed listener is
// not told, so the order is 1, 2. Once all are removed, notifying calls nobody.
TEST_F(ResourceStrings, ListenersAreToldOnceEachInTheOrderAdded) {
    auto& repository = ResourceStringsRepository();
    std::vector<int> order;
    struct OrderedListener : IKestLocalizerListener {
        std::vector<int>* order;
        int id;
        OrderedListener(std::vector<int>* o, int i) : order(o), id(i) {}
        void TranslationChanged() override { order->push_back(id); }
    };
    OrderedListener first(&order, 1), second(&order, 2), removed(&order, 3);
    repository.AddListener(&first);
    repository.AddListener(&second);
    repository.AddListener(&first);
    repository.AddListener(&removed);
    repository.RemoveListener(&removed);

    repository.NotifyListeners();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));

    repository.RemoveListener(&first);
    repository.RemoveListener(&second);
    repository.NotifyListeners();
    EXPECT_EQ(order.size(), 2u);
}

// The remover is told first and removes the victim, which was added after it. The same
// notification round then skips the victim, so removals take effect at once.
TEST_F(ResourceStrings, ListenerThatRemovesAnotherDuringNotificationIsSafe) {
    auto& repository = ResourceStringsRepository();
    CountingListener victim;
    struct Remover : IKestLocalizerListener {
        IKestLocalizerListener* other = nullptr;
        void TranslationChanged() override { ResourceStringsRepository().RemoveListener(other); }
    } remover;
    remover.other = &victim;
    repository.AddListener(&remover);
    repository.AddListener(&victim);
    repository.NotifyListeners();
    EXPECT_EQ(victim.calls, 0);
    repository.RemoveListener(&remover);
}

} // namespace
