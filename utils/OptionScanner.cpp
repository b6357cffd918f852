#include "utils/OptionScanner.h"

#include <cctype>

namespace vorn {

std::string optionDisplayName(const OptionSpec& spec) {
    if (spec.name) {
        return (spec.singleDashWord ? "-" : "--") + std::string(spec.name);
    }
    return std::string("-") + spec.shortName;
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
    Scanner(std::span<const OptionSpec> specs, const std::vector<std::string>& args,
            const OptionHandler& handler, std::string* error)
        : m_specs(specs), m_args(args), m_handler(handler), m_error(error) {}

    bool run() {
        for (m_next = 0; m_next < m_args.size();) {
            const std::string& arg = m_args[m_next++];
            if (arg == "--") {
                return m_next >= m_args.size() || fail(usage::unexpectedArgument(m_args[m_next]));
            }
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
    const OptionSpec* byName(const std::string& name) const {
        for (const OptionSpec& spec : m_specs) {
            if (spec.name && name == spec.name) {
                return &spec;
            }
        }
        return nullptr;
    }

    const OptionSpec* byShortName(char letter, bool anyCase) const {
        for (const OptionSpec& spec : m_specs) {
            if (spec.shortName == letter ||
                (anyCase && spec.slashForms && spec.shortName != 0 &&
                 std::tolower(static_cast<unsigned char>(spec.shortName)) ==
                     std::tolower(static_cast<unsigned char>(letter)))) {
                return &spec;
            }
        }
        return nullptr;
    }

    // The one option whose name begins with PREFIX, as a hint; empty when none or several.
    std::string suggestionFor(const std::string& prefix) const {
        const OptionSpec* found = nullptr;
        for (const OptionSpec& spec : m_specs) {
            if (spec.name && !spec.singleDashWord && !prefix.empty() &&
                std::string(spec.name).rfind(prefix, 0) == 0) {
                if (found) {
                    return {};
                }
                found = &spec;
            }
        }
        return found ? optionDisplayName(*found) : std::string();
    }

    bool longOption(const std::string& body) {
        const size_t equals = body.find('=');
        const std::string name = body.substr(0, equals);
        const OptionSpec* spec = byName(name);
        if (!spec) {
            return fail(usage::unknownOption("--" + name, suggestionFor(name)));
        }
        if (equals == std::string::npos) {
            return withNextValue(*spec);
        }
        if (!spec->takesValue) {
            return fail(usage::unexpectedValue(optionDisplayName(*spec)));
        }
        if (spec->singleDashWord) {
            return fail(usage::separateValue(optionDisplayName(*spec)));
        }
        return deliver(*spec, body.substr(equals + 1));
    }

    bool dashOption(const std::string& arg) {
        const std::string word = arg.substr(1);
        if (const OptionSpec* spec = byName(word); spec && spec->singleDashWord) {
            return withNextValue(*spec);
        }
        const OptionSpec* spec = byShortName(arg[1], true);
        if (!spec || (spec->shortName != arg[1] && !spec->slashForms)) {
            return fail(usage::unknownOption(arg.substr(0, arg.find('='))));
        }
        if (arg.size() == 2) {
            return withNextValue(*spec);
        }
        if (!spec->takesValue) {
            return fail(usage::unknownOption(arg.substr(0, arg.find('='))));
        }
        return joinedValue(*spec, arg.substr(2));
    }

    // /x:VALUE or /xVALUE, only for the options that take these forms.
    bool isSlashOption(const std::string& arg) const {
        if (arg.size() < 2 || arg[0] != '/') {
            return false;
        }
        const OptionSpec* spec = byShortName(arg[1], true);
        return spec && spec->slashForms;
    }

    bool slashOption(const std::string& arg) {
        const OptionSpec& spec = *byShortName(arg[1], true);
        return arg.size() == 2 ? withNextValue(spec) : joinedValue(spec, arg.substr(2));
    }

    bool joinedValue(const OptionSpec& spec, const std::string& rest) {
        if (spec.slashForms && rest[0] == ':') {
            return rest.size() == 1 ? fail(usage::missingValue(optionDisplayName(spec)))
                                    : deliver(spec, rest.substr(1));
        }
        return deliver(spec, rest);
    }

    bool withNextValue(const OptionSpec& spec) {
        if (!spec.takesValue) {
            return deliver(spec, {});
        }
        if (m_next >= m_args.size()) {
            return fail(usage::missingValue(optionDisplayName(spec)));
        }
        return deliver(spec, m_args[m_next++]);
    }

    bool deliver(const OptionSpec& spec, const std::string& value) {
        return m_handler(spec.id, value, m_error);
    }

    bool fail(const std::string& message) {
        *m_error = message;
        return false;
    }

    std::span<const OptionSpec> m_specs;
    const std::vector<std::string>& m_args;
    const OptionHandler& m_handler;
    std::string* m_error;
    size_t m_next = 0;
};

} // namespace

bool scanOptions(std::span<const OptionSpec> specs, const std::vector<std::string>& args,
                 const OptionHandler& handler, std::string* error) {
    return Scanner(specs, args, handler, error).run();
}

} // namespace vorn
