#pragma once
// Activity records as the command line names them: "<widget>-attributes" and "<widget>-state".
#include <any>
#include <functional>
#include <string>
#include <vector>

#include "platform/host/Host.hpp"

namespace platform::host {

struct RecordKind {
    std::string name;
    std::function<Result<std::any, DecodingError>(std::string_view)> decode;
    std::function<Result<std::string, EncodingError>(const std::any&)> encode;
};

std::vector<std::string> recordNames(const std::vector<AnyWidget>& widgets);
Result<RecordKind, HostError> findRecordKind(const std::vector<AnyWidget>& widgets, const std::string& name);

// Decodes the records an activity presentation needs from files (or standard
// input); an attributes path may be empty where the attributes decode from any value.
struct DecodedActivity {
    std::any attributes;
    std::any state;
};
Result<DecodedActivity, HostError> decodeActivityFiles(const AnyActivityConfiguration& configuration,
                                                       const std::string& attributesPath,
                                                       const std::string& statePath, std::istream& in);

} // namespace platform::host
