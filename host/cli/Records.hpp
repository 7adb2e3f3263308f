#pragma once
// Activity records as the command line names them: "<widget>-attributes", "<widget>-state"
// and "<widget>-push", a push payload whose content state is the widget's state.
#include <any>
#include <functional>
#include <string>
#include <vector>

#include "host/cli/Host.hpp"
#include "platform/foundation/PushPayload.hpp"

namespace host {

struct RecordKind {
    std::string name;
    std::function<Result<std::any, DecodingError>(std::string_view)> decode;
    std::function<Result<std::string, EncodingError>(const std::any&)> encode;
    bool push = false;     // decode and encode are the content state's
    std::string otherForm; // the push record of a state, the state of a push record
};

// Decodes a record the way the system reads it and answers it encoded again.
Result<std::string, push::PayloadError> recheckRecord(const RecordKind& kind, std::string_view text);
// A one-line hint when the text looks like the other form of the record.
std::optional<std::string> formHint(const RecordKind& kind, std::string_view text);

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

} // namespace host
