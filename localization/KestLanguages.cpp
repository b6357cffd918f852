/*
 * Holds the localizer's languages as owned items, reports each add, delete and clear through the
 * languages-changed callback, and translates the program's resource strings. TranslateResStrings
 * calls KestClearResourceStrings, then has the repository run a pass that calls TranslateResString
 * with a name and its resource string reference. The owner's DoTranslate answer wins over the
 * active language's translation.
 */
#include "localization/KestLanguages.h"

#include "localization/KestLocalizer.h"
#include "localization/KestResourceStringsRepository.h"

#include <stdexcept>

namespace {

// Puts the repository's translation callback back however the pass ends.
class TranslateCallbackGuard {
public:
    explicit TranslateCallbackGuard(TKestResourceStringsRepository& ARepository)
        : FRepository(ARepository), FSaved(ARepository.OnTranslateResString()) {}
    // Restoring in the destructor puts the earlier callback back even when Translate throws, so
    // the repository does not keep a callback bound to this collection after the pass.
    ~TranslateCallbackGuard() { FRepository.SetOnTranslateResString(std::move(FSaved)); }
    TranslateCallbackGuard(const TranslateCallbackGuard&) = delete;
    TranslateCallbackGuard& operator=(const TranslateCallbackGuard&) = delete;

private:
    TKestResourceStringsRepository& FRepository;
    TKestLocalizationTranslateResStringEvent FSaved;
};

} // namespace

TKestLanguages::TKestLanguages(TKestLocalizer* AOwner) : FOwner(AOwner) {}

// Languages go without reporting a change: nobody is told while the owner is being destroyed.
TKestLanguages::~TKestLanguages() = default;

void TKestLanguages::SetItem(int AIndex, const TKestLanguage& AValue) {
    GetItem(AIndex).Assign(AValue);
}

TKestLanguage& TKestLanguages::Add() {
    // Items live in unique_ptr, so the reference returned here stays valid while other items are
    // added or removed.
    FItems.push_back(std::make_unique<TKestLanguage>(this));
    TKestLanguage& language = *FItems.back();
    Changed();
    return language;
}

void TKestLanguages::Delete(int AIndex) {
    if (AIndex < 0 || AIndex >= Count())
        throw std::out_of_range("language index out of range");
    FItems.erase(FItems.begin() + AIndex);
    Changed();
}

void TKestLanguages::Clear() {
    FItems.clear();
    Changed();
}

// Returns the first index whose locale display name equals AName exactly, or -1 when none does.
int TKestLanguages::GetLanguageByName(const QString& AName) const {
    for (int index = 0; index < Count(); ++index) {
        if (GetItem(index).Name() == AName)
            return index;
    }
    return -1;
}

void TKestLanguages::SetCustomResStringOriginalValue(const QString& AResStringName,
                                                     const QString& AValue) {
    if (!AResStringName.isEmpty())
        FCustomResStrings.SetValue(AResStringName, AValue);
}

bool TKestLanguages::FindActiveTranslation(const QString& AResStringName, QString& AValue) const {
    // An active index that is negative or past the end gives no translation and an empty value.
    if (FActiveLanguage < 0 || FActiveLanguage >= Count()) {
        AValue.clear();
        return false;
    }
    return GetItem(FActiveLanguage).FindTranslation(AResStringName, AValue);
}

void TKestLanguages::TranslateResStrings() {
    KestClearResourceStrings();
    TKestResourceStringsRepository& repository = ResourceStringsRepository();
    // The guard is made before the callback is replaced, so it saves the earlier callback.
    TranslateCallbackGuard guard(repository);
    repository.SetOnTranslateResString([this](const QString& name, PResStringRec reference) {
        TranslateResString(name, reference);
    });
    repository.Translate();
}

void TKestLanguages::TranslateResString(const QString& AResStringName, PResStringRec AResString) {
    QString value;
    // With neither an owner answer nor an active translation, this method leaves the resource
    // string unset.
    if (FOwner && FOwner->DoTranslate(AResStringName, value)) {
        KestSetResourceString(AResString, value);
        return;
    }
    if (FindActiveTranslation(AResStringName, value))
        KestSetResourceString(AResString, value);
}

void TKestLanguages::Changed() {
    if (FOnLanguagesChanged)
        FOnLanguagesChanged(*this);
}
