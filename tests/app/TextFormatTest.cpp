// The status-line formatter and the command-line parser: the two pieces of the program entry
// and the status bar that take outside text (a translated format, the user's arguments).

#include "app/CommandLine.h"
#include "app/StatusLine.h"

#include <gtest/gtest.h>

namespace {

// One formatter case: a format with directives, two count and word pairs in the order they are
// passed, and the exact expected text.
struct TStatusLineCase {
    const char* Name;
    const char* Format;
    int Clients;
    const char* ClientWord;
    int Channels;
    const char* ChannelWord;
    const char* Expected;
};

class StatusLineFormat : public testing::TestWithParam<TStatusLineCase> {};

TEST_P(StatusLineFormat, FormatsArgumentsInOrder) {
    const TStatusLineCase& c = GetParam();
    EXPECT_EQ(FormatStatusLine(QString::fromUtf8(c.Format), c.Clients,
                               QString::fromUtf8(c.ClientWord), c.Channels,
                               QString::fromUtf8(c.ChannelWord)),
              QString::fromUtf8(c.Expected));
}

// Each directive takes the next argument in the order count, word, count, word, and prints it
// whatever its kind. In Width, %3d pads 7 to '  7', %-3d gets x and left-aligns it to 'x  ', and
// %s prints 8. Extra directives print nothing, so two spaces remain after 'b'. An unknown %x stays
// literal and takes no argument, a trailing % stays as is, and %% gives one %.
INSTANTIATE_TEST_SUITE_P(
    Cases, StatusLineFormat,
    testing::Values(
        TStatusLineCase{"English", "%d %s on %d %s.", 3, "Clients", 2, "Hardware channels",
                        "3 Clients on 2 Hardware channels."},
        TStatusLineCase{"German", "%d %s auf %d %s.", 1, "Client", 1, "Hardware-Kanal",
                        "1 Client auf 1 Hardware-Kanal."},
        TStatusLineCase{"Percent", "%d%% %s %d %s", 5, "a", 6, "b", "5% a 6 b"},
        TStatusLineCase{"Width", "[%3d][%-3d]%s%s", 7, "x", 8, "y", "[  7][x  ]8y"},
        // A broken translation must not crash or read past the arguments.
        TStatusLineCase{"TooManyDirectives", "%d %s %d %s %d %s", 1, "a", 2, "b", "1 a 2 b  "},
        TStatusLineCase{"UnknownDirective", "%x %d", 1, "a", 2, "b", "%x 1"},
        TStatusLineCase{"TrailingPercent", "%d %", 4, "a", 2, "b", "4 %"},
        TStatusLineCase{"StringWhereNumberExpected", "%s %s %s %s", 9, "a", 2, "b", "9 a 2 b"}),
    [](const testing::TestParamInfo<TStatusLineCase>& info) {
        // The case name becomes the test's name suffix, so names must be unique and hold only
        // letters, digits or underscores.
        return std::string(info.param.Name);
    });

// One parse case: the arguments after the program name, then the expected language, screenshot
// file, help and version flags, and whether an error text is set.
struct TCommandLineCase {
    const char* Name;
    QStringList Arguments;
    const char* Language;
    const char* Screenshot;
    bool Help;
    bool Version;
    bool Error;
};

class CommandLineParse : public testing::TestWithParam<TCommandLineCase> {};

TEST_P(CommandLineParse, ReadsEveryForm) {
    const TCommandLineCase& c = GetParam();
    // The program name comes first, as in argv; the Nothing case shows that it alone yields no
    // error.
    QStringList arguments{QStringLiteral("vorn-status-display")};
    arguments += c.Arguments;
    const TCommandLine result = ParseCommandLine(arguments);
    EXPECT_EQ(result.Language, QString::fromLatin1(c.Language));
    EXPECT_EQ(result.ScreenshotFile, QString::fromLatin1(c.Screenshot));
    EXPECT_EQ(result.ShowHelp, c.Help);
    EXPECT_EQ(result.ShowVersion, c.Version);
    // Only whether Error is empty is checked; its text is printed on a mismatch.
    EXPECT_EQ(!result.Error.isEmpty(), c.Error) << result.Error.toStdString();
}

// The language option accepts -l with the value separate, joined or after ':', and also as /L. The
// value comes out lower-case, and only de and en are accepted. Toolkit options such as -platform
// offscreen and -reverse are passed over, while an unknown option, a stray word or a missing value
// sets Error.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineParse,
    testing::Values(
        TCommandLineCase{"Nothing", {}, "", "", false, false, false},
        TCommandLineCase{"LanguageSeparate", {"-l", "de"}, "de", "", false, false, false},
        TCommandLineCase{"LanguageJoined", {"-lde"}, "de", "", false, false, false},
        TCommandLineCase{"LanguageColon", {"-l:de"}, "de", "", false, false, false},
        TCommandLineCase{"LanguageSlashUpper", {"/L:DE"}, "de", "", false, false, false},
        TCommandLineCase{"LanguageEnglish", {"-L", "EN"}, "en", "", false, false, false},
        TCommandLineCase{"LanguageMissingValue", {"-l"}, "", "", false, false, true},
        TCommandLineCase{"LanguageUnknown", {"-l", "fr"}, "", "", false, false, true},
        TCommandLineCase{"Screenshot",
                         {"--screenshot", "/tmp/a.png", "-lde"},
                         "de",
                         "/tmp/a.png",
                         false,
                         false,
                         false},
        TCommandLineCase{
            "ScreenshotEquals", {"--screenshot=/tmp/b.png"}, "", "/tmp/b.png", false, false, false},
        TCommandLineCase{"Help", {"--help"}, "", "", true, false, false},
        TCommandLineCase{"Version", {"--version"}, "", "", false, true, false},
        TCommandLineCase{"ToolkitOptionsBeside",
                         {"-platform", "offscreen", "-geometry", "640x480", "-lde", "-reverse"},
                         "de",
                         "",
                         false,
                         false,
                         false},
        TCommandLineCase{"UnknownOption", {"--frobnicate"}, "", "", false, false, true},
        TCommandLineCase{"StrayArgument", {"extra"}, "", "", false, false, true}),
    [](const testing::TestParamInfo<TCommandLineCase>& info) {
        // Same naming rule as the status-line cases.
        return std::string(info.param.Name);
    });

} // namespace
