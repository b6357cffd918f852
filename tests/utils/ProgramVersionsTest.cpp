#include "platform/Utf16.h"
#include "utils/FileVersion.h"
#include "utils/ProgramVersion.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Programs() {
    std::vector<std::string> programs;
    std::istringstream list(VORN_PROGRAMS);
    // An empty list gives no entries at all, which the ASSERT_FALSE in the test then refuses.
    for (std::string program; std::getline(list, program, '|');)
        programs.push_back(program);
    return programs;
}

std::string OutputOf(const std::string& command) {
    std::string output;
    // If popen fails, the result is an empty string, and the comparison in the test fails.
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[512];
        for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            output.append(buffer, got);
        ::pclose(pipe);
    }
    return output;
}

} // namespace

TEST(ProgramVersions, VersionOptionPrintsTheProgramsOwnBlock) {
    ASSERT_FALSE(Programs().empty());
    for (const std::string& program : Programs()) {
        const TFileVersion version = TFileVersion::Create(program);
        ASSERT_TRUE(version.m_isValid) << program;
        const std::string name = std::filesystem::path(program).filename().string();
        const std::string expected = name + " " + version.AsString(4) + "\nCopyright" +
                                     Utf16ToUtf8(FileCopyright(program)) + "\n";
        // The offscreen Qt platform lets the programs start without a display, and 2>/dev/null
        // keeps standard error out of the comparison.
        EXPECT_EQ(OutputOf("QT_QPA_PLATFORM=offscreen '" + program + "' --version 2>/dev/null"),
                  expected);
    }
}
