// Writes the C source that stamps a program or library with its version information. The
// build runs it once per target; see cmake/VornVersion.cmake.
//
//   vorn_version_stamp --output FILE --version A.B.C.D --type program|library [--debug]
//                      [--translation LANG:CODEPAGE]... [--string NAME=TEXT]...

#include "platform/VersionInfo.h"
#include "platform/VersionInfoWriter.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace {

// Accepts only when from_chars consumes the whole non-empty text without error, and the value is
// at most limit. A value above the uint32 range gives result_out_of_range. A sign is rejected, and
// so is a "0x" prefix, because parsing stops at the x and ptr falls short of end.
bool ParseNumber(std::string_view text, int base, std::uint32_t limit, std::uint32_t& out) {
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, out, base);
    return ec == std::errc() && ptr == end && !text.empty() && out <= limit;
}

// Requires exactly four dot-separated fields, with a dot after each of the first three and none
// after the fourth. "1.2.3" fails at the third field, "1.2.3.4.5" at the fourth, and "1..2.3" on
// its empty second field.
bool ParseVersion(std::string_view text, TVersionStamp& stamp) {
    std::uint16_t* numbers[] = {&stamp.Major, &stamp.Minor, &stamp.Revision, &stamp.Build};
    for (std::size_t i = 0; i < 4; ++i) {
        const std::size_t dot = text.find('.');
        if ((dot == std::string_view::npos) != (i == 3))
            return false;
        std::uint32_t value = 0;
        // For the last field, substr(0, npos) takes all the remaining text.
        if (!ParseNumber(text.substr(0, dot), 10, 0xFFFF, value))
            return false;
        *numbers[i] = static_cast<std::uint16_t>(value);
        text = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
    }
    return true;
}

// The language is parsed as hex and the code page as decimal. For example, "0409:1200" gives
// 0x0409 | (1200 << 16) = 0x04B00409.
bool ParseTranslation(std::string_view text, TVersionStamp& stamp) {
    const std::size_t colon = text.find(':');
    std::uint32_t language = 0;
    std::uint32_t codePage = 0;
    if (colon == std::string_view::npos || !ParseNumber(text.substr(0, colon), 16, 0xFFFF, language) ||
        !ParseNumber(text.substr(colon + 1), 10, 0xFFFF, codePage))
        return false;
    stamp.Translations.push_back(language | (codePage << 16));
    return true;
}

// Every usage, build and write failure exits with status 2, apart from success's 0.
int Fail(const std::string& message) {
    std::fprintf(stderr, "vorn_version_stamp: %s\n", message.c_str());
    return 2;
}

// Rewrites the file only when its text changes, so a rerun recompiles nothing.
bool WriteIfChanged(const std::string& fileName, const std::string& text) {
    // When the file cannot be opened, in is false and the code goes on to rewrite it.
    std::ifstream in(fileName, std::ios::binary);
    std::ostringstream current;
    current << in.rdbuf();
    // Skips the write only if the file was read and its bytes equal the new text exactly.
    if (in && current.str() == text)
        return true;
    std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
    out << text;
    // A failed open or write leaves the stream failed, which reaches main as false.
    return static_cast<bool>(out.flush());
}

} // namespace

int main(int argc, char* argv[]) {
    TVersionStamp stamp;
    std::string output;
    bool versionGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // An option given as the last argument, with no value after it, falls through to the final
        // else and is reported as unexpected.
        const bool hasValue = i + 1 < argc;
        if (arg.empty()) {
            continue; // a configuration-dependent switch that is off
        } else if (arg == "--debug") {
            // Repeating --debug is harmless, since the OR keeps bit 1 set.
            stamp.FileFlags |= 1;
        } else if (arg == "--output" && hasValue) {
            output = argv[++i];
        } else if (arg == "--version" && hasValue) {
            if (!ParseVersion(argv[++i], stamp))
                return Fail(std::string("not four numbers of 0 to 65535: ") + argv[i]);
            versionGiven = true;
        } else if (arg == "--type" && hasValue) {
            const std::string_view type = argv[++i];
            if (type != "program" && type != "library")
                return Fail(std::string("unknown type: ") + argv[i]);
            stamp.FileType = type == "program" ? 1 : 2;
        } else if (arg == "--translation" && hasValue) {
            if (!ParseTranslation(argv[++i], stamp))
                return Fail(std::string("not LANGUAGE(hex):CODEPAGE: ") + argv[i]);
        } else if (arg == "--string" && hasValue) {
            const std::string_view entry = argv[++i];
            const std::size_t equals = entry.find('=');
            if (equals == std::string_view::npos || equals == 0)
                return Fail(std::string("not NAME=TEXT: ") + argv[i]);
            // Only the first '=' splits the entry, so the text may contain '=' or be empty while
            // the name may not. Repeated names are all kept and all written.
            stamp.Strings.emplace_back(entry.substr(0, equals), entry.substr(equals + 1));
        } else {
            return Fail(std::string("unexpected argument: ") + argv[i]);
        }
    }
    // These are checked after the loop because options may come in any order.
    if (output.empty() || !versionGiven || stamp.Translations.empty())
        return Fail("--output, --version and at least one --translation are needed");

    std::vector<std::uint8_t> block;
    try {
        // Write throws std::length_error when a node exceeds 65535 bytes.
        block = BuildVersionInfo(stamp);
    } catch (const std::exception& error) {
        return Fail(error.what());
    }
    // The readers must understand what we write: read it back before anything links it.
    const auto check = TVersionInfo::FromBytes(block);
    // Translations are compared element by element, so their order and any duplicates must survive
    // the round trip.
    if (!check || !check->FixedFileInfo() || check->Translations() != stamp.Translations)
        return Fail("the written block does not read back");
    // The output is touched only after the read-back passes, so a failed run leaves the previous
    // file as it was.
    if (!WriteIfChanged(output, VersionInfoSource(block)))
        return Fail("cannot write " + output);
    return 0;
}
