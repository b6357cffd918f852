// Any bytes as a description file: an error with a position or a model, never a crash; a
// model that parses decodes any frame without reading past its data.
#include "ldf/LdfDecoder.h"
#include "ldf/LdfParser.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vorn::ldf::ParseError error;
    const auto d = vorn::ldf::parseDescription(
        std::string_view(reinterpret_cast<const char*>(data), size), &error);
    if (d) {
        const vorn::ldf::FrameDecoder decoder(*d);
        const uint8_t frame[8] = {0xA3, 0x10, 0x06, 0xB0, 0xFF, 0x00, 0x7F, 0x80};
        for (uint8_t id = 0; id < 64; ++id) {
            for (uint8_t length = 0; length <= 8; ++length) {
                (void)decoder.describe(id, frame, length);
            }
        }
    }
    return 0;
}
