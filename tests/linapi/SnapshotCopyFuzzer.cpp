// A snapshot copy as it might arrive from a hostile or broken peer: the
// reader either refuses it or answers every query within its buffers.
#include "linapi/SnapshotReader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto reader = vorn::SnapshotReader::fromCopy(data, size, 1'000'000);
    if (!reader) {
        return 0;
    }
    uint8_t buffer[1024];
    THwHandle handles[16];
    int32_t count = 0;
    reader->availableHardware(handles, sizeof handles, &count);
    for (unsigned handle : {0u, 1u, 2u, 255u, 256u}) {
        for (uint16_t code = 0; code <= 16; ++code) {
            reader->hardwareParam(static_cast<THwHandle>(handle), code, buffer, sizeof buffer);
            reader->clientParam(static_cast<TClientHandle>(handle), code, buffer, 3);
            reader->clientParam(static_cast<TClientHandle>(handle), code, buffer, sizeof buffer);
        }
        TLinStatusRecord status{};
        TLinTargetTime time = 0;
        reader->status(static_cast<THwHandle>(handle), &status);
        reader->targetTime(static_cast<THwHandle>(handle), 2'000'000, &time);
    }
    return 0;
}
