#pragma once
// The push payload that carries a Live Activity's update to the phone:
//
//   {"aps": {"timestamp": 1767225600, "event": "update", "content-state": {...},
//            "stale-date": ..., "dismissal-date": ..., "relevance-score": 0.5,
//            "alert": {"title": "...", "body": "..."}}}
//
// The envelope is checked here; its content state (and a start's attributes) are
// handed back as JSON text, written again on one line, for the activity's own records
// to decode. Keys we do not read are allowed and ignored, and so are attributes on
// any event but a start; when a key appears twice, its last occurrence counts.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/JsonCoding.hpp"
#include "platform/foundation/Result.hpp"

namespace platform::push {

// The push service refuses larger payloads.
inline constexpr size_t maxPayloadBytes = 4096;

enum class Event { start, update, end };
const char* eventName(Event event);

struct Alert {
    std::string title, body;
};

struct Envelope {
    int64_t timestamp = 0; // UNIX seconds
    Event event = Event::update;
    std::optional<std::string> contentState; // JSON text, one line; always there for start and update
    std::optional<int64_t> staleDate, dismissalDate;
    std::optional<double> relevanceScore;
    std::optional<Alert> alert;
    std::string attributesType;            // start only
    std::optional<std::string> attributes; // JSON text, one line, any value; start only
};

// Why a payload or a record was refused. `path` names the failing value with dots
// ("aps.content-state.elapsedSeconds"; empty for the whole text).
struct PayloadError {
    std::string path;
    ErrorKind kind = ErrorKind::malformed;
    std::string detail;
    size_t line = 0, column = 0; // where malformed JSON goes wrong, 1-based
    std::string message;         // the whole text after "error: "
};

// A failure of the envelope's own; its message is "path: kind (detail)".
PayloadError payloadError(std::string path, ErrorKind kind, std::string detail = {});

// A payload of more than maxPayloadBytes; `bytes` is its size, line ending excluded.
PayloadError tooLarge(size_t bytes);

// A record's own failure, as it stands ("\"elapsedSeconds\": key missing").
PayloadError fromRecordError(const DecodingError& error);
// A record's failure inside the envelope, its path under `prefix`
// ("aps.content-state.elapsedSeconds: key missing").
PayloadError fromRecordError(const DecodingError& error, std::string_view prefix);

// Checks the size and every rule of the envelope. The size is the JSON text's: a
// line ending at the end of the text does not count.
Result<Envelope, PayloadError> readEnvelope(std::string_view text);
// Every rule but the size, of a payload already read.
Result<Envelope, PayloadError> readEnvelope(JsonValue payload);

// Whether the text is a JSON object with an "aps" key: an envelope rather than a bare record.
bool hasEnvelopeKey(std::string_view text);

// The envelope written again on one line, with the record's content state (and
// attributes) already encoded as JSON.
std::string encodeEnvelope(const Envelope& envelope);

} // namespace platform::push
