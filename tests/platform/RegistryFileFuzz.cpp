// Any bytes parse without crashing, and what the reader understood survives a rewrite: the
// rewritten file parses to the same keys and values, and rewriting it again changes nothing.
#include "platform/RegistryFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const TRegistryFile first = TRegistryFile::Parse(bytes);
    if (!first.HasHeader())
        return 0;
    const QByteArray written = first.Serialize();
    const TRegistryFile second = TRegistryFile::Parse(written);
    if (second.Keys().size() != first.Keys().size())
        std::abort();
    for (std::size_t i = 0; i < first.Keys().size(); ++i)
        if (second.Keys()[i].Values != first.Keys()[i].Values)
            std::abort();
    if (second.Serialize() != written)
        std::abort();
    return 0;
}
