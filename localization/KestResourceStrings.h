#pragma once

#include <QString>

#include <functional>
#include <utility>
#include <vector>

// One declared resource string: its registered name and its compiled-in English text (UTF-8).
// A string is identified by the address of its record; records are never copied.
struct TResStringRec {
    const char* Name;
    const char* Text;
};
using PResStringRec = const TResStringRec*;

// The compiled-in English text of a reference.
QString KestOriginalResString(PResStringRec AResString);

// The text to show for a reference: its override when one is set (even an empty one), else the
// compiled-in English text.
QString KestLoadResString(PResStringRec AResString);

// Sets or replaces the override of a reference.
void KestSetResourceString(PResStringRec AResString, const QString& AValue);

// Removes every override, so every text falls back to English.
void KestClearResourceStrings();

class TKestResourceStrings;
using TKestAddResourceStringsProcedure = std::function<void(TKestResourceStrings&)>;

// The set of registered resource strings, sorted by name (letter case ignored).
class TKestResourceStrings {
public:
    explicit TKestResourceStrings(TKestAddResourceStringsProcedure AInitializeProc = {});
    ~TKestResourceStrings();
    TKestResourceStrings(const TKestResourceStrings&) = delete;
    TKestResourceStrings& operator=(const TKestResourceStrings&) = delete;

    // Inserts the name at its sorted place; a name already present (letter case ignored) keeps
    // its first reference.
    void Add(const QString& AResStringName, PResStringRec AResStringAddr);
    void Clear();
    int GetIndexByName(const QString& AName) const;
    QString GetNames(int AIndex) const;
    QString GetValues(int AIndex) const;
    PResStringRec GetReference(int AIndex) const;
    int ResStringsCount() const { return static_cast<int>(FResStringNames.size()); }

private:
    using Entry = std::pair<QString, PResStringRec>;
    std::vector<Entry>::const_iterator LowerBound(const QString& AName) const;

    TKestAddResourceStringsProcedure FInitializeProc;
    std::vector<Entry> FResStringNames;
};
