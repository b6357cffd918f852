/*
 * Turns main()'s arguments into a TCommandLine using the option scanner. The rules cover the
 * program's own options and the toolkit's, which are accepted without being stored. The apply
 * callback records each option and rejects a second --remote, --socket or --screenshot, an empty
 * file or path, an unknown language and a remote spec that does not parse. After a successful
 * scan, --remote together with --socket is refused. On any error, Error holds the message and
 * Language and Remote are cleared.
 */
#include "app/CommandLine.h"
#include "platform/SshTunnel.h"

#include "utils/OptionScanner.h"

#include <string>
#include <vector>

namespace {

// Every toolkit option shares the single id oiToolkit.
enum TOptionId { oiHelp, oiVersion, oiScreenshot, oiSocket, oiRemote, oiLanguage, oiToolkit };

// The options QGuiApplication and QApplication take out of the command line themselves;
// known here so that they are not reported as unknown.
const char* const kToolkitWithValue[] = {
    "platform", "platformpluginpath", "platformtheme", "plugin",     "qwindowgeometry",
    "qwindowtitle", "qwindowicon",    "geometry",      "title",      "icon",
    "display",  "name",               "session",       "style",      "stylesheet",
    "qmljsdebugger"};
const char* const kToolkitWithoutValue[] = {"reverse", "widgetcount", "nograb",
                                            "dograb",  "sync",        "testability"};

std::vector<vorn::OptionRule> OptionRules() {
    // The language rule has no long name, only the short name 'l', and takes a value.
    std::vector<vorn::OptionRule> rules{
        {oiHelp, "help", 'h', false},
        {oiVersion, "version", 'v', false},
        {oiScreenshot, "screenshot", 0, true},
        {oiSocket, "socket", 0, true},
        {oiRemote, "remote", 0, true},
        {oiLanguage, nullptr, 'l', true, false, true},
    };
    // Each toolkit name gets its own rule, here with a value and below without one.
    for (const char* name : kToolkitWithValue)
        rules.push_back({oiToolkit, name, 0, true, true});
    for (const char* name : kToolkitWithoutValue)
        rules.push_back({oiToolkit, name, 0, false, true});
    return rules;
}

const char* const kHelpText =
    "Usage: vorn-status-display [-l de|en] [--socket PATH | --remote [USER@]HOST[:SOCKET]]\n"
    "                           [--screenshot FILE]\n"
    "\n"
    "Shows which LIN clients are connected to which hardware channels, refreshed once a\n"
    "second.\n"
    "\n"
    "  -l LANGUAGE        user interface language: de or en (also -lde, -l:de, /L:DE)\n"
    "  --socket PATH      the manager's socket (default: $VORN_MANAGER_SOCKET, else\n"
    "                     $XDG_RUNTIME_DIR/vorn-manager.sock, else the system manager's)\n"
    "  --remote [USER@]HOST[:SOCKET]\n"
    "                     show the manager of another machine, reached through ssh with your\n"
    "                     own keys and agent (nothing is asked): SOCKET there, else the one\n"
    "                     that manager uses for USER; the window's title and tab name the bench,\n"
    "                     which keeps a window place of its own. A port, a jump host or a\n"
    "                     key go in ~/.ssh/config (HOST:2222 would read as a socket path):\n"
    "                       Host bench-3\n"
    "                           HostName bench-3.lab.example\n"
    "                           Port 2222\n"
    "                           User lab\n"
    "  --screenshot FILE  once the first diagram is built, save a picture of the whole window\n"
    "                     to FILE (SVG for a .svg name, else PNG) and exit\n"
    "  -h, --help         show this help and exit\n"
    "  -v, --version      show the program's version and exit\n"
    "\n"
    "The toolkit's standard options are accepted as well, for example -platform offscreen,\n"
    "-geometry 800x600+0+0, -style Fusion, -display :1.\n"
    "Options take their value as --opt VALUE or --opt=VALUE. Exit status: 0 when the window\n"
    "is closed, 1 when it cannot be shown, 2 on a usage error.\n";

} // namespace

QStringList KnownLanguages() {
    return {QStringLiteral("de"), QStringLiteral("en")};
}

TCommandLine ParseCommandLine(const QStringList& arguments) {
    TCommandLine result;
    // The help text is filled in every case, including on error.
    result.HelpText = QString::fromLatin1(kHelpText);
    std::vector<std::string> args;
    // Starts at index 1 to skip the program's own name.
    for (qsizetype i = 1; i < arguments.size(); ++i)
        args.push_back(arguments.at(i).toStdString());

    // These flags live across every call of apply within one parse, so they can detect a repeated
    // option.
    bool screenshotSeen = false, socketSeen = false, remoteSeen = false;
    const auto apply = [&](int id, const std::string& value, std::string* error) {
        const QString text = QString::fromStdString(value);
        switch (id) {
        case oiHelp:
            result.ShowHelp = true;
            return true;
        case oiVersion:
            result.ShowVersion = true;
            return true;
        case oiLanguage:
            // The value is trimmed and lower-cased before the check, so "DE" is stored as "de". A
            // value such as "fr" fails, with an error listing "de or en".
            if (!KnownLanguages().contains(text.trimmed().toLower())) {
                *error = vorn::usage::invalidValue(
                    "-l", value, KnownLanguages().join(QStringLiteral(" or ")).toStdString());
                return false;
            }
            result.Language = text.trimmed().toLower();
            return true;
        case oiRemote: {
            std::string why;
            // A repeat is refused before the second value is parsed.
            if (remoteSeen) {
                *error = vorn::usage::givenTwice("--remote");
                return false;
            }
            remoteSeen = true;
            // The parsed result is only a check: the original text is what gets stored.
            if (!vorn::RemoteBench::parse(value, &why)) {
                *error = why;
                return false;
            }
            result.Remote = text;
            return true;
        }
        case oiScreenshot:
        case oiSocket: {
            // --screenshot and --socket share one path through a reference to the matching flag
            // and a name for messages.
            bool& seen = id == oiScreenshot ? screenshotSeen : socketSeen;
            const std::string name = id == oiScreenshot ? "--screenshot" : "--socket";
            if (seen) {
                *error = vorn::usage::givenTwice(name);
                return false;
            }
            seen = true;
            // An empty value, such as "--socket=", is refused.
            if (value.empty()) {
                *error = vorn::usage::invalidValue(name, value,
                                                   id == oiScreenshot ? "a file" : "a path");
                return false;
            }
            (id == oiScreenshot ? result.ScreenshotFile : result.SocketPath) = text;
            return true;
        }
        default: // the toolkit's, read again by the application object
            return true;
        }
    };
    std::string error;
    const std::vector<vorn::OptionRule> rules = OptionRules();
    // The exclusion is tested only after a successful scan, so it never replaces a scan error. For
    // example, "--remote h --socket /s" yields this error.
    if (vorn::scanOptions(rules, args, apply, &error) && remoteSeen && socketSeen)
        error = vorn::usage::excludeEachOther("--remote", "--socket");
    if (!error.empty()) {
        result.Error = QString::fromStdString(error);
        // On error the Error field holds the message, and these two fields are reset to empty.
        result.Language.clear();
        result.Remote.clear();
    }
    return result;
}
