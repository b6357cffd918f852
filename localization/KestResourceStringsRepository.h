#pragma once

#include "localization/IKestLocalizerListener.h"
#include "localization/KestResourceStrings.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

using TKestLocalizationTranslateResStringEvent =
    std::function<void(const QString& AResStringName, PResStringRec AResString)>;

// The process-wide registry of resource strings and of the windows that show them.
class TKestResourceStringsRepository {
public:
    TKestResourceStringsRepository();
    ~TKestResourceStringsRepository();
    TKestResourceStringsRepository(const TKestResourceStringsRepository&) = delete;
    TKestResourceStringsRepository& operator=(const TKestResourceStringsRepository&) = delete;

    // Listeners are neither owned nor kept alive; each is held at most once.
    void AddListener(IKestLocalizerListener* AListener);
    void RemoveListener(IKestLocalizerListener* AListener);
    void NotifyListeners();

    // Only the first call registers strings; later calls are ignored.
    void RegisterStrings(const TKestAddResourceStringsProcedure& AAddStringsProc);

    // The English text of the registered string of that name; empty for an unknown name.
    QString GetOriginalValue(const QString& AName) const;

    // Calls OnTranslateResString once per registered string, in name order.
    void Translate();

    const TKestResourceStrings* Strings() const { return FStrings.get(); }
    const TKestLocalizationTranslateResStringEvent& OnTranslateResString() const {
        return FOnTranslateResString;
    }
    void SetOnTranslateResString(TKestLocalizationTranslateResStringEvent AEvent) {
        FOnTranslateResString = std::move(AEvent);
    }

private:
    std::vector<IKestLocalizerListener*> FListeners;
    std::unique_ptr<TKestResourceStrings> FStrings;
    TKestLocalizationTranslateResStringEvent FOnTranslateResString;
};

// The one repository of the process, created on first use.
TKestResourceStringsRepository& ResourceStringsRepository();
