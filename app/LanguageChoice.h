#pragma once

// The three language commands: German, English and Automatic (German when the user's interface
// language is German, whatever the region; English otherwise). They switch the localizer, which
// puts the German texts in place and tells every listening window, and they keep the chosen
// language number and the icons that mark it in the menus.

#include "app/Settings.h"

#include <functional>

class TKestLocalizer;

class TLanguageChoice {
public:
    // ATranslationChanged refreshes the window's texts where the localizer does not report
    // (English chosen while no translation was loaded).
    TLanguageChoice(TKestLocalizer& ALocalizer, std::function<void()> ATranslationChanged);

    void LanguageGermanExecute();
    void LanguageEnglishExecute();
    void LanguageAutomaticExecute();

    // Start-up: the stored language, else the command line's switch value (de or en), else
    // Automatic; then its command.
    void LoadLanguageSetting(const QString& ASwitchValue);

    // Runs the command of a language number; for a number none of the three commands stands
    // for, only refreshes the texts (English) and keeps the number, so it is stored back.
    void RunLanguageCommand(int ALanguage);

    int Language() const { return m_nLanguage; }
    // Icons of LanguageGerman and LanguageEnglish in the command images: the chosen one is
    // marked, both are plain under Automatic.
    int GermanImageIndex() const { return m_nGermanImage; }
    int EnglishImageIndex() const { return m_nEnglishImage; }

    // What the update handlers check.
    bool AutomaticChecked() const { return m_nLanguage == lnAutomatic; }
    bool EnglishChecked() const { return m_nLanguage == lnEnglish; }
    bool GermanChecked() const { return m_nLanguage == lnGerman; }

private:
    void SwitchToGerman();
    void SwitchToEnglish();

    TKestLocalizer& m_localizer;
    std::function<void()> m_translationChanged;
    int m_nLanguage = lnAutomatic;
    int m_nGermanImage;
    int m_nEnglishImage;
};
