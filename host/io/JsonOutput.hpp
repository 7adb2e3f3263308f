#pragma once
// Results as JSON for programs: one object per line, field names that do not change.
#include <string>

#include "platform/foundation/PushPayload.hpp"

#include "host/io/Vocabulary.hpp"

namespace host {

// {"path":"…","kind":"…","message":"…"} with "line" and "column" where the JSON is malformed.
void appendErrorJson(std::string& out, const push::PayloadError& error);

// Checks the value of --format for a command that writes text or JSON.
inline bool isTextOrJson(const std::string& format) {
    return format == "text" || format == "json";
}

} // namespace host
