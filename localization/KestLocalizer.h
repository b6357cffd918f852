#pragma once

#include "localization/KestLanguages.h"
#include "localization/KestLocalizerStorage.h"

#include <QIODevice>
#include <QString>

#include <cstdint>
#include <functional>

enum TKestLocalizerStorageType { lstResource, lstIni };

// Asked first for every resource string during a translation pass: set AHandled to use
// AResStringValue (which starts as the English text) instead of the active language's entry.
using TKestLocalizerTranslateEvent =
    std::function<void(const QString& AResStringName, QString& AResStringValue, bool& AHandled)>;

// Loads localization texts into a collection of languages and, when a language is chosen, puts
// its translations in place of the English resource strings and tells every registered window.
//
// Loading errors are thrown as EKestLocalizationError subclasses: EResNotFound ("Resource %s not
// found"), EFOpenError ("Cannot open file "%s". %s"), EConvertError ("'%s' is not a valid
// integer value"), EFCreateError and EStreamError.
class TKestLocalizer {
public:
    static constexpr const char* kDefaultResourceName = "KESTLOCALIZATION";

    TKestLocalizer();
    ~TKestLocalizer();
    TKestLocalizer(const TKestLocalizer&) = delete;
    TKestLocalizer& operator=(const TKestLocalizer&) = delete;

    // Copies FileName, StorageType and Locale through their setters.
    void Assign(const TKestLocalizer& ASource);

    // Switching on loads the languages from the storage type's source; switching off drops them.
    bool Active() const { return FActive; }
    void SetActive(bool AValue);

    QString FileName() const { return FFileName; }
    void SetFileName(const QString& AValue);

    TKestLocalizerStorageType StorageType() const { return FStorageType; }
    void SetStorageType(TKestLocalizerStorageType AValue);

    // The embedded resource loaded for storage type lstResource (":/<name>").
    QString ResourceName() const { return FResourceName; }
    void SetResourceName(const QString& AValue) { FResourceName = AValue; }

    TKestLanguages& Languages() { return FLanguages; }
    const TKestLanguages& Languages() const { return FLanguages; }

    // Position of the active language, -1 when none; the setter clamps to the loaded languages.
    int LanguageIndex() const { return FLanguages.ActiveLanguage(); }
    void SetLanguageIndex(int AValue);

    // Display name of the active language, or "English (Original translation)".
    QString Language() const;
    void SetLanguage(const QString& AValue);

    // Locale identifier of the active language, 0 when none.
    std::uint32_t Locale() const;
    void SetLocale(std::uint32_t AValue);

    const TKestLocalizerTranslateEvent& OnTranslate() const { return FOnTranslate; }
    void SetOnTranslate(TKestLocalizerTranslateEvent AEvent) { FOnTranslate = std::move(AEvent); }

    void LoadFromStream(QIODevice& AStream);
    // Loads the named file (FileName when AFileName is empty), which others may read and write
    // meanwhile.
    void LoadFromFile(const QString& AFileName = {});
    void LoadFromResource();
    void SaveToFile(const QString& AFileName, bool AIsAnsiSaveFormat);
    void SaveToStream(QIODevice& AStream, bool AIsAnsiSaveFormat) const;

    // Runs a translation pass from the active language and notifies the listeners.
    void Translate();

    // While the owning window is being built, Active and Language are only remembered; Loaded
    // applies them (Active first; its error goes to the caller).
    void BeginLoading() { FLoading = true; }
    void Loaded();
    bool IsLoading() const { return FLoading; }

    // The OnTranslate hook of one string; true when it handled the string.
    bool DoTranslate(const QString& AResStringName, QString& AValue) const;

private:
    void DoLoadFromStream(QIODevice& AStream);
    void ClearLanguages();
    void LanguagesChanged();
    bool HasActiveLanguage() const;

    bool FActive = false;
    QString FFileName;
    TKestLanguages FLanguages;
    bool FLoadedActive = false;
    QString FLoadedLanguage;
    TKestLocalizerStorage FStorage;
    TKestLocalizerStorageType FStorageType = lstResource;
    TKestLocalizerTranslateEvent FOnTranslate;
    QString FResourceName = QString::fromLatin1(kDefaultResourceName);
    bool FLoading = false;
};
