// One command-line convention for every program of the project: the same wording for usage
// errors, the same exit status, and the same rule for option names.
//
//   --name, --name VALUE, --name=VALUE; -x and -x VALUE for the few short options;
//   names are never abbreviated (a script that says --hel breaks when a --helper comes);
//   "--" ends the options; every usage error is one line on stderr plus a pointer to --help,
//   and exit status 2.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <vector>

namespace vorn {

inline constexpr int kUsageErrorExit = 2;
inline constexpr const char* kOptionTableVariable = "VORN_PRINT_OPTION_TABLE";

struct OptionRule {
    int id;
    const char* name; // long name without dashes, or nullptr
    char shortName;   // 0 when none
    bool takesValue;
    // A toolkit-style word option: -name VALUE (or --name VALUE), never joined by "=".
    bool singleDashWord = false;
    // A short option also written the way users of another platform know it: -x:VALUE,
    // /x:VALUE, /xVALUE, the letter in either case.
    bool slashForms = false;
};

// How an option was written, for messages: "--name", "-x" or "-name".
std::string optionDisplayName(const OptionRule& rule);

// The shared wording of usage errors (without the program name).
namespace usage {
std::string unknownOption(const std::string& given, const std::string& suggestion = {});
std::string missingValue(const std::string& option);
std::string unexpectedValue(const std::string& option);
std::string separateValue(const std::string& option);
std::string invalidValue(const std::string& option, const std::string& value,
                         const std::string& expected);
std::string unexpectedArgument(const std::string& argument);
std::string givenTwice(const std::string& option);
std::string excludeEachOther(const std::string& first, const std::string& second);
std::string needsOther(const std::string& option, const std::string& needed,
                       const std::string& reason);
} // namespace usage

// "PROGRAM: MESSAGE\nTry 'PROGRAM --help' for more information.\n"
std::string usageErrorText(const std::string& program, const std::string& message);

// Called for each option found, with the rule's id and the value ("" for none). Returns false
// with *error set (one of the usage wordings) to stop the scan.
using OptionHandler = std::function<bool(int id, const std::string& value, std::string* error)>;

// Scans ARGS (without the program name). Returns false with *error set on the first usage
// error; arguments that are no options are usage errors too, since no program takes any.
//
// With kOptionTableVariable set in the environment, it writes RULES to stdout instead, one
// spelling a line ("--name value", "-x flag"), and ends the program with status 0: the build
// makes each program's shell completion from the table the program really scans.
bool scanOptions(std::span<const OptionRule> rules, const std::vector<std::string>& args,
                 const OptionHandler& handler, std::string* error);

} // namespace vorn
