/*
 * Applies the language commands to the localizer and records which language was picked and which
 * menu icons mark it. German turns the localizer on with GermanLocale. English turns it off, or
 * calls the refresh callback when it was off already. Automatic picks one of those two from the
 * user's interface language. Each command first switches and then sets the language number and
 * both icon indices.
 */
#include "app/LanguageChoice.h"

#include "app/ImageLists.h"
#include "localization/KestLocalizer.h"
#include "platform/LocaleTable.h"

namespace {

constexpr std::uint32_t GermanLocale = 1031;
constexpr std::uint32_t PrimaryLanguageGerman = 7;

} // namespace

TLanguageChoice::TLanguageChoice(TKestLocalizer& ALocalizer,
                                 std::function<void()> ATranslationChanged)
    : m_localizer(ALocalizer), m_translationChanged(std::move(ATranslationChanged)),
      m_nGermanImage(ciGerman), m_nEnglishImage(ciEnglish) {}

void TLanguageChoice::SwitchToGerman() {
    m_localizer.SetActive(true);
    m_localizer.SetLocale(GermanLocale);
}

void TLanguageChoice::SwitchToEnglish() {
    // Switching the localizer off reports the English texts itself; when it is already off
    // nobody would, so the window is refreshed directly.
    if (m_localizer.Active())
        m_localizer.SetActive(false);
    else if (m_translationChanged)
        m_translationChanged();
}

void TLanguageChoice::LanguageGermanExecute() {
    SwitchToGerman();
    // The chosen language's icon gets its "chosen" form and the other goes back to plain;
    // Automatic below resets both to plain.
    m_nLanguage = lnGerman;
    m_nGermanImage = ciGermanChosen;
    m_nEnglishImage = ciEnglish;
}

void TLanguageChoice::LanguageEnglishExecute() {
    SwitchToEnglish();
    m_nLanguage = lnEnglish;
    m_nGermanImage = ciGerman;
    m_nEnglishImage = ciEnglishChosen;
}

void TLanguageChoice::LanguageAutomaticExecute() {
    // Only the low byte of the interface language is compared, so every regional variant whose low
    // byte equals PrimaryLanguageGerman counts as German.
    if ((UserDefaultUILanguage() & 0xFF) == PrimaryLanguageGerman)
        SwitchToGerman();
    else
        SwitchToEnglish();
    m_nLanguage = lnAutomatic;
    m_nGermanImage = ciGerman;
    m_nEnglishImage = ciEnglish;
}

void TLanguageChoice::LoadLanguageSetting(const QString& ASwitchValue) {
    // StartLanguage chooses between the stored number and the command-line switch; the result then
    // runs like a menu command.
    RunLanguageCommand(TSettings::StartLanguage(TSettings::ReadLanguage(), ASwitchValue));
}

void TLanguageChoice::RunLanguageCommand(int ALanguage) {
    switch (ALanguage) {
    case lnAutomatic:
        LanguageAutomaticExecute();
        break;
    case lnGerman:
        LanguageGermanExecute();
        break;
    case lnEnglish:
        LanguageEnglishExecute();
        break;
    default:
        // The localizer is left as it is and the icons keep their indices; only the number is
        // kept, so Language() returns it and it is saved again.
        m_nLanguage = ALanguage;
        if (m_translationChanged)
            m_translationChanged();
        break;
    }
}
