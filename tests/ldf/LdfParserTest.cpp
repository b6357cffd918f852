// Description files as the LIN grammar writes them: a small file per part of the grammar, a
// large generated one, and a table of broken files with the line, column and words of their
// errors.
#include "ldf/LdfDecoder.h"
#include "ldf/LdfParser.h"
#include "tests/ldf/LdfGenerator.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

namespace vorn::ldf {
namespace {

// Reads the named fixture in binary mode so its bytes reach the parser unchanged. A file that
// cannot be opened reads as empty text, so the parse fails and the failure message names the file.
std::string fixture(const std::string& name) {
    std::ifstream in(std::string(VORN_LDF_FIXTURES) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Reports a failed parse without stopping and returns an empty Description. The file's check still
// runs, and its ASSERTs on looked-up pointers stop it before a null pointer is used.
Description parseFixture(const std::string& name) {
    ParseError error;
    auto d = parseDescription(fixture(name), &error);
    EXPECT_TRUE(d) << name << ":" << error.text();
    return d ? std::move(*d) : Description{};
}

// A fixture file paired with the checks run on its parsed model.
struct GoodFile {
    const char* file;
    std::function<void(const Description&)> check;
};

class LdfGrammar : public testing::TestWithParam<GoodFile> {};

TEST_P(LdfGrammar, ReadsTheFeature) {
    // Each case parses its own file and passes the model to its own check.
    GetParam().check(parseFixture(GetParam().file));
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, LdfGrammar,
    testing::Values(
        GoodFile{"cluster.ldf",
                 [](const Description& d) {
                     EXPECT_EQ(d.protocolVersion, "2.1");
                     EXPECT_DOUBLE_EQ(d.speedKbps, 19.2);
                     EXPECT_EQ(d.channelName, "Body");
                     EXPECT_EQ(d.master, "CEM");
                     EXPECT_DOUBLE_EQ(d.jitterMs, 0.1);
                     EXPECT_EQ(d.slaves, (std::vector<std::string>{"LSM", "RSM"}));
                     const Signal* light = d.findSignal("LightRequest");
                     ASSERT_TRUE(light);
                     EXPECT_EQ(light->size, 2u);
                     EXPECT_EQ(light->initValue, 1u);
                     EXPECT_EQ(light->subscribers, (std::vector<std::string>{"LSM", "RSM"}));
                     EXPECT_EQ(d.findSignal("SerialNumber")->initBytes,
                               (std::vector<uint8_t>{0x12, 0x34}));
                     const Frame* status = d.findFrame("LSM_Status");
                     ASSERT_TRUE(status);
                     EXPECT_EQ(status->id, 0x20);
                     EXPECT_EQ(status->publisher, "LSM");
                     // Index 1 is the frame's second signal entry, which starts at bit 8.
                     EXPECT_EQ(status->signals[1].offset, 8u);
                     // representation maps a signal's name to the name of its encoding type.
                     EXPECT_EQ(d.representation.at("LampTemperature"), "TemperatureEncoding");
                     const Encoding* t = d.findEncoding("TemperatureEncoding");
                     ASSERT_TRUE(t);
                     EXPECT_EQ(t->values[0].kind, EncodingValue::Kind::Physical);
                     EXPECT_DOUBLE_EQ(t->values[0].offset, -40);
                     EXPECT_EQ(t->values[0].text, "degC");
                     EXPECT_EQ(d.findNodeAttributes("LSM")->variant, 1);
                     EXPECT_EQ(d.findNodeAttributes("LSM")->configurableFrames.size(), 2u);
                 }},
        GoodFile{"diagnostics.ldf",
                 [](const Description& d) {
                     const Frame* req = d.findFrame("MasterReq");
                     ASSERT_TRUE(req);
                     EXPECT_TRUE(req->diagnostic);
                     EXPECT_EQ(req->id, 0x3C);
                     EXPECT_EQ(req->signals.size(), 8u);
                     EXPECT_TRUE(d.findSignal("SlaveRespB7")->diagnostic);
                     const NodeAttributes* seat = d.findNodeAttributes("SEAT");
                     EXPECT_EQ(seat->initialNad, 0x7E);
                     EXPECT_EQ(seat->supplierId, 0x1234);
                     EXPECT_EQ(seat->responseError, "SeatError");
                     EXPECT_EQ(seat->nCrTimeoutMs, 1000);
                     const auto& commands = d.findScheduleTable("Configure")->commands;
                     // The nine commands are checked by position, so reordering them in the
                     // fixture breaks these checks.
                     ASSERT_EQ(commands.size(), 9u);
                     using K = ScheduleCommand::Kind;
                     EXPECT_EQ(commands[0].kind, K::AssignNad);
                     EXPECT_EQ(commands[1].bytes,
                               (std::vector<unsigned>{0x7F, 0x01, 0x03, 0x01, 0xFF, 0x0B}));
                     EXPECT_EQ(commands[2].kind, K::DataDump);
                     EXPECT_EQ(commands[4].bytes.size(), 1u);
                     EXPECT_EQ(commands[5].bytes.size(), 5u);
                     EXPECT_EQ(commands[6].kind, K::FreeFormat);
                     EXPECT_EQ(commands[7].kind, K::MasterReq);
                     EXPECT_EQ(commands[8].kind, K::SlaveResp);
                     EXPECT_DOUBLE_EQ(commands[8].delayMs, 20);
                 }},
        GoodFile{"event_sporadic.ldf",
                 [](const Description& d) {
                     ASSERT_EQ(d.eventTriggeredFrames.size(), 1u);
                     EXPECT_EQ(d.eventTriggeredFrames[0].collisionTable, "Collisions");
                     EXPECT_EQ(d.eventTriggeredFrames[0].id, 0x3A);
                     EXPECT_EQ(d.eventTriggeredFrames[0].frames.size(), 2u);
                     ASSERT_EQ(d.sporadicFrames.size(), 1u);
                     EXPECT_EQ(d.sporadicFrames[0].frames,
                               (std::vector<std::string>{"Lock", "Mirror"}));
                 }},
        GoodFile{"lin20.ldf",
                 [](const Description& d) {
                     EXPECT_EQ(d.languageVersion, "2.0");
                     // The 2.0 file's event-triggered frame has no collision table, so that field
                     // is left empty.
                     EXPECT_TRUE(d.eventTriggeredFrames[0].collisionTable.empty());
                     EXPECT_EQ(d.signalGroups.at(0).signals.size(), 2u);
                     EXPECT_EQ(d.dynamicFrameIds, (std::vector<uint8_t>{7, 8}));
                     EXPECT_EQ(d.findNodeAttributes("Clock")->configurableFrames[1].messageId,
                               0x1002);
                     EXPECT_EQ(d.findScheduleTable("Setup")->commands[0].frame, "ClockTime");
                     EXPECT_EQ(d.findEncoding("BcdEncoding")->values[0].kind,
                               EncodingValue::Kind::Bcd);
                 }},
        GoodFile{"composition.ldf",
                 [](const Description& d) {
                     ASSERT_EQ(d.compositions.size(), 2u);
                     EXPECT_EQ(d.compositions[0].composites[0].logicalNodes,
                               (std::vector<std::string>{"Lamp", "Switch"}));
                     EXPECT_EQ(d.compositions[1].composites.size(), 2u);
                 }}),
    [](const auto& info) {
        // Names each case after its file up to the first dot, so cluster.ldf runs as
        // ReadsTheFeature/cluster.
        std::string name = info.param.file;
        return name.substr(0, name.find('.'));
    });

// 2000 frames of four signals give 8000 signals. Only the first 60 frames are scheduled. State and
// Temperature each get one representation entry per frame, 4000 in all. Frame IDs repeat every
// sixty frames, so this parse also shows that different frames may share an ID.
TEST(LdfGrammar, ReadsALargeGeneratedFile) {
    ParseError error;
    const auto d = parseDescription(generateLdf(2000), &error);
    ASSERT_TRUE(d) << error.text();
    EXPECT_EQ(d->frames.size(), 2000u);
    EXPECT_EQ(d->signals.size(), 8000u);
    EXPECT_EQ(d->findScheduleTable("Run")->commands.size(), 60u);
    EXPECT_EQ(d->representation.size(), 4000u);
}

// The head every broken file starts with, so a case shows only its fault.
const std::string kHead = "LIN_description_file;\nLIN_protocol_version = \"2.1\";\n"
                          "LIN_language_version = \"2.1\";\nLIN_speed = 19.2 kbps;\n"
                          "Nodes { Master: M, 5 ms, 0.1 ms; Slaves: S; }\n"; // 5 lines

struct BrokenFile {
    const char* name;
    std::string text;
    const char* error;
};

class LdfErrors : public testing::TestWithParam<BrokenFile> {};

// The parse must fail and report exactly the expected text, position included.
TEST_P(LdfErrors, NameLineColumnAndWhat) {
    ParseError error;
    EXPECT_FALSE(parseDescription(GetParam().text, &error));
    EXPECT_EQ(error.text(), GetParam().error);
}

// Positions point at the token where the fault was found. In SpeedWithoutUnit, 4:17 is the
// semicolon where kbps should be; in UnterminatedText, 2:29 is just past the line's last
// character. SignalTooWide and FrameIdReserved point at the definition's name, column 3, while
// HugeNumber and FrameIdTooLarge point at the number itself, column 6. In SignalBeyondFrame, 8
// bits from bit 4 need bits 4 to 11 of a 1-byte frame. In SignalsOverlap, A takes bits 0 to 7 and
// B takes 4 to 7. In BinaryFile, the length 27 is passed explicitly because the text holds a NUL.
INSTANTIATE_TEST_SUITE_P(
    Cases, LdfErrors,
    testing::Values(
        BrokenFile{"Empty", "", "1:1: expected \"LIN_description_file;\" at the start of the file"},
        BrokenFile{"NotAnLdf", "VERSION \"\"\nNS_ :\n",
                   "1:1: expected \"LIN_description_file;\" at the start of the file"},
        BrokenFile{"MissingSemicolon", "LIN_description_file\nLIN_protocol_version = \"2.1\";",
                   "2:1: expected ';'"},
        BrokenFile{"UnsupportedLanguage",
                   "LIN_description_file;\nLIN_protocol_version = \"1.3\";\n"
                   "LIN_language_version = \"1.3\";\nLIN_speed = 19.2 kbps;\n",
                   "3:24: LDF language version \"1.3\" is not supported (2.0, 2.1 or 2.2)"},
        BrokenFile{"SpeedWithoutUnit",
                   "LIN_description_file;\nLIN_protocol_version = \"2.1\";\n"
                   "LIN_language_version = \"2.1\";\nLIN_speed = 19.2;\n",
                   "4:17: expected \"kbps\""},
        BrokenFile{"UnterminatedText",
                   "LIN_description_file;\nLIN_protocol_version = \"2.1;\n",
                   "2:29: expected the closing '\"' of the text"},
        BrokenFile{"UnterminatedComment", kHead + "/* never closed\n",
                   "7:1: expected the end of the comment (*/)"},
        BrokenFile{"UnknownSection", kHead + "Signalz {\n}\n",
                   "6:1: expected a section (Nodes, Node_composition, Signals, "
                   "Diagnostic_signals, Frames, Sporadic_frames, Event_triggered_frames, "
                   "Diagnostic_frames, Node_attributes, Schedule_tables, Signal_groups, "
                   "Dynamic_frames, Signal_encoding_types, Signal_representation) or the end of "
                   "the file"},
        BrokenFile{"SignalMissingComma", kHead + "Signals {\n  A: 8 0, M, S;\n}\n",
                   "7:8: expected ','"},
        BrokenFile{"UnclosedSection", kHead + "Signals {\n  A: 8, 0, M, S;\n",
                   "8:1: expected a signal definition or '}'"},
        BrokenFile{"SignalTooWide", kHead + "Signals {\n  A: 17, 0, M, S;\n}\n",
                   "7:3: signal A: a scalar signal has 1 to 16 bits, not 17"},
        BrokenFile{"InitValueTooLarge", kHead + "Signals {\n  A: 2, 4, M, S;\n}\n",
                   "7:3: signal A: init value 4 does not fit in 2 bits"},
        BrokenFile{"ArrayInitTooShort", kHead + "Signals {\n  A: 16, {1}, M, S;\n}\n",
                   "7:3: signal A: a byte array's size is a multiple of 8 bits and its init "
                   "value has one byte for each 8"},
        BrokenFile{"UnknownPublisher", kHead + "Signals {\n  A: 8, 0, X, S;\n}\n",
                   "7:3: signal A names node X, which is not in Nodes"},
        BrokenFile{"HugeNumber", kHead + "Signals {\n  A: 99999999999999999999, 0, M, S;\n}\n",
                   "7:6: signal size 99999999999999999999 is not 0 to 64"},
        BrokenFile{"FrameIdTooLarge", kHead + "Frames {\n  F: 64, M, 1 { }\n}\n",
                   "7:6: frame ID 64 is not 0 to 63"},
        BrokenFile{"FrameIdReserved", kHead + "Frames {\n  F: 60, M, 1 { }\n}\n",
                   "7:3: frame F: ID 60 is not 0 to 59 (60 to 63 are diagnostic and reserved)"},
        BrokenFile{"UnknownSignalInFrame", kHead + "Frames {\n  F: 1, M, 1 { B, 0; }\n}\n",
                   "7:16: frame F carries signal B, which is not defined"},
        BrokenFile{"SignalBeyondFrame",
                   kHead + "Signals { A: 8, 0, M, S; }\nFrames {\n  F: 1, M, 1 { A, 4; }\n}\n",
                   "8:16: signal A at bit 4 does not fit in the 1 bytes of frame F"},
        BrokenFile{"SignalsOverlap",
                   kHead + "Signals { A: 8, 0, M, S; B: 4, 0, M, S; }\n"
                           "Frames {\n  F: 1, M, 2 { A, 0; B, 4; }\n}\n",
                   "8:22: signal B overlaps another signal of frame F"},
        BrokenFile{"SignalFromAnotherPublisher",
                   kHead + "Signals { A: 8, 0, S, M; }\nFrames {\n  F: 1, M, 1 { A, 0; }\n}\n",
                   "8:16: signal A is published by S, frame F by M"},
        BrokenFile{"FrameDefinedTwice",
                   kHead + "Frames {\n  F: 1, M, 1 { }\n  F: 2, M, 1 { }\n}\n",
                   "8:3: frame F is defined twice"},
        BrokenFile{"ScheduleUnknownFrame", kHead + "Schedule_tables {\n  T { G delay 10 ms; }\n}\n",
                   "7:7: schedule entry names frame G, which is not defined"},
        BrokenFile{"ScheduleMissingDelay", kHead + "Schedule_tables {\n  T { G 10 ms; }\n}\n",
                   "7:9: expected \"delay\""},
        BrokenFile{"ScheduleZeroDelay",
                   kHead + "Frames { F: 1, M, 1 { } }\nSchedule_tables {\n  T { F delay 0 ms; }\n}\n",
                   "8:15: delay 0 ms is not above 0"},
        BrokenFile{"FreeFormatShort",
                   kHead + "Schedule_tables {\n  T { FreeFormat { 1, 2 } delay 10 ms; }\n}\n",
                   "7:7: the command takes 8 numbers, not 2"},
        BrokenFile{"CommandForNodeWithoutAttributes",
                   kHead + "Schedule_tables {\n  T { AssignNAD { S } delay 10 ms; }\n}\n",
                   "7:7: the command addresses node S, which has no Node_attributes (its NAD and "
                   "product ID)"},
        BrokenFile{"UnknownNodeAttribute",
                   kHead + "Node_attributes {\n  S {\n    colour = 1;\n  }\n}\n",
                   "8:5: expected a node attribute (LIN_protocol, configured_NAD, initial_NAD, "
                   "product_id, response_error, fault_state_signals, P2_min, ST_min, "
                   "N_As_timeout, N_Cr_timeout, configurable_frames) or '}'"},
        BrokenFile{"NadTooLarge",
                   kHead + "Node_attributes {\n  S { configured_NAD = 256; }\n}\n",
                   "7:24: NAD 256 is not 0 to 255"},
        BrokenFile{"PhysicalRangeBackwards",
                   kHead + "Signal_encoding_types {\n  E { physical_value, 9, 1, 1, 0; }\n}\n",
                   "7:23: the minimum 9 is above the maximum 1"},
        BrokenFile{"UnknownEncodingValue",
                   kHead + "Signal_encoding_types {\n  E { range_value, 1; }\n}\n",
                   "7:7: expected logical_value, physical_value, bcd_value, ascii_value or '}'"},
        BrokenFile{"EncodingForTwoTypes",
                   kHead + "Signal_representation {\n  E: A;\n  F: A;\n}\n",
                   "8:6: signal A already has an encoding type"},
        BrokenFile{"BinaryFile", std::string("LIN_description_file;\n\x7f" "ELF\0", 27),
                   "2:5: a NUL byte: this is not a text file"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Decoding ----

TEST(LdfDecoder, PrintsSignalsWithUnitsAndLogicalNames) {
    // describe takes a frame ID, the data and its length. It prints the frame's name and then each
    // signal as name = value, using the encoding's unit or logical name where the file gives one.
    const Description d = parseFixture("cluster.ldf");
    const FrameDecoder decoder(d);
    const uint8_t light[] = {0x02, 0x64};
    EXPECT_EQ(decoder.describe(0x10, light, 2), "CEM_Light: LightRequest = flash, Dimming = 50 %");
    const uint8_t hot[] = {0xC8, 0x01};
    EXPECT_EQ(decoder.describe(0x20, hot, 2),
              "LSM_Status: LampTemperature = 60 degC, LampState = 1");
    const uint8_t fault[] = {0xFF, 0x00};
    EXPECT_EQ(decoder.describe(0x20, fault, 2),
              "LSM_Status: LampTemperature = sensor fault, LampState = 0");
    const uint8_t serial[] = {0xAB, 0xCD};
    // A byte array prints as hex bytes separated by spaces.
    EXPECT_EQ(decoder.describe(0x21, serial, 2), "RSM_Serial: SerialNumber = AB CD");
    // A short answer: what it carries, and the rest marked, never read past the data.
    EXPECT_EQ(decoder.describe(0x10, light, 1),
              "CEM_Light: LightRequest = flash, Dimming = (missing)");
    EXPECT_EQ(decoder.describe(0x33, light, 2), ""); // an ID the file does not know
}

// The ID passed is the event-triggered frame's own ID; the output names it and, after the arrow,
// the frame the data belongs to.
TEST(LdfDecoder, NamesTheFrameAnEventTriggeredFrameCarries) {
    const Description d = parseFixture("event_sporadic.ldf");
    const FrameDecoder decoder(d);
    const uint8_t right[] = {0xA3 /* protected ID of 0x23 */, 0x07};
    EXPECT_EQ(decoder.describe(0x3A, right, 2), "DoorKeys -> RightDoorKeys: RightKey = 7");
}

TEST(LdfDecoder, PrintsBcdAndAscii) {
    const Description d = parseFixture("lin20.ldf");
    const FrameDecoder decoder(d);
    // BCD bytes print as their decimal digits, 0x12 as 12, and ASCII bytes print as quoted text.
    const uint8_t time[] = {0x00, 0x12, 0x59, 'O', 'K'};
    EXPECT_EQ(decoder.describe(0x05, time, 5),
              "ClockTime: Hours = 12, Minutes = 59, Label = \"OK\"");
}

// One diagnostic frame: its ID, its data and the text describe must return.
struct DiagnosticCase {
    uint8_t id;
    std::vector<uint8_t> data;
    const char* text;
};

TEST(LdfDecoder, PrintsDiagnosticFramesAsNadPciSidAndData) {
    const Description d = parseFixture("diagnostics.ldf");
    const FrameDecoder decoder(d);
    // The PCI's high nibble gives the kind and its low nibble the length. 0x06 is a single frame
    // of 6 bytes, so the SID is followed by five data bytes. For a first frame the length
    // continues into the next byte: 0x10 and then 0x0B give 11. 0x21 is a consecutive frame and
    // carries only data. The SlaveResp with length 1 prints only its SID and leaves out the
    // remaining bytes.
    const DiagnosticCase cases[] = {
        {0x3C, {0x7E, 0x06, 0xB0, 0x34, 0x12, 0x78, 0x56, 0x0A},
         "MasterReq: NAD 0x7E, PCI 0x06 (single frame, 6 bytes), SID 0xB0, data 34 12 78 56 0A"},
        {0x3D, {0x0A, 0x01, 0xF0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         "SlaveResp: NAD 0x0A, PCI 0x01 (single frame, 1 bytes), SID 0xF0"},
        {0x3C, {0x0A, 0x10, 0x0B, 0x22, 0xF1, 0x90, 0x01, 0x02},
         "MasterReq: NAD 0x0A, PCI 0x10 (first frame, 11 bytes), SID 0x22, data F1 90 01 02"},
        {0x3D, {0x0A, 0x21, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08},
         "SlaveResp: NAD 0x0A, PCI 0x21 (consecutive frame), data 03 04 05 06 07 08"},
        // A single frame whose length claims more than eight bytes stops at the data.
        {0x3C, {0x0A, 0x0F, 0x22, 0x01}, "MasterReq: NAD 0x0A, PCI 0x0F (single frame, 15 bytes), "
                                         "SID 0x22, data 01"},
        {0x3C, {0x0A}, "MasterReq: 1 bytes, too short for NAD and PCI"},
    };
    for (const DiagnosticCase& c : cases) {
        // The length is the vector's size, so the short cases really give the decoder fewer than
        // eight bytes.
        EXPECT_EQ(decoder.describe(c.id, c.data.data(), uint8_t(c.data.size())), c.text);
    }
}

} // namespace
} // namespace vorn::ldf
