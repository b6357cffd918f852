// The state of every channel and client as one JSON document (the schema is in vorn-client(1)).
#pragma once

#include "tools/StateReport.h"

#include <string>
#include <string_view>

namespace vorn {

std::string formatStateJson(const LinState& state);

// A JSON string literal: quotes, backslashes and control characters escaped by JSON's rules;
// bytes that are not UTF-8 stand for the Latin-1 character of the same number, so any name
// gives valid JSON.
std::string jsonString(std::string_view text);

} // namespace vorn
