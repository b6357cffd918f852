// Any bytes, read as an ELF file and as a version block, must neither crash nor read out of
// bounds.
#include "platform/ElfSection.h"
#include "platform/VersionInfo.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> bytes(data, data + size);
    (void)FindElfSection(bytes, kVersionInfoSection, 0x10000);
    if (const auto block = TVersionInfo::FromBytes(bytes)) {
        (void)block->FixedFileInfo();
        for (const std::uint32_t translation : block->Translations())
            (void)block->StringValue(translation, u"LegalCopyright");
        (void)block->QueryValue(u"\\StringFileInfo");
    }
    return 0;
}
