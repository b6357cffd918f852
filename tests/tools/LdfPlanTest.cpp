// What a description file asks of a channel: a table's slots with the right kinds, data and
// delays, the master requests that configuration commands stand for, and a node's responses.
#include "ldf/LdfParser.h"
#include "tools/LdfPlan.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace vorn {
namespace {

// Reads the fixture from the VORN_LDF_FIXTURES directory in one piece and parses it. A parse
// failure is recorded with the parser's text, but an empty Description is still returned, so the
// calling test goes on and stops at its own ASSERT on the planned slots.
ldf::Description load(const std::string& name) {
    std::ifstream in(std::string(VORN_LDF_FIXTURES) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    ldf::ParseError error;
    auto d = ldf::parseDescription(text.str(), &error);
    EXPECT_TRUE(d) << error.text();
    return d ? std::move(*d) : ldf::Description{};
}

// Copies only the first Length bytes, so anything in Data past the frame's length never takes part
// in a comparison.
std::vector<uint8_t> bytesOf(const TLinMsg& m) {
    return {m.Data, m.Data + m.Length};
}

TEST(LdfPlan, MasterPublishesItsFramesAndRequestsTheSlaves) {
    const ldf::Description d = load("cluster.ldf");
    std::vector<PlannedSlot> slots;
    std::string error;
    ASSERT_TRUE(scheduleFromTable(d, "Normal", &slots, &error)) << error;
    ASSERT_EQ(slots.size(), 4u);
    // Init values in place, bits no signal covers recessive.
    EXPECT_EQ(slots[0].entry.Kind, LinSlotPublish);
    EXPECT_EQ(bytesOf(slots[0].entry.Frame), (std::vector<uint8_t>{0xFD, 0x80}));
    EXPECT_EQ(bytesOf(slots[1].entry.Frame), (std::vector<uint8_t>{0xF0}));
    // Slot 2 is a request: the master sends only the header of 0x20, sized for 2 bytes, and a
    // slave fills it in. responsesOfNode later gives LSM exactly this frame to answer.
    EXPECT_EQ(slots[2].entry.Kind, LinSlotRequest);
    EXPECT_EQ(slots[2].entry.Frame.FrameId, 0x20);
    EXPECT_EQ(slots[2].entry.Frame.Length, 2);
    EXPECT_EQ(slots[3].entry.Frame.FrameId, 0x21);
    for (const PlannedSlot& slot : slots) {
        EXPECT_EQ(slot.entry.DelayMs, 10u);
        // The enhanced checksum holds for requested slots as well as published ones; the
        // configuration frames in the next test use classic.
        EXPECT_EQ(slot.checksumModel, LinChecksumEnhanced);
    }
}

TEST(LdfPlan, ConfigurationCommandsBecomeMasterRequests) {
    const ldf::Description d = load("diagnostics.ldf");
    std::vector<PlannedSlot> slots;
    std::string error;
    ASSERT_TRUE(scheduleFromTable(d, "Configure", &slots, &error)) << error;
    const std::vector<std::vector<uint8_t>> expected = {
        {0x7E, 0x06, 0xB0, 0x34, 0x12, 0x78, 0x56, 0x0A}, // AssignNAD: initial NAD -> configured
        {0x7F, 0x06, 0xB3, 0x01, 0x03, 0x01, 0xFF, 0x0B}, // ConditionalChangeNAD
        {0x0A, 0x06, 0xB4, 0x10, 0x80, 0x00, 0xFF, 0xFF}, // DataDump
        {0x0A, 0x01, 0xB6, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, // SaveConfiguration
        {0x0A, 0x06, 0xB7, 0x00, 0xF0, 0xFF, 0xFF, 0xFF}, // range from the configurable frames
        {0x0A, 0x06, 0xB7, 0x00, 0xF0, 0xFF, 0xFF, 0xFF}, // range with the PIDs written out
        {0x3C, 0xB2, 0x00, 0x00, 0xFF, 0x7F, 0xFF, 0xFF}, // FreeFormat
    };
    ASSERT_EQ(slots.size(), expected.size() + 1); // MasterReq sends nothing, SlaveResp asks
    for (size_t i = 0; i < expected.size(); ++i) {
        // Every configuration command goes out as the master request frame 0x3C with all eight
        // bytes and the classic checksum that LIN diagnostic frames use.
        EXPECT_EQ(slots[i].entry.Frame.FrameId, 0x3C);
        EXPECT_EQ(bytesOf(slots[i].entry.Frame), expected[i]) << "slot " << i;
        EXPECT_EQ(slots[i].checksumModel, LinChecksumClassic);
    }
    EXPECT_EQ(slots[6].entry.DelayMs, 40u); // the silent MasterReq's time added
    // The trailing slot is the slave response frame 0x3D, asked for by the master rather than
    // published.
    EXPECT_EQ(slots[7].entry.Kind, LinSlotRequest);
    EXPECT_EQ(slots[7].entry.Frame.FrameId, 0x3D);
}

TEST(LdfPlan, OldStyleFrameAssignmentUsesMessageIds) {
    const ldf::Description d = load("lin20.ldf");
    std::vector<PlannedSlot> slots;
    std::string error;
    ASSERT_TRUE(scheduleFromTable(d, "Setup", &slots, &error)) << error;
    ASSERT_EQ(slots.size(), 3u);
    EXPECT_EQ(bytesOf(slots[0].entry.Frame),
              (std::vector<uint8_t>{0x05, 0x06, 0xB1, 0xAA, 0x00, 0x01, 0x10, 0x85}));
    EXPECT_EQ(slots[1].entry.Frame.Data[7], 0x40); // unassigned
    EXPECT_EQ(slots[2].entry.Kind, LinSlotRequest);
}

TEST(LdfPlan, EventTriggeredFramesAreAskedForAndSporadicOnesWaitForChanges) {
    const ldf::Description d = load("event_sporadic.ldf");
    std::vector<PlannedSlot> slots;
    std::string error;
    ASSERT_TRUE(scheduleFromTable(d, "Doors", &slots, &error)) << error;
    // The Doors table yields a single slot, the event-triggered frame 0x3A, which is requested
    // with its 20 ms delay.
    ASSERT_EQ(slots.size(), 1u);
    EXPECT_EQ(slots[0].entry.Kind, LinSlotRequest);
    EXPECT_EQ(slots[0].entry.Frame.FrameId, 0x3A);
    EXPECT_EQ(slots[0].entry.DelayMs, 20u);
}

TEST(LdfPlan, RefusesWhatCannotRun) {
    const ldf::Description d = load("cluster.ldf");
    std::vector<PlannedSlot> slots;
    std::vector<PlannedResponse> responses;
    std::string error;
    EXPECT_FALSE(scheduleFromTable(d, "Fast", &slots, &error));
    // Both failures name what was asked for and list what the description does hold, so the
    // message alone points to a usable name.
    EXPECT_EQ(error, "no schedule table Fast (tables: Normal)");
    EXPECT_FALSE(responsesOfNode(d, "DSM", &responses, &error));
    EXPECT_EQ(error, "no node DSM (nodes: CEM, LSM, RSM)");
}

TEST(LdfPlan, SlaveAnswersWhatItsNodePublishes) {
    const ldf::Description d = load("cluster.ldf");
    std::vector<PlannedResponse> responses;
    std::string error;
    ASSERT_TRUE(responsesOfNode(d, "LSM", &responses, &error)) << error;
    ASSERT_EQ(responses.size(), 1u);
    EXPECT_EQ(responses[0].frame.FrameId, 0x20);
    EXPECT_EQ(bytesOf(responses[0].frame), (std::vector<uint8_t>{60, 0xFE}));
}

TEST(LdfPlan, ProtectedIdsCarryTheirParity) {
    const std::pair<uint8_t, uint8_t> cases[] = {
        {0x00, 0x80}, {0x01, 0xC1}, {0x3C, 0x3C}, {0x3D, 0x7D}, {0x30, 0xF0}, {0x05, 0x85}};
    // The two parity bits sit in bits 6 and 7 of the protected ID. For ID 0x00 the even parity bit
    // is 0 and the inverted one is 1, which gives 0x80.
    for (const auto& [id, pid] : cases) {
        EXPECT_EQ(protectedId(id), pid) << int(id);
    }
}

} // namespace
} // namespace vorn
