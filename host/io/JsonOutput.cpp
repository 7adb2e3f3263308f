#include "host/io/JsonOutput.hpp"

#include "platform/foundation/JsonWriting.hpp"

namespace host {

void appendErrorJson(std::string& out, const push::PayloadError& error) {
    out += "{\"path\":";
    appendJsonString(out, error.path);
    out += ",\"kind\":";
    appendJsonString(out, platform::errorKindName(error.kind));
    out += ",\"message\":";
    appendJsonString(out, error.message);
    if (error.line) {
        out += ",\"line\":" + std::to_string(error.line);
        out += ",\"column\":" + std::to_string(error.column);
    }
    out += '}';
}

} // namespace host
