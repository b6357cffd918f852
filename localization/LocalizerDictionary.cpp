/*
 * Keeps dictionary entries in one vector sorted by name with letter case ignored. Every lookup is
 * a binary search through LowerBound, and Add inserts at the lower-bound position, which preserves
 * the order. Split cuts a text at its first "=", so a value may itself contain "=". A text without
 * "=" is stored as a name alone, and HasSeparator lets Strings rebuild it exactly as given.
 */
#include "localization/LocalizerDictionary.h"

#include <algorithm>
#include <stdexcept>

namespace {

int CompareNames(const QString& ALeft, const QString& ARight) {
    return ALeft.compare(ARight, Qt::CaseInsensitive);
}

} // namespace

TLocalizerDictionary::Entry TLocalizerDictionary::Split(const QString& AText) {
    const qsizetype separator = AText.indexOf(NameValueSeparator());
    if (separator < 0)
        return {AText, QString(), false};
    // Example: "Caption=A=B" gives the name "Caption" and the value "A=B"; "=x" gives an empty
    // name with the value "x".
    return {AText.left(separator), AText.mid(separator + 1), true};
}

std::vector<TLocalizerDictionary::Entry>::const_iterator
TLocalizerDictionary::LowerBound(const QString& AName) const {
    return std::lower_bound(
        FEntries.begin(), FEntries.end(), AName,
        [](const Entry& entry, const QString& name) { return CompareNames(entry.Name, name) < 0; });
}

int TLocalizerDictionary::Add(const QString& AText) {
    Entry entry = Split(AText);
    auto position = LowerBound(entry.Name);
    // A duplicate is refused, not merged: "CAPTION=x" added after "Caption=y" returns -1, and
    // "Caption=y" stays.
    if (position != FEntries.end() && CompareNames(position->Name, entry.Name) == 0)
        return -1;
    position = FEntries.insert(position, std::move(entry));
    return static_cast<int>(position - FEntries.begin());
}

void TLocalizerDictionary::Delete(int AIndex) {
    if (AIndex < 0 || AIndex >= Count())
        throw std::out_of_range("dictionary index out of range");
    FEntries.erase(FEntries.begin() + AIndex);
}

int TLocalizerDictionary::IndexOfName(const QString& AName) const {
    auto position = LowerBound(AName);
    if (position == FEntries.end() || CompareNames(position->Name, AName) != 0)
        return -1;
    return static_cast<int>(position - FEntries.begin());
}

QString TLocalizerDictionary::Names(int AIndex) const {
    // at() throws std::out_of_range for a bad index, as Delete does, whereas GetValueFromIndex
    // returns the empty text instead.
    return FEntries.at(static_cast<size_t>(AIndex)).Name;
}

QString TLocalizerDictionary::Strings(int AIndex) const {
    const Entry& entry = FEntries.at(static_cast<size_t>(AIndex));
    return entry.HasSeparator ? entry.Name + NameValueSeparator() + entry.Value : entry.Name;
}

QString TLocalizerDictionary::GetValueFromIndex(int AIndex) const {
    if (AIndex < 0 || AIndex >= Count())
        return {};
    return FEntries[static_cast<size_t>(AIndex)].Value;
}

QString TLocalizerDictionary::GetValue(const QString& AName) const {
    return GetValueFromIndex(IndexOfName(AName));
}

void TLocalizerDictionary::SetValue(const QString& AName, const QString& AValue) {
    const int index = IndexOfName(AName);
    // The new text has a name equal to the old one (letter case ignored), so it belongs at the
    // same place: replace it there.
    if (index >= 0 && !AName.contains(NameValueSeparator())) {
        FEntries[static_cast<size_t>(index)] = {AName, AValue, true};
        return;
    }
    if (index >= 0)
        Delete(index);
    // Stored names end before their first "=", so a name containing "=" is not found and is
    // re-parsed after joining. For example, the name "a=b" with the value "c" is stored as the
    // name "a" with the value "b=c".
    Add(AName + NameValueSeparator() + AValue);
}
