#pragma once

#include <QChar>
#include <QString>

#include <vector>

// The entries of one section of a localization text: "name=value" texts, kept sorted by name
// (letter case ignored), at most one entry per name. A text without "=" serves as its own name.
class TLocalizerDictionary {
public:
    static constexpr QChar NameValueSeparator() { return QLatin1Char('='); }

    int Count() const { return static_cast<int>(FEntries.size()); }
    bool IsEmpty() const { return FEntries.empty(); }
    void Clear() { FEntries.clear(); }

    // Inserts a "name=value" text at its sorted place; returns its position, or -1 when an entry
    // of that name is already present (the first one stays).
    int Add(const QString& AText);
    void Delete(int AIndex);
    int IndexOfName(const QString& AName) const;

    QString Names(int AIndex) const;
    QString Strings(int AIndex) const;
    // The value of the entry at a position; the empty text for a position outside the list.
    QString GetValueFromIndex(int AIndex) const;
    // The value of the named entry; the empty text if there is none.
    QString GetValue(const QString& AName) const;
    // Replaces the named entry (or adds it); an empty value keeps the entry as "name=".
    void SetValue(const QString& AName, const QString& AValue);

    bool operator==(const TLocalizerDictionary&) const = default;

private:
    struct Entry {
        QString Name;
        QString Value;
        bool HasSeparator = false;
        bool operator==(const Entry&) const = default;
    };
    static Entry Split(const QString& AText);
    std::vector<Entry>::const_iterator LowerBound(const QString& AName) const;

    std::vector<Entry> FEntries;
};
