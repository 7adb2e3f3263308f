#pragma once
// Pieces of the JSON writer, shared by the records' coding and the other JSON the
// system writes: RFC 8259 string escapes and doubles in their shortest form.
#include <string>
#include <string_view>

namespace platform {

void appendJsonString(std::string& out, std::string_view text);
void appendJsonDouble(std::string& out, double value); // finite values only

} // namespace platform
