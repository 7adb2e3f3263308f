#pragma once
// An activity's life as the system holds it between updates: each bare state or
// push payload is one step, with a verdict. `play` steps through a stream's lines,
// the server through the pushes it is sent; both report the verdict the same way.
#include <any>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/foundation/PushPayload.hpp"
#include "platform/widgets/Activity.hpp"

#include "host/io/Vocabulary.hpp"

namespace host {

// What became of one update.
enum class UpdateStatus { applied, unchanged, ignored, rejected, ended };
const char* statusName(UpdateStatus status);

struct Outcome {
    size_t line = 0; // the stream's line, or the push's sequence number
    UpdateStatus status = UpdateStatus::applied;
    // The state shown from now on, encoded: valid until the life's next update.
    std::optional<std::string_view> state;
    std::optional<push::PayloadError> error;
    std::optional<int64_t> timestamp, lastTimestamp, dismissalDate;
    size_t lastTimestampLine = 0;
    std::optional<int64_t> staleDate; // the state shown until now went stale then
    size_t staleLine = 0;
};

struct ActivityLife {
    const AnyActivityConfiguration& activity;
    std::any attributes;
    std::optional<std::any> state;
    std::optional<int64_t> lastTimestamp;
    size_t lastTimestampLine = 0;
    std::optional<int64_t> staleDate;
    size_t stateLine = 0;
    size_t endLine = 0;

    Outcome reject(size_t line, push::PayloadError error);
    // Begins the activity again (after an end, a new start does): nothing of the last
    // one is kept but its attributes, until the start brings its own.
    void restart();
    // One update: `text` is what was kept of it, `length` its whole size (a line
    // over the payload limit is only counted, not kept).
    Outcome handle(size_t line, std::string_view text, size_t length);
    Outcome apply(size_t line, std::any next);
    Outcome afterEnd(size_t line);

    // The shown state encoded, into the same buffer for every update: a stream of
    // a million updates allocates nothing per line for it.
    std::string shown;
    void encode(const std::any& value);
};

// What changed from one encoded state to the next, key by key at the top level, as
// "elapsedSeconds 41 → 42, currentSetInfo \"Set 1 of 4\" → \"Set 2 of 4\"" (a key
// that came or went shows "-" on its side). Appends nothing when no value changed.
// `scratch` holds the keys between calls: a long stream allocates nothing per line.
struct StateMembers {
    std::vector<std::pair<std::string_view, std::string_view>> before, after;
};
void appendStateChanges(std::string& out, std::string_view before, std::string_view after,
                        StateMembers& scratch);

// The verdict as one JSON object, without a line break:
// {"line","status","timestamp","lastTimestamp","lastTimestampLine","stale","dismissalDate","state","error"}.
std::string outcomeJson(const Outcome& outcome);

} // namespace host
