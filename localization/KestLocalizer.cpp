/*
 * Drives localization: a localizer loads languages from a file or an embedded resource through its
 * storage object into its language collection, keeps the active position in range, and on a change
 * of language fills the resource-string override table and notifies the repository's listeners.
 * The setters of file name, storage type and activity decide when languages are loaded or dropped.
 * Between BeginLoading and Loaded, Active and Language are only recorded. The collection calls
 * back through its change event, so adding, deleting or clearing languages pulls the active
 * position back into range and can start a translation pass.
 */
#include "localization/KestLocalizer.h"

#include "localization/KestLocalizationError.h"
#include "localization/KestResourceStringsRepository.h"
#include "platform/LocaleTable.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

// The embedded text lives in a static library: make sure its resource is linked and registered
// before the first lookup, whatever the program does at start-up.
static void EnsureLocalizationResource() {
    // The initializer lambda runs only on the first call; later calls just read the flag.
    static const bool registered = [] {
        Q_INIT_RESOURCE(kestlocalization);
        return true;
    }();
    (void)registered;
}

namespace {

// Returned by Language when no language is active; SetLanguage with this name selects -1 unless a
// loaded language carries the same name.
const QString kOriginalLanguageName = QStringLiteral("English (Original translation)");

} // namespace

TKestLocalizer::TKestLocalizer() : FLanguages(this) {
    // Every change to the collection goes through LanguagesChanged, which pulls the active
    // position back into range.
    FLanguages.SetOnLanguagesChanged([this](TKestLanguages&) { LanguagesChanged(); });
}

TKestLocalizer::~TKestLocalizer() = default;

void TKestLocalizer::Assign(const TKestLocalizer& ASource) {
    if (&ASource == this)
        return;
    SetFileName(ASource.FileName());
    SetStorageType(ASource.StorageType());
    SetLocale(ASource.Locale());
}

void TKestLocalizer::SetActive(bool AValue) {
    if (FLoading) {
        FLoadedActive = AValue;
        return;
    }
    if (AValue == FActive)
        return;
    // FActive is set before loading because the loaders call SetActive(false) themselves: that
    // call sees a change, clears the languages and resets FActive. DoLoadFromStream sets it back
    // to true only after a load succeeds, so a thrown error leaves the localizer inactive.
    FActive = AValue;
    if (!AValue)
        ClearLanguages();
    else if (FStorageType == lstIni)
        LoadFromFile();
    else
        LoadFromResource();
}

void TKestLocalizer::SetFileName(const QString& AValue) {
    if (AValue == FFileName)
        return;
    FFileName = AValue;
    // A new source drops the loaded languages; switching on again loads from the new file.
    if (!FLoading)
        SetActive(false);
}

void TKestLocalizer::SetStorageType(TKestLocalizerStorageType AValue) {
    if (AValue == FStorageType)
        return;
    FStorageType = AValue;
    if (!FLoading)
        SetActive(false);
}

void TKestLocalizer::SetLanguageIndex(int AValue) {
    // With three languages, 7 becomes 2 and -5 becomes -1; with no languages, every value becomes
    // -1.
    const int clamped = std::min(std::max(AValue, -1), FLanguages.Count() - 1);
    // An unchanged position runs no translation pass.
    if (clamped == FLanguages.ActiveLanguage())
        return;
    FLanguages.SetActiveLanguage(clamped);
    Translate();
}

QString TKestLocalizer::Language() const {
    if (!HasActiveLanguage())
        return kOriginalLanguageName;
    return FLanguages.GetItem(LanguageIndex()).Name();
}

void TKestLocalizer::SetLanguage(const QString& AValue) {
    if (FLoading) {
        FLoadedLanguage = AValue;
        return;
    }
    // An unknown name gives -1, which selects the English originals.
    SetLanguageIndex(FLanguages.GetLanguageByName(AValue));
}

std::uint32_t TKestLocalizer::Locale() const {
    return HasActiveLanguage() ? FLanguages.GetItem(LanguageIndex()).LocaleID() : 0;
}

void TKestLocalizer::SetLocale(std::uint32_t AValue) {
    // The locale is matched through its display name, so it selects a language only when a loaded
    // language carries exactly that name.
    SetLanguage(LocaleDisplayName(AValue));
}

void TKestLocalizer::LoadFromStream(QIODevice& AStream) {
    SetActive(false);
    DoLoadFromStream(AStream);
}

void TKestLocalizer::LoadFromFile(const QString& AFileName) {
    SetActive(false);
    // An empty argument keeps the current FileName.
    if (!AFileName.isEmpty())
        FFileName = AFileName;
    // Opening for reading takes no lock: others may go on reading and writing the file.
    QFile file(FFileName);
    if (!file.open(QIODevice::ReadOnly)) {
        throw EFOpenError(
            QStringLiteral("Cannot open file \"%1\". %2").arg(FFileName, file.errorString()));
    }
    DoLoadFromStream(file);
}

void TKestLocalizer::LoadFromResource() {
    EnsureLocalizationResource();
    QFile resource(QStringLiteral(":/") + FResourceName);
    // An empty resource name is reported in the same way as a missing resource.
    if (FResourceName.isEmpty() || !resource.open(QIODevice::ReadOnly))
        throw EResNotFound(QStringLiteral("Resource %1 not found").arg(FResourceName));
    // Goes through LoadFromStream, which drops the current languages first.
    LoadFromStream(resource);
}

void TKestLocalizer::SaveToFile(const QString& AFileName, bool AIsAnsiSaveFormat) {
    if (AFileName.isEmpty())
        return;
    // Written to a temporary file and renamed over the old one, so a failed save leaves the
    // previous text intact.
    QSaveFile file(AFileName);
    if (!file.open(QIODevice::WriteOnly)) {
        throw EFCreateError(
            QStringLiteral("Cannot create file \"%1\". %2").arg(AFileName, file.errorString()));
    }
    SaveToStream(file, AIsAnsiSaveFormat);
    if (!file.commit()) {
        throw EFCreateError(
            QStringLiteral("Cannot create file \"%1\". %2").arg(AFileName, file.errorString()));
    }
    // The saved file becomes the source of later loads; the languages loaded now stay.
    if (QFileInfo::exists(AFileName))
        FFileName = AFileName;
}

void TKestLocalizer::SaveToStream(QIODevice& AStream, bool AIsAnsiSaveFormat) const {
    FStorage.SaveToStream(AStream, FLanguages, AIsAnsiSaveFormat);
}

void TKestLocalizer::Translate() {
    // The overrides are filled before the listeners hear of it, so they read the new texts.
    FLanguages.TranslateResStrings();
    ResourceStringsRepository().NotifyListeners();
}

void TKestLocalizer::Loaded() {
    // Cleared first so that the setters below act instead of only recording again.
    FLoading = false;
    // The languages must be loaded before the remembered name can be looked up among them.
    SetActive(FLoadedActive);
    SetLanguage(FLoadedLanguage);
}

bool TKestLocalizer::DoTranslate(const QString& AResStringName, QString& AValue) const {
    if (!FOnTranslate)
        return false;
    // The hook starts from the English text; without a hook, AValue is left untouched.
    AValue = ResourceStringsRepository().GetOriginalValue(AResStringName);
    bool handled = false;
    FOnTranslate(AResStringName, AValue, handled);
    return handled;
}

void TKestLocalizer::DoLoadFromStream(QIODevice& AStream) {
    FStorage.LoadFromStream(AStream, FLanguages);
    FActive = true;
}

void TKestLocalizer::ClearLanguages() {
    // Clear fires the change event, which moves the active position to -1 and, if it was set
    // before, runs a translation pass.
    FLanguages.Clear();
    FLanguages.CustomResStrings().Clear();
}

void TKestLocalizer::LanguagesChanged() {
    // This only lowers the position: with position 2 and two languages left, it becomes 1, and -1
    // stays -1.
    SetLanguageIndex(std::min(LanguageIndex(), FLanguages.Count() - 1));
}

bool TKestLocalizer::HasActiveLanguage() const {
    // Also guards against a position set directly on the collection beyond its count.
    return LanguageIndex() >= 0 && LanguageIndex() < FLanguages.Count();
}
