#pragma once

#include "localization/LocalizerDictionary.h"

#include <QString>

#include <cstdint>

class TKestLanguages;

// One language of the localizer: its locale identifier and its translations by resource string
// name.
class TKestLanguage {
public:
    explicit TKestLanguage(TKestLanguages* ACollection = nullptr) : FCollection(ACollection) {}

    std::uint32_t LocaleID() const { return FLocaleID; }
    void SetLocaleID(std::uint32_t AValue) { FLocaleID = AValue; }

    TLocalizerDictionary& Dictionary() { return FDictionary; }
    const TLocalizerDictionary& Dictionary() const { return FDictionary; }
    // Copies the entries of the given list.
    void SetDictionary(const TLocalizerDictionary& AValue) { FDictionary = AValue; }

    // The display name of the locale ("<unknown>" for one the locale table lacks).
    QString Name() const;
    TKestLanguages* Collection() const { return FCollection; }

    // Copies the locale identifier and the translations.
    void Assign(const TKestLanguage& ASource);

    // True and the value if the name has a translation (letter case ignored).
    bool FindTranslation(const QString& AResStringName, QString& AValue) const;
    void ResetValue(const QString& AResStringName);
    // Stores a translation; an empty name is ignored.
    void SetTranslation(const QString& AResStringName, const QString& AValue);

private:
    TKestLanguages* FCollection;
    std::uint32_t FLocaleID = 0;
    TLocalizerDictionary FDictionary;
};
