/*
 * Keeps a process-wide override table from resource-string records to replacement texts, which
 * KestLoadResString consults before falling back to the record's UTF-8 original.
 * KestSetResourceString and KestClearResourceStrings edit that table. TKestResourceStrings is a
 * list from names to records, kept sorted without regard to case for binary search; its values
 * read the originals, not the overrides.
 */
#include "localization/KestResourceStrings.h"

#include <algorithm>
#include <memory>

namespace {

struct OverrideEntry {
    PResStringRec Reference;
    QString Text;
};

// Absent until the first override is set; lives until program shutdown.
std::unique_ptr<std::vector<OverrideEntry>> g_overrides;

// Records are matched by address with a linear search; before any override is set, nothing is
// overridden.
OverrideEntry* FindOverride(PResStringRec AResString) {
    if (!g_overrides)
        return nullptr;
    for (auto& entry : *g_overrides) {
        if (entry.Reference == AResString)
            return &entry;
    }
    return nullptr;
}

int CompareNames(const QString& ALeft, const QString& ARight) {
    return ALeft.compare(ARight, Qt::CaseInsensitive);
}

} // namespace

QString KestOriginalResString(PResStringRec AResString) {
    if (!AResString || !AResString->Text)
        return {};
    // A null record or a null text gives an empty string.
    return QString::fromUtf8(AResString->Text);
}

QString KestLoadResString(PResStringRec AResString) {
    // An override wins even when its text is empty.
    if (const OverrideEntry* entry = FindOverride(AResString))
        return entry->Text;
    return KestOriginalResString(AResString);
}

void KestSetResourceString(PResStringRec AResString, const QString& AValue) {
    if (!g_overrides)
        g_overrides = std::make_unique<std::vector<OverrideEntry>>();
    // Setting a record again replaces its text, so each record appears at most once.
    if (OverrideEntry* entry = FindOverride(AResString)) {
        entry->Text = AValue;
        return;
    }
    g_overrides->push_back({AResString, AValue});
}

void KestClearResourceStrings() {
    // The entries are removed but the table object stays, so later lookups fall back to the
    // originals.
    if (g_overrides)
        g_overrides->clear();
}

TKestResourceStrings::TKestResourceStrings(TKestAddResourceStringsProcedure AInitializeProc)
    : FInitializeProc(std::move(AInitializeProc)) {
    // The procedure receives the new object and fills it through Add.
    if (FInitializeProc)
        FInitializeProc(*this);
}

TKestResourceStrings::~TKestResourceStrings() {
    FInitializeProc = nullptr;
}

std::vector<TKestResourceStrings::Entry>::const_iterator
TKestResourceStrings::LowerBound(const QString& AName) const {
    // The entries stay sorted by name without regard to case, so this finds the first entry not
    // less than AName.
    return std::lower_bound(FResStringNames.begin(), FResStringNames.end(), AName,
                            [](const Entry& entry, const QString& name) {
                                return CompareNames(entry.first, name) < 0;
                            });
}

void TKestResourceStrings::Add(const QString& AResStringName, PResStringRec AResStringAddr) {
    auto position = LowerBound(AResStringName);
    // A name already present in any case is ignored, and the first address stays.
    if (position != FResStringNames.end() && CompareNames(position->first, AResStringName) == 0)
        return;
    // Inserting at the lower bound keeps the order.
    FResStringNames.insert(position, {AResStringName, AResStringAddr});
}

void TKestResourceStrings::Clear() {
    FResStringNames.clear();
}

int TKestResourceStrings::GetIndexByName(const QString& AName) const {
    auto position = LowerBound(AName);
    if (position == FResStringNames.end() || CompareNames(position->first, AName) != 0)
        return -1;
    // The result is a position in the sorted order, not in the order of the Add calls.
    return static_cast<int>(position - FResStringNames.begin());
}

QString TKestResourceStrings::GetNames(int AIndex) const {
    // at throws std::out_of_range for an index outside the list.
    return FResStringNames.at(static_cast<size_t>(AIndex)).first;
}

QString TKestResourceStrings::GetValues(int AIndex) const {
    // Reads the original text and ignores any override.
    return KestOriginalResString(GetReference(AIndex));
}

PResStringRec TKestResourceStrings::GetReference(int AIndex) const {
    return FResStringNames.at(static_cast<size_t>(AIndex)).second;
}
