#pragma once

// The per-user settings of the monitor in the current user's registry, key
// "Software\Kestwerk\VORN Status Display\3.0": "Language" (0 automatic, 7 German, 9 English),
// "UIStyle" ("Light", "Modern" or "Dark") and the window placement (TWindowRestore). They are
// read once at start-up and written once when the window closes.

#include "display/ColorScheme.h"

#include <QString>

#include <optional>

inline const QString SettingsKey = QStringLiteral("Software\\Kestwerk\\VORN Status Display\\3.0");

// The operating system's primary language numbers.
enum TLanguageNumber : int { lnAutomatic = 0, lnGerman = 7, lnEnglish = 9 };

// "Light", "Modern" or "Dark".
QString GetUIStyleName(TUIStyle AStyle);
// The style a name means, ignoring letter case; nullopt for any other name.
std::optional<TUIStyle> UIStyleFromName(const QString& AName);

class TSettings {
public:
    // The stored "Language", nullopt when the key or the value is absent.
    static std::optional<int> ReadLanguage();
    // The stored "UIStyle", "Modern" when the key or the value is absent.
    static QString ReadUIStyleName();

    // The language to start with: the stored number when there is one other than 0, else
    // the command line's switch value ("de" -> 7, "en" -> 9, ignoring case), else 0.
    static int StartLanguage(std::optional<int> AStored, const QString& ASwitchValue);

    // Writes "Language" and "UIStyle", creating the key. False (nothing or part written) when
    // the key cannot be opened or a value cannot be written.
    static bool WriteLanguageAndStyle(int ALanguage, const QString& AStyleName);
};
