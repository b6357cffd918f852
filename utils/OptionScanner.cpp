/*
 * Turns a program's argument list into handler calls, one per option, and builds the shared
 * usage-error wordings. scanOptions first checks the table variable: if it is set and non-empty,
 * it prints the rules and exits. Otherwise a temporary Scanner walks the arguments with one
 * cursor, m_next, which both run and withNextValue advance, so a value taken from the next
 * argument is never scanned as an option. Each spelling is resolved to an OptionRule and its value
 * comes from '=', from text joined to the letter or from the next argument. The first failure,
 * raised by the scanner or the handler, stops the scan with *error set.
 */
#include "utils/OptionScanner.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace vorn {

std::string optionDisplayName(const OptionRule& rule) {
    if (rule.name) {
        // A word option shows as "-name" and any other long name as "--name"; the long name wins
        // when a rule also has a letter, so a rule "help" with 'h' displays as "--help".
        return (rule.singleDashWord ? "-" : "--") + std::string(rule.name);
    }
    return std::string("-") + rule.shortName;
}

namespace usage {

std::string unknownOption(const std::string& given, const std::string& suggestion) {
    std::string text = "unknown option \"" + given + "\"";
    if (!suggestion.empty()) {
        text += " (did you mean " + suggestion + "?)";
    }
    return text;
}

std::string missingValue(const std::string& option) {
    return option + " needs a value";
}

std::string unexpectedValue(const std::string& option) {
    return option + " takes no value";
}

std::string separateValue(const std::string& option) {
    return option + " takes its value as the next argument";
}

std::string invalidValue(const std::string& option, const std::string& value,
                         const std::string& expected) {
    return "invalid value \"" + value + "\" for " + option + " (expected " + expected + ")";
}

std::string unexpectedArgument(const std::string& argument) {
    return "unexpected argument \"" + argument + "\"";
}

std::string givenTwice(const std::string& option) {
    return option + " given more than once";
}

std::string excludeEachOther(const std::string& first, const std::string& second) {
    return first + " and " + second + " exclude each other";
}

std::string needsOther(const std::string& option, const std::string& needed,
                       const std::string& reason) {
    return option + " needs " + needed + " (" + reason + ")";
}

} // namespace usage

std::string usageErrorText(const std::string& program, const std::string& message) {
    return program + ": " + message + "\nTry '" + program + " --help' for more information.\n";
}

namespace {

class Scanner {
public:
    Scanner(std::span<const OptionRule> rules, const std::vector<std::string>& args,
            const OptionHandler& handler, std::string* error)
        : m_rules(rules), m_args(args), m_handler(handler), m_error(error) {}

    bool run() {
        for (m_next = 0; m_next < m_args.size();) {
            const std::string& arg = m_args[m_next++];
            if (arg == "--") {
                // Anything after "--" would be a positional argument, which no program takes: "--"
                // as the last argument succeeds, while "-- file" fails naming "file".
                return m_next >= m_args.size() || fail(usage::unexpectedArgument(m_args[m_next]));
            }
            // Order matters: "--" prefixes reach longOption before the single-dash test; a lone
            // "-" is neither and so is an unexpected argument, as is a plain word or a "/..." text
            // whose second character is no slash-form letter.
            const bool handled = arg.rfind("--", 0) == 0        ? longOption(arg.substr(2))
                                 : arg.size() > 1 && arg[0] == '-' ? dashOption(arg)
                                 : isSlashOption(arg)              ? slashOption(arg)
                                                      : fail(usage::unexpectedArgument(arg));
            if (!handled) {
                return false;
            }
        }
        return true;
    }

private:
    const OptionRule* byName(const std::string& name) const {
        for (const OptionRule& rule : m_rules) {
            if (rule.name && name == rule.name) {
                return &rule;
            }
        }
        return nullptr;
    }

    // Returns the first match in table order. An exact letter matches any rule; a case-blind match
    // counts only for slashForms rules with a letter, and only when anyCase is set, so 'O' finds a
    // slashForms rule 'o' but not a plain one.
    const OptionRule* byShortName(char letter, bool anyCase) const {
        for (const OptionRule& rule : m_rules) {
            if (rule.shortName == letter ||
                (anyCase && rule.slashForms && rule.shortName != 0 &&
                 std::tolower(static_cast<unsigned char>(rule.shortName)) ==
                     std::tolower(static_cast<unsigned char>(letter)))) {
                return &rule;
            }
        }
        return nullptr;
    }

    // The one option whose name begins with PREFIX, as a hint; empty when none or several.
    std::string suggestionFor(const std::string& prefix) const {
        const OptionRule* found = nullptr;
        for (const OptionRule& rule : m_rules) {
            // Word options are skipped and an empty prefix matches nothing; with "help" and
            // "helper", the prefix "hel" hits both and gives no hint, while "helpe" gives
            // "--helper".
            if (rule.name && !rule.singleDashWord && !prefix.empty() &&
                std::string(rule.name).rfind(prefix, 0) == 0) {
                if (found) {
                    return {};
                }
                found = &rule;
            }
        }
        return found ? optionDisplayName(*found) : std::string();
    }

    bool longOption(const std::string& body) {
        const size_t equals = body.find('=');
        // Without '=' npos makes substr take the whole body; "--out=a=b" splits at the first '=',
        // giving name "out" and value "a=b".
        const std::string name = body.substr(0, equals);
        const OptionRule* rule = byName(name);
        if (!rule) {
            return fail(usage::unknownOption("--" + name, suggestionFor(name)));
        }
        if (equals == std::string::npos) {
            // Flags come here too: withNextValue delivers "" for them, and only value options
            // consume the next argument.
            return withNextValue(*rule);
        }
        if (!rule->takesValue) {
            return fail(usage::unexpectedValue(optionDisplayName(*rule)));
        }
        if (rule->singleDashWord) {
            return fail(usage::separateValue(optionDisplayName(*rule)));
        }
        // "--out=" delivers an empty value, leaving it to the handler to accept or refuse.
        return deliver(*rule, body.substr(equals + 1));
    }

    bool dashOption(const std::string& arg) {
        const std::string word = arg.substr(1);
        // The whole word after the dash is tried first, so "-name" for a word option never reads
        // as letter 'n' with the value "ame".
        if (const OptionRule* rule = byName(word); rule && rule->singleDashWord) {
            return withNextValue(*rule);
        }
        const OptionRule* rule = byShortName(arg[1], true);
        if (!rule || (rule->shortName != arg[1] && !rule->slashForms)) {
            // The message shows only the text before any '=', so "-q=1" reports "-q".
            return fail(usage::unknownOption(arg.substr(0, arg.find('='))));
        }
        if (arg.size() == 2) {
            return withNextValue(*rule);
        }
        // Letters are not bundled: a flag letter followed by more text, such as "-ab", is refused
        // as unknown rather than read as "-a -b".
        if (!rule->takesValue) {
            return fail(usage::unknownOption(arg.substr(0, arg.find('='))));
        }
        // The text after the letter is the value: "-ofile" gives "file", and for a slashForms rule
        // so does "-o:file".
        return joinedValue(*rule, arg.substr(2));
    }

    // /x:VALUE or /xVALUE, only for the options that take these forms.
    bool isSlashOption(const std::string& arg) const {
        if (arg.size() < 2 || arg[0] != '/') {
            return false;
        }
        const OptionRule* rule = byShortName(arg[1], true);
        return rule && rule->slashForms;
    }

    bool slashOption(const std::string& arg) {
        // Not checked for null: run calls this only after isSlashOption found a slashForms rule
        // for the same letter.
        const OptionRule& rule = *byShortName(arg[1], true);
        return arg.size() == 2 ? withNextValue(rule) : joinedValue(rule, arg.substr(2));
    }

    bool joinedValue(const OptionRule& rule, const std::string& rest) {
        // REST is never empty here, since both callers pass it only when text follows the letter;
        // the ':' is stripped only for slashForms rules, so "/o:" alone is a missing value while
        // "/o:x" gives "x".
        if (rule.slashForms && rest[0] == ':') {
            return rest.size() == 1 ? fail(usage::missingValue(optionDisplayName(rule)))
                                    : deliver(rule, rest.substr(1));
        }
        return deliver(rule, rest);
    }

    bool withNextValue(const OptionRule& rule) {
        if (!rule.takesValue) {
            return deliver(rule, {});
        }
        // The next argument is taken whatever it looks like, so "--out --help" gives --out the
        // value "--help".
        if (m_next >= m_args.size()) {
            return fail(usage::missingValue(optionDisplayName(rule)));
        }
        return deliver(rule, m_args[m_next++]);
    }

    bool deliver(const OptionRule& rule, const std::string& value) {
        // When the handler refuses, it writes its own message into *m_error.
        return m_handler(rule.id, value, m_error);
    }

    bool fail(const std::string& message) {
        *m_error = message;
        return false;
    }

    std::span<const OptionRule> m_rules;
    // The arguments and the handler are held by reference, so the scanner must not outlive them;
    // scanOptions uses it only as a temporary.
    const std::vector<std::string>& m_args;
    const OptionHandler& m_handler;
    std::string* m_error;
    // Index of the next unread argument, advanced by both run and withNextValue.
    size_t m_next = 0;
};

} // namespace

namespace {

[[noreturn]] void printTableAndExit(std::span<const OptionRule> rules) {
    // Each rule gives one line per spelling, so a rule with a long name and a letter yields two
    // lines; slash forms are not listed.
    for (const OptionRule& rule : rules) {
        const char* kind = rule.takesValue ? "value" : "flag";
        if (rule.name) {
            std::printf("%s %s\n", optionDisplayName(rule).c_str(), kind);
        }
        if (rule.shortName) {
            std::printf("-%c %s\n", rule.shortName, kind);
        }
    }
    std::fflush(stdout);
    // Write errors are checked after the flush: status 1 if any occurred, else 0.
    std::exit(std::ferror(stdout) ? 1 : 0);
}

} // namespace

bool scanOptions(std::span<const OptionRule> rules, const std::vector<std::string>& args,
                 const OptionHandler& handler, std::string* error) {
    // An empty value counts as unset; the table is printed before any argument is looked at.
    if (const char* table = std::getenv(kOptionTableVariable); table && *table) {
        printTableAndExit(rules);
    }
    return Scanner(rules, args, handler, error).run();
}

} // namespace vorn
