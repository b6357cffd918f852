// A large description file made up for tests and benchmarks: FRAMES frames of four signals
// each (a logical, a physical, a byte and a byte array), spread over sixteen slaves, with a
// schedule table that runs the first sixty of them.
#pragma once

#include <string>

namespace vorn::ldf {

inline std::string generateLdf(int frames) {
    std::string t = "LIN_description_file;\nLIN_protocol_version = \"2.2\";\n"
                    "LIN_language_version = \"2.2\";\nLIN_speed = 19.2 kbps;\n"
                    "Channel_name = \"Generated\";\n\nNodes {\n  Master: Gateway, 5 ms, 0.1 ms;\n"
                    "  Slaves: ";
    for (int n = 0; n < 16; ++n) {
        t += (n ? ", Node" : "Node") + std::to_string(n);
    }
    t += ";\n}\n\nSignals {\n";
    for (int f = 0; f < frames; ++f) {
        const std::string node = "Node" + std::to_string(f % 16);
        const std::string n = std::to_string(f);
        t += "  State" + n + ": 2, 1, " + node + ", Gateway;\n";
        t += "  Temperature" + n + ": 10, 100, " + node + ", Gateway;\n";
        t += "  Counter" + n + ": 8, 0, " + node + ", Gateway;\n";
        t += "  Serial" + n + ": 32, {1, 2, 3, 4}, " + node + ", Gateway;\n";
    }
    t += "}\n\nFrames {\n";
    for (int f = 0; f < frames; ++f) {
        const std::string n = std::to_string(f);
        t += "  Frame" + n + ": " + std::to_string(f % 60) + ", Node" + std::to_string(f % 16) +
             ", 8 {\n    State" + n + ", 0;\n    Temperature" + n + ", 2;\n    Counter" + n +
             ", 16;\n    Serial" + n + ", 24;\n  }\n";
    }
    t += "}\n\nSchedule_tables {\n  Run {\n";
    for (int f = 0; f < frames && f < 60; ++f) {
        t += "    Frame" + std::to_string(f) + " delay 10 ms;\n";
    }
    t += "  }\n}\n\nSignal_encoding_types {\n  StateEncoding {\n    logical_value, 0, \"off\";\n"
         "    logical_value, 1, \"on\";\n    logical_value, 2, \"error\";\n  }\n"
         "  TemperatureEncoding {\n    physical_value, 0, 1000, 0.1, -40, \"degC\";\n  }\n}\n\n"
         "Signal_representation {\n  StateEncoding: ";
    for (int f = 0; f < frames; ++f) {
        t += (f ? ", State" : "State") + std::to_string(f);
    }
    t += ";\n  TemperatureEncoding: ";
    for (int f = 0; f < frames; ++f) {
        t += (f ? ", Temperature" : "Temperature") + std::to_string(f);
    }
    t += ";\n}\n";
    return t;
}

} // namespace vorn::ldf
