// What the line discipline hands over with PARMRK and INPCK set, as termios(3)
// documents it, read back into bytes, breaks and framing errors; and the
// wake-up pulse the UART backend sends, against the standard's 250 us to 5 ms.
#include "manager/SerialBackend.h"
#include "manager/SerialPort.h"

#include <gtest/gtest.h>

#include <vector>

namespace vorn {
namespace {

using Kind = WireSymbol::Kind;

TEST(MarkedInputTest, MarkedBytesReadBackAsWhatTheUartSaw) {
    const struct {
        const char* what;
        std::vector<std::vector<uint8_t>> reads; // one vector per read()
        std::vector<WireSymbol> expected;
    } cases[] = {
        {"plain bytes, 0x00 among them", {{0x00, 0x55, 0x10}},
         {{Kind::Byte, 0x00}, {Kind::Byte, 0x55}, {Kind::Byte, 0x10}}},
        {"a data byte 0xFF is doubled", {{0xFF, 0xFF, 0x01}}, {{Kind::Byte, 0xFF}, {Kind::Byte, 0x01}}},
        {"a break", {{0x3C, 0xFF, 0x00, 0x00, 0x55}},
         {{Kind::Byte, 0x3C}, {Kind::Break, 0x00}, {Kind::Byte, 0x55}}},
        {"a framing error", {{0xFF, 0x00, 0x41}}, {{Kind::Framing, 0x41}}},
        {"a mark split over three reads", {{0x01, 0xFF}, {0x00}, {0x00, 0x55}},
         {{Kind::Byte, 0x01}, {Kind::Break, 0x00}, {Kind::Byte, 0x55}}},
        {"a doubled 0xFF split over two reads", {{0xFF}, {0xFF}}, {{Kind::Byte, 0xFF}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MarkedInput input;
        std::vector<WireSymbol> symbols;
        for (const auto& read : c.reads) {
            input.feed(read.data(), read.size(), &symbols);
        }
        EXPECT_EQ(symbols, c.expected);
    }
}

TEST(WakeUpPulseTest, LastsWhatTheStandardAllowsAtEveryBitRate) {
    for (uint16_t rate : {1000, 2400, 4800, 9600, 10417, 19200, 20000}) {
        const uint8_t byte = SerialBackend::wakeUpByte(rate);
        unsigned dominantBits = 1; // the start bit, then the zero bits from the lowest up
        while (dominantBits < 9 && !((byte >> (dominantBits - 1)) & 1)) {
            ++dominantBits;
        }
        const double us = dominantBits * 1e6 / rate;
        EXPECT_GE(us, 250.0) << rate;
        EXPECT_LE(us, 5000.0) << rate;
        EXPECT_NE(byte, 0x00) << "never a break";
    }
}

} // namespace
} // namespace vorn
