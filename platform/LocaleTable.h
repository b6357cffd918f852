#pragma once

#include <QString>

#include <cstdint>

// The table of locale identifiers the program knows: each with its display name, its POSIX
// language and region and the ANSI code page texts of that locale are written in.

// The code page used where no locale says otherwise.
int SystemAnsiCodePage();

// The display name of a locale identifier; "<unknown>" for one the table does not hold.
QString LocaleDisplayName(std::uint32_t ALocaleId);

// The ANSI code page of a locale identifier; the system's ANSI code page for an unknown one.
int LocaleAnsiCodePage(std::uint32_t ALocaleId);

// The locale identifier of a POSIX locale name such as "de_DE.UTF-8" or "de_AT@euro": the exact
// language and region if the table has them, else the language's main locale; 0 if the language
// is unknown.
std::uint32_t LocaleIdFromPosixName(const QString& APosixName);

// The user's interface language as a locale identifier, taken from LC_ALL, LC_MESSAGES or LANG
// (the first that is set and not empty); English (United States) when none names a known
// language.
std::uint32_t UserDefaultUILanguage();
