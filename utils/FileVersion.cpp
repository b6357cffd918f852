/*
 * Parses, builds, prints and compares four-number versions. Text is split at dots and each part
 * read as a signed decimal; FromDouble takes the same path after printing the number. Every
 * comparison goes through Compare, which gives no ordering when either side is invalid, so each
 * operator, != included, answers false in that case. Comparisons with a double look only at major
 * and minor, and CheckVersion looks at as many numbers as it is given. Create(filename) takes the
 * four numbers from the fixed file info of the platform's version block.
 */
#include "utils/FileVersion.h"

#include "platform/VersionInfo.h"

#include <array>
#include <charconv>
#include <cmath>
#include <compare>
#include <optional>
#include <vector>

namespace {

// Always returns at least one part: "" gives {""}, "3..1" gives {"3", "", "1"}, and a trailing dot
// gives an empty last part.
std::vector<std::string_view> SplitAtDots(std::string_view text) {
    std::vector<std::string_view> parts;
    for (;;) {
        const std::size_t dot = text.find('.');
        parts.push_back(text.substr(0, dot));
        if (dot == std::string_view::npos)
            return parts;
        text.remove_prefix(dot + 1);
    }
}

// A whole decimal number with an optional sign, nothing else.
std::optional<std::int32_t> ParseInteger(std::string_view text) {
    // from_chars accepts '-' but not '+', so one leading '+' is removed first.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Empty text, a number outside the int32 range or any trailing character ("3a", " 3") gives
    // none.
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::array<std::int32_t, 4> Numbers(const TFileVersion& v) {
    return {v.m_major, v.m_minor, v.m_revision, v.m_build};
}

// The order of the first `count` numbers; none when either side is not valid.
std::optional<std::strong_ordering> Compare(const TFileVersion& a, const TFileVersion& b,
                                            std::size_t count) {
    // With no ordering, every caller answers false.
    if (!a.m_isValid || !b.m_isValid)
        return std::nullopt;
    const auto x = Numbers(a);
    const auto y = Numbers(b);
    // Numbers are compared in the order major, minor, revision, build, and the first difference
    // decides: 3.1.9 is less than 3.2.0 because of the minor number.
    for (std::size_t i = 0; i < count; ++i)
        if (x[i] != y[i])
            return x[i] <=> y[i];
    return std::strong_ordering::equal;
}

std::optional<std::strong_ordering> CompareAll(const TFileVersion& a, const TFileVersion& b) {
    return Compare(a, b, 4);
}

std::optional<std::strong_ordering> CompareWithNumber(const TFileVersion& a, double b) {
    return Compare(a, TFileVersion(b), 2);
}

} // namespace

TFileVersion TFileVersion::Create(const std::string& filename) {
    TFileVersion version;
    // Zeros rather than the default -1, so a file without a version block reads as invalid
    // 0.0.0.0.
    version.m_major = version.m_minor = version.m_revision = version.m_build = 0;
    const auto block = TVersionInfo::FromFile(filename);
    const auto fixed = block ? block->FixedFileInfo() : std::nullopt;
    if (!fixed)
        return version;
    // Each 32-bit half holds two 16-bit numbers: FileVersionMS 0x00030001 gives major 3 and minor
    // 1.
    version.m_major = static_cast<std::int32_t>(fixed->FileVersionMS >> 16);
    version.m_minor = static_cast<std::int32_t>(fixed->FileVersionMS & 0xFFFF);
    version.m_revision = static_cast<std::int32_t>(fixed->FileVersionLS >> 16);
    version.m_build = static_cast<std::int32_t>(fixed->FileVersionLS & 0xFFFF);
    version.m_isValid = true;
    return version;
}

TFileVersion TFileVersion::Create(std::int32_t AMajor, std::int32_t AMinor, std::int32_t ARevision,
                                  std::int32_t ABuild) {
    TFileVersion version;
    version.m_major = AMajor;
    version.m_minor = AMinor;
    version.m_revision = ARevision;
    version.m_build = ABuild;
    version.m_isValid = AMajor >= 0 && AMinor >= 0 && ARevision >= 0 && ABuild >= 0;
    return version;
}

// Resets to the member defaults: invalid, with all four numbers -1.
void TFileVersion::Clear() { *this = TFileVersion(); }

void TFileVersion::FromString(std::string_view versiontext) {
    Clear();
    const auto parts = SplitAtDots(versiontext);
    std::int32_t* numbers[] = {&m_major, &m_minor, &m_revision, &m_build};
    for (std::size_t i = 0; i < 4; ++i)
        *numbers[i] = i < parts.size() ? ParseInteger(parts[i]).value_or(-1) : 0;
    m_isValid = m_major >= 0 && m_minor >= 0 && m_revision >= 0 && m_build >= 0;
}

void TFileVersion::FromDouble(double versionvalue) {
    // NaN goes through the empty text, so the version ends up invalid.
    if (std::isnan(versionvalue)) {
        FromString("");
        return;
    }
    // to_chars writes the shortest text that reads back as the same number, with "." and no
    // regard for the locale.
    char text[64];
    // 64 bytes hold any double's shortest form. 3.10 prints as "3.1", so its minor is 1 and not
    // 10, and 1e300 prints in exponent form, which does not parse, so it gives an invalid version.
    const auto result = std::to_chars(text, text + sizeof text, versionvalue);
    FromString(std::string_view(text, static_cast<std::size_t>(result.ptr - text)));
}

std::string TFileVersion::AsString(int numbers) const {
    if (!m_isValid)
        return "?";
    const auto values = Numbers(*this);
    std::string text;
    // Zero or fewer numbers give the empty text, and more than four stop at four.
    for (int i = 0; i < std::min(numbers, 4); ++i) {
        if (i > 0)
            text += '.';
        text += std::to_string(values[static_cast<std::size_t>(i)]);
    }
    return text;
}

bool TFileVersion::CheckVersion(std::int32_t AMajor, std::int32_t AMinor) const {
    // Only major and minor are compared, so the zeros passed to Create do not matter; a negative
    // argument makes Create invalid and the check false.
    const auto order = Compare(*this, Create(AMajor, AMinor, 0, 0), 2);
    return order && *order >= 0;
}

bool TFileVersion::CheckVersion(std::int32_t AMajor, std::int32_t AMinor,
                                std::int32_t ARevision) const {
    const auto order = Compare(*this, Create(AMajor, AMinor, ARevision, 0), 3);
    return order && *order >= 0;
}

bool TFileVersion::CheckVersion(std::int32_t AMajor, std::int32_t AMinor, std::int32_t ARevision,
                                std::int32_t ABuild) const {
    const auto order = Compare(*this, Create(AMajor, AMinor, ARevision, ABuild), 4);
    return order && *order >= 0;
}

bool TFileVersion::CheckVersion(std::string_view AValue, bool ADefault) const {
    const auto parts = SplitAtDots(AValue);
    // A single number, more than four numbers or any part that is not a number gives ADefault.
    if (parts.size() < 2 || parts.size() > 4)
        return ADefault;
    std::int32_t numbers[4] = {0, 0, 0, 0};
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const auto number = ParseInteger(parts[i]);
        if (!number)
            return ADefault;
        numbers[i] = *number;
    }
    switch (parts.size()) {
    case 2:
        return CheckVersion(numbers[0], numbers[1]);
    case 3:
        return CheckVersion(numbers[0], numbers[1], numbers[2]);
    default:
        return CheckVersion(numbers[0], numbers[1], numbers[2], numbers[3]);
    }
}

bool operator==(const TFileVersion& a, const TFileVersion& b) {
    const auto o = CompareAll(a, b);
    return o && *o == 0;
}
// Because an invalid side makes every operator false, a != b is not the same as !(a == b) when
// either version is invalid.
bool operator!=(const TFileVersion& a, const TFileVersion& b) {
    const auto o = CompareAll(a, b);
    return o && *o != 0;
}
bool operator<(const TFileVersion& a, const TFileVersion& b) {
    const auto o = CompareAll(a, b);
    return o && *o < 0;
}
bool operator<=(const TFileVersion& a, const TFileVersion& b) {
    const auto o = CompareAll(a, b);
    return o && *o <= 0;
}
bool operator>(const TFileVersion& a, const TFileVersion& b) {
    const auto o = CompareAll(a, b);
    return o && *o > 0;
}
bool operator>=(const TFileVersion& a, const TFileVersion& b) {
    const auto o = CompareAll(a, b);
    return o && *o >= 0;
}

bool operator==(const TFileVersion& a, double b) {
    const auto o = CompareWithNumber(a, b);
    return o && *o == 0;
}
bool operator!=(const TFileVersion& a, double b) {
    const auto o = CompareWithNumber(a, b);
    return o && *o != 0;
}
bool operator<(const TFileVersion& a, double b) {
    const auto o = CompareWithNumber(a, b);
    return o && *o < 0;
}
bool operator<=(const TFileVersion& a, double b) {
    const auto o = CompareWithNumber(a, b);
    return o && *o <= 0;
}
bool operator>(const TFileVersion& a, double b) {
    const auto o = CompareWithNumber(a, b);
    return o && *o > 0;
}
bool operator>=(const TFileVersion& a, double b) {
    const auto o = CompareWithNumber(a, b);
    return o && *o >= 0;
}
