/*
 * Builds the --version text from the running executable, located through the /proc/self/exe link,
 * reading its four-part file version and its LegalCopyright string from the file's version block.
 */
#include "utils/ProgramVersion.h"

#include "platform/Utf16.h"
#include "platform/VersionInfo.h"
#include "utils/FileVersion.h"

#include <filesystem>

std::string OwnFileName() {
    std::error_code error;
    const auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : path.string();
}

std::u16string FileCopyright(const std::string& fileName) {
    const auto block = TVersionInfo::FromFile(fileName);
    if (!block)
        return {};
    const auto translations = block->Translations();
    if (translations.empty())
        return {};
    return block->StringValue(translations.front(), u"LegalCopyright").value_or(u"");
}

std::string ProgramVersionText(std::string_view programName) {
    const std::string self = OwnFileName();
    std::string text(programName);
    text += ' ';
    text += TFileVersion::Create(self).AsString(4);
    text += "\nCopyright";
    text += Utf16ToUtf8(FileCopyright(self));
    text += '\n';
    return text;
}
