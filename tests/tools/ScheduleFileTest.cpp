// The schedule text format: a good file becomes the slots the channel runs, a bad one is
// refused whole with the line and column of the first fault.
#include "tools/ScheduleFile.h"

#include <gtest/gtest.h>

#include <string>

namespace vorn {
namespace {

TEST(ScheduleFile, ReadsPublishedAndRequestedSlots) {
    // The text mixes CRLF and LF endings, a blank line, full-line and trailing comments, tabs and
    // runs of spaces, a decimal ID and mixed-case hex, and it ends without a newline; all of this
    // must parse.
    const auto slots = parseScheduleText("# ID LEN DATA DELAY CHECKSUM\r\n"
                                         "0x10 8 0102030405060708 10 enhanced\r\n"
                                         "\n"
                                         "  17\t2 a0B1 5 classic   # trailing comment\n"
                                         "0x20 4 request 20 enhanced\n"
                                         "0x3D 0 request 60000 classic",
                                         nullptr);
    ASSERT_TRUE(slots);
    ASSERT_EQ(slots->size(), 4u);
    const TLinScheduleEntry& first = (*slots)[0].entry;
    EXPECT_EQ(first.Frame.FrameId, 0x10);
    EXPECT_EQ(first.Frame.Length, 8);
    EXPECT_EQ(first.Frame.Data[7], 0x08);
    EXPECT_EQ(first.Kind, LinSlotPublish);
    EXPECT_EQ(first.DelayMs, 10u);
    EXPECT_EQ((*slots)[0].checksumModel, LinChecksumEnhanced);
    EXPECT_EQ((*slots)[1].entry.Frame.FrameId, 17);
    EXPECT_EQ((*slots)[1].entry.Frame.Data[0], 0xA0);
    EXPECT_EQ((*slots)[1].checksumModel, LinChecksumClassic);
    // A request slot carries no data field; its length only says how many bytes to expect.
    EXPECT_EQ((*slots)[2].entry.Kind, LinSlotRequest);
    EXPECT_EQ((*slots)[2].entry.Frame.Length, 4);
    EXPECT_EQ((*slots)[3].entry.Frame.Length, 0); // take what comes
}

// One refused text with the exact message it must produce; name becomes the suffix of the
// instantiated test.
struct BadSchedule {
    const char* name;
    std::string text;
    const char* error; // the whole message: position and reason
};

class ScheduleFileErrors : public testing::TestWithParam<BadSchedule> {};

// The message is compared whole, so both the position and the wording must match.
TEST_P(ScheduleFileErrors, NameLineColumnAndReason) {
    std::string error;
    EXPECT_FALSE(parseScheduleText(GetParam().text, &error));
    EXPECT_EQ(error, GetParam().error);
}

// Builds count identical valid slots, so only the number of lines can make the text fail.
std::string manySlots(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += "1 1 00 10 classic\n";
    }
    return text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScheduleFileErrors,
    testing::Values(
        BadSchedule{"Empty", "# nothing\n\n", "2:1: no slots: the schedule is empty"},
        BadSchedule{"MissingFields", "0x10 8\n",
                    "1:7: missing data or \"request\" (a slot is: ID LENGTH DATA|request "
                    "DELAY-MS classic|enhanced)"},
        BadSchedule{"ExtraField", "1 1 00 10 classic 7\n",
                    "1:19: unexpected \"7\" after the checksum model"},
        BadSchedule{"IdTooLarge", "1 1 00 10 classic\n64 1 00 10 classic\n",
                    "2:1: frame ID \"64\" is not 0 to 63"},
        BadSchedule{"IdNegative", "-1 1 00 10 classic\n", "1:1: frame ID \"-1\" is not 0 to 63"},
        BadSchedule{"LengthTooLarge", "1 9 00 10 classic\n", "1:3: length \"9\" is not 0 to 8"},
        BadSchedule{"PublishedWithoutData", "1 0 00 10 classic\n",
                    "1:5: a published frame needs a length of 1 to 8"},
        BadSchedule{"DataShorterThanLength", "1 2 00 10 classic\n",
                    "1:5: data \"00\" is not 2 bytes (4 hexadecimal digits)"},
        BadSchedule{"DataNotHex", "1 2 00zz 10 classic\n",
                    "1:7: data \"00zz\" is not hexadecimal"},
        BadSchedule{"DelayZero", "1 1 00 0 classic\n", "1:8: delay \"0\" is not 1 to 60000 ms"},
        BadSchedule{"DelayNotANumber", "1 1 00 10ms classic\n",
                    "1:8: delay \"10ms\" is not 1 to 60000 ms"},
        BadSchedule{"UnknownChecksum", "1 1 00 10 lin13\n",
                    "1:11: checksum model \"lin13\" is neither classic nor enhanced"},
        // A channel keeps one checksum model per ID: two would make one slot fail.
        BadSchedule{"TwoModelsForOneId", "5 1 00 10 classic\n5 4 request 10 enhanced\n",
                    "2:16: frame ID 5 has another checksum model in an earlier slot; a channel "
                    "has one model per ID"},
        BadSchedule{"TooManySlots", manySlots(65),
                    "65:1: more than 64 slots; a schedule holds at most that many"},
        BadSchedule{"BinaryFile", std::string("1 1 00 10 classic\n\x7f" "ELF\0\1", 24),
                    "2:5: a NUL byte: this is not a text file"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace vorn
