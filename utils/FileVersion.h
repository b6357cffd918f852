#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// A file's version: four numbers and whether they hold one. Read from a file's version block,
// built from numbers, or parsed from text such as "3.1" or "3.0.1.5". Comparisons between
// versions where either side is not valid are all false, "=" and "<>" included.
struct TFileVersion {
    bool m_isValid = false;
    std::int32_t m_major = -1;
    std::int32_t m_minor = -1;
    std::int32_t m_revision = -1;
    std::int32_t m_build = -1;

    TFileVersion() = default;
    // Implicit conversions, as FromDouble and FromString.
    TFileVersion(double versionvalue) { FromDouble(versionvalue); }
    TFileVersion(const char* versiontext) { FromString(versiontext); }
    TFileVersion(const std::string& versiontext) { FromString(versiontext); }

    // The version of a file; not valid, with all numbers 0, when it has no version block.
    static TFileVersion Create(const std::string& filename);
    // Valid when none of the numbers is negative.
    static TFileVersion Create(std::int32_t AMajor, std::int32_t AMinor, std::int32_t ARevision,
                               std::int32_t ABuild);

    void Clear();
    void FromString(std::string_view versiontext);
    // Written in the shortest form with "." whatever the locale, then parsed: 3.1 is 3.1.0.0.
    void FromDouble(double versionvalue);

    // "?" when not valid; otherwise the first `numbers` numbers joined by "." (0 or fewer:
    // the empty text, more than 4: all four).
    std::string AsString(int numbers = 4) const;
    std::string ToString(int numbers = 4) const { return AsString(numbers); }

    // True when valid and at least the given version, comparing only the numbers given.
    bool CheckVersion(std::int32_t AMajor, std::int32_t AMinor) const;
    bool CheckVersion(std::int32_t AMajor, std::int32_t AMinor, std::int32_t ARevision) const;
    bool CheckVersion(std::int32_t AMajor, std::int32_t AMinor, std::int32_t ARevision,
                      std::int32_t ABuild) const;
    // "3.1", "3.1.2" or "3.1.2.4" as the check with that many numbers; anything else: ADefault.
    bool CheckVersion(std::string_view AValue, bool ADefault) const;

    friend bool operator==(const TFileVersion& a, const TFileVersion& b);
    friend bool operator!=(const TFileVersion& a, const TFileVersion& b);
    friend bool operator<(const TFileVersion& a, const TFileVersion& b);
    friend bool operator<=(const TFileVersion& a, const TFileVersion& b);
    friend bool operator>(const TFileVersion& a, const TFileVersion& b);
    friend bool operator>=(const TFileVersion& a, const TFileVersion& b);

    // Against a number such as 3.1: only major and minor are compared.
    friend bool operator==(const TFileVersion& a, double b);
    friend bool operator!=(const TFileVersion& a, double b);
    friend bool operator<(const TFileVersion& a, double b);
    friend bool operator<=(const TFileVersion& a, double b);
    friend bool operator>(const TFileVersion& a, double b);
    friend bool operator>=(const TFileVersion& a, double b);
};
