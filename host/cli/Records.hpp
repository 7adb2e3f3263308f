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
    using Decode = std::function<Result<std::any, DecodingError>(std::string_view)>;
    using Encode = std::function<Result<std::string, EncodingError>(const std::any&)>;
    std::string name;
    Decode decode;
    Encode encode;
    bool push = false;     // decode and encode are the content state's
    std::string otherForm; // the push record of a state, the state of a push record
    // A push record's attributes, which a start carries.
    Decode decodeAttributes;
    Encode encodeAttributes;
};

// What each kind of error a record or a payload is refused with means, in the
// kinds' order; `error.kind` prints the kind's name.
struct ErrorKindMeaning {
    platform::ErrorKind kind;
    std::string_view meaning;
};
inline constexpr ErrorKindMeaning errorKindMeanings[] = {
    {platform::ErrorKind::keyMissing, "a required key is absent"},
    {platform::ErrorKind::valueNull, "a required value is null"},
    {platform::ErrorKind::wrongType, "a value of another JSON type"},
    {platform::ErrorKind::numberDoesNotFit,
     "out of its field's range, or a fraction where a whole number goes"},
    {platform::ErrorKind::malformed, "not JSON, with the line and column"},
    {platform::ErrorKind::tooLarge, "a push payload over 4096 bytes"},
    {platform::ErrorKind::invalidValue, "none of the values allowed, such as an unknown event"},
    {platform::ErrorKind::notAllowed, "a key that may not be there, such as dismissal-date without an end"},
    {platform::ErrorKind::cannotBeEncoded, "a decoded value the encoder cannot write again"},
    {platform::ErrorKind::ended, "play and the push endpoints only: a payload after the activity's end"},
};
// "key missing (a required key is absent), ...", for a command's help.
std::string errorKindList();

// Decodes a record the way the system reads it and answers it encoded again.
Result<std::string, push::PayloadError> recheckRecord(const RecordKind& kind, std::string_view text);
// A one-line hint when the text looks like the other form of the record, without
// the "hint: " a terminal line starts with.
std::optional<std::string> formHint(const RecordKind& kind, std::string_view text);
// The hint for a bare content state sent where a push payload is expected.
inline constexpr std::string_view bareStateHint =
    "this looks like a bare content state; send it as aps.content-state of a push payload";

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
