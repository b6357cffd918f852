/*
 * Stores, finds and removes one language's translations by resource string name; Assign copies the
 * locale and the dictionary but keeps the language's own collection.
 */
#include "localization/KestLanguage.h"

#include "platform/LocaleTable.h"

QString TKestLanguage::Name() const {
    return LocaleDisplayName(FLocaleID);
}

void TKestLanguage::Assign(const TKestLanguage& ASource) {
    if (&ASource == this)
        return;
    FLocaleID = ASource.FLocaleID;
    FDictionary = ASource.FDictionary;
}

bool TKestLanguage::FindTranslation(const QString& AResStringName, QString& AValue) const {
    const int index = FDictionary.IndexOfName(AResStringName);
    // AValue is set from the lookup in every case, found or not; only the returned flag tells
    // whether the name has an entry.
    AValue = FDictionary.GetValueFromIndex(index);
    return index >= 0;
}

void TKestLanguage::ResetValue(const QString& AResStringName) {
    const int index = FDictionary.IndexOfName(AResStringName);
    if (index >= 0)
        FDictionary.Delete(index);
}

void TKestLanguage::SetTranslation(const QString& AResStringName, const QString& AValue) {
    if (!AResStringName.isEmpty())
        FDictionary.SetValue(AResStringName, AValue);
}
