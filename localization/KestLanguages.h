#pragma once

#include "localization/KestLanguage.h"
#include "localization/KestResourceStrings.h"
#include "localization/LocalizerDictionary.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class TKestLocalizer;
class TKestLanguages;

using TKestLanguagesChangedEvent = std::function<void(TKestLanguages& ASender)>;

// The languages loaded by a localizer, the position of the active one and the English originals
// the translations were made from.
class TKestLanguages {
public:
    explicit TKestLanguages(TKestLocalizer* AOwner = nullptr);
    ~TKestLanguages();
    TKestLanguages(const TKestLanguages&) = delete;
    TKestLanguages& operator=(const TKestLanguages&) = delete;

    TKestLocalizer* Owner() const { return FOwner; }

    int Count() const { return static_cast<int>(FItems.size()); }
    TKestLanguage& GetItem(int AIndex) { return *FItems.at(static_cast<size_t>(AIndex)); }
    const TKestLanguage& GetItem(int AIndex) const {
        return *FItems.at(static_cast<size_t>(AIndex));
    }
    TKestLanguage& operator[](int AIndex) { return GetItem(AIndex); }
    // Assigns another language's content to the language at a position.
    void SetItem(int AIndex, const TKestLanguage& AValue);

    // Appends a new, empty language and reports the change.
    TKestLanguage& Add();
    void Delete(int AIndex);
    // Removes every language and reports one change.
    void Clear();

    // The position of the first language whose name equals AName exactly, or -1.
    int GetLanguageByName(const QString& AName) const;

    TLocalizerDictionary& CustomResStrings() { return FCustomResStrings; }
    const TLocalizerDictionary& CustomResStrings() const { return FCustomResStrings; }
    // Stores an English original; an empty name is ignored.
    void SetCustomResStringOriginalValue(const QString& AResStringName, const QString& AValue);

    int ActiveLanguage() const { return FActiveLanguage; }
    void SetActiveLanguage(int AValue) { FActiveLanguage = AValue; }
    bool FindActiveTranslation(const QString& AResStringName, QString& AValue) const;

    // Fills the override table of the resource strings from the active language.
    void TranslateResStrings();

    void SetOnLanguagesChanged(TKestLanguagesChangedEvent AEvent) {
        FOnLanguagesChanged = std::move(AEvent);
    }

private:
    void TranslateResString(const QString& AResStringName, PResStringRec AResString);
    void Changed();

    TKestLocalizer* FOwner;
    std::vector<std::unique_ptr<TKestLanguage>> FItems;
    int FActiveLanguage = -1;
    TLocalizerDictionary FCustomResStrings;
    TKestLanguagesChangedEvent FOnLanguagesChanged;
};
