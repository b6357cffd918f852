/*
 * Keeps the process-wide registry of resource strings. It holds a list of listeners that are told
 * about language changes, one TKestResourceStrings built by the first RegisterStrings call, and a
 * translate handler that Translate runs over that set. GetOriginalValue and Translate do nothing
 * until RegisterStrings has run. ResourceStringsRepository returns the single function-local
 * static instance.
 */
#include "localization/KestResourceStringsRepository.h"

#include <algorithm>

TKestResourceStringsRepository::TKestResourceStringsRepository() = default;

TKestResourceStringsRepository::~TKestResourceStringsRepository() = default;

void TKestResourceStringsRepository::AddListener(IKestLocalizerListener* AListener) {
    if (!AListener)
        return;
    // The linear search keeps each listener at most once, so a repeated AddListener still leads to
    // one TranslationChanged per notification, not two.
    if (std::find(FListeners.begin(), FListeners.end(), AListener) == FListeners.end())
        FListeners.push_back(AListener);
}

void TKestResourceStringsRepository::RemoveListener(IKestLocalizerListener* AListener) {
    auto position = std::find(FListeners.begin(), FListeners.end(), AListener);
    if (position != FListeners.end())
        FListeners.erase(position);
}

void TKestResourceStringsRepository::NotifyListeners() {
    // A listener may remove itself (or another) while being told; iterate over a snapshot and
    // skip those that have gone in the meantime.
    const std::vector<IKestLocalizerListener*> snapshot = FListeners;
    for (IKestLocalizerListener* listener : snapshot) {
        // A listener removed by an earlier one during this pass is no longer in FListeners and is
        // skipped. A listener added during the pass is not in the snapshot, so it waits for the
        // next notification.
        if (std::find(FListeners.begin(), FListeners.end(), listener) != FListeners.end())
            listener->TranslationChanged();
    }
}

void TKestResourceStringsRepository::RegisterStrings(
    const TKestAddResourceStringsProcedure& AAddStringsProc) {
    if (FStrings)
        return;
    FStrings = std::make_unique<TKestResourceStrings>(AAddStringsProc);
}

QString TKestResourceStringsRepository::GetOriginalValue(const QString& AName) const {
    if (!FStrings)
        return {};
    const int index = FStrings->GetIndexByName(AName);
    return index < 0 ? QString() : FStrings->GetValues(index);
}

void TKestResourceStringsRepository::Translate() {
    if (!FOnTranslateResString || !FStrings)
        return;
    // Keep a copy: the handler may replace the event while it runs.
    const TKestLocalizationTranslateResStringEvent handler = FOnTranslateResString;
    for (int index = 0; index < FStrings->ResStringsCount(); ++index)
        handler(FStrings->GetNames(index), FStrings->GetReference(index));
}

TKestResourceStringsRepository& ResourceStringsRepository() {
    static TKestResourceStringsRepository repository;
    return repository;
}
