// Any input must end in languages or in the reader's own error, never in a crash or a hang.
#include "localization/KestLanguages.h"
#include "localization/KestLocalizationError.h"
#include "localization/KestLocalizerStorage.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    TKestLocalizerStorage storage;
    TKestLanguages languages;
    try {
        storage.LoadFromBytes(bytes, languages);
    } catch (const EConvertError&) {
        return 0;
    }
    // Whatever was read must be writable in both forms, and what was written readable again.
    for (bool ansi : {true, false}) {
        const QByteArray written = storage.SaveToBytes(languages, ansi);
        TKestLanguages reread;
        storage.LoadFromBytes(written, reread);
    }
    return 0;
}
