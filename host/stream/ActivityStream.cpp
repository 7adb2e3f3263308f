#include "host/stream/ActivityStream.hpp"

#include "host/io/JsonOutput.hpp"

namespace host {

const char* statusName(UpdateStatus status) {
    switch (status) {
    case UpdateStatus::applied:
        return "applied";
    case UpdateStatus::unchanged:
        return "unchanged";
    case UpdateStatus::ignored:
        return "ignored";
    case UpdateStatus::rejected:
        return "rejected";
    case UpdateStatus::ended:
        break;
    }
    return "ended";
}

Outcome ActivityLife::reject(size_t line, push::PayloadError error) {
    Outcome o;
    o.line = line;
    o.status = UpdateStatus::rejected;
    o.error = std::move(error);
    return o;
}

Outcome ActivityLife::handle(size_t line, std::string_view text, size_t length) {
    if (endLine)
        return reject(
            line, {"", "ended", "", 0, 0, "the activity has ended (line " + std::to_string(endLine) + ")"});
    if (length > push::maxPayloadBytes)
        return reject(line, {"", push::kindTooLarge, "", 0, 0,
                             "too large (" + std::to_string(length) + " bytes, over the " +
                                 std::to_string(push::maxPayloadBytes) + "-byte limit of a push payload)"});
    if (!push::hasEnvelopeKey(text)) {
        auto decoded = activity.decodeState(text);
        if (!decoded)
            return reject(line, push::fromRecordError(decoded.error()));
        return apply(line, std::move(decoded).value());
    }
    auto envelope = push::readEnvelope(text);
    if (!envelope)
        return reject(line, envelope.error());
    std::optional<std::any> decoded;
    if (envelope->contentState) {
        auto state = activity.decodeState(*envelope->contentState);
        if (!state)
            return reject(line, push::fromRecordError(state.error(), "aps.content-state"));
        decoded = std::move(state).value();
    }
    std::optional<std::any> newAttributes;
    if (envelope->attributes) {
        auto attributesDecoded = activity.decodeAttributes(*envelope->attributes);
        if (!attributesDecoded)
            return reject(line, push::fromRecordError(attributesDecoded.error(), "aps.attributes"));
        newAttributes = std::move(attributesDecoded).value();
    }
    // The system drops an update older than the last one it applied; an end always counts.
    if (envelope->event != push::Event::end && lastTimestamp && envelope->timestamp < *lastTimestamp) {
        Outcome o;
        o.line = line;
        o.status = UpdateStatus::ignored;
        o.timestamp = envelope->timestamp;
        o.lastTimestamp = lastTimestamp;
        o.lastTimestampLine = lastTimestampLine;
        return o;
    }
    const std::optional<int64_t> wentStale =
        staleDate && *staleDate <= envelope->timestamp ? staleDate : std::nullopt;
    const size_t staleLine = stateLine;
    if (newAttributes)
        attributes = std::move(*newAttributes);
    Outcome o;
    if (decoded) {
        o = apply(line, std::move(*decoded));
        staleDate = envelope->staleDate;
    } else {
        o.line = line;
        if (state)
            o.state = shown; // the encoding of the state still shown
    }
    if (!lastTimestamp || envelope->timestamp > *lastTimestamp) {
        lastTimestamp = envelope->timestamp;
        lastTimestampLine = line;
    }
    o.timestamp = envelope->timestamp;
    if (wentStale) {
        o.staleDate = wentStale;
        o.staleLine = staleLine;
    }
    if (envelope->event == push::Event::end) {
        o.status = UpdateStatus::ended;
        o.dismissalDate = envelope->dismissalDate;
        endLine = line;
    }
    return o;
}

Outcome ActivityLife::apply(size_t line, std::any next) {
    Outcome o;
    o.line = line;
    if (state && activity.statesEqual(*state, next))
        o.status = UpdateStatus::unchanged;
    encode(next);
    o.state = shown;
    state = std::move(next);
    stateLine = line;
    staleDate.reset();
    return o;
}

void ActivityLife::encode(const std::any& value) {
    if (!activity.encodeStateInto(value, shown))
        shown = "null";
}

std::string outcomeJson(const Outcome& o) {
    std::string out = "{\"line\":" + std::to_string(o.line) + ",\"status\":\"" + statusName(o.status) + "\"";
    if (o.timestamp)
        out += ",\"timestamp\":" + std::to_string(*o.timestamp);
    if (o.lastTimestamp)
        out += ",\"lastTimestamp\":" + std::to_string(*o.lastTimestamp) +
               ",\"lastTimestampLine\":" + std::to_string(o.lastTimestampLine);
    if (o.staleDate)
        out += ",\"stale\":{\"line\":" + std::to_string(o.staleLine) +
               ",\"staleDate\":" + std::to_string(*o.staleDate) + "}";
    if (o.dismissalDate)
        out += ",\"dismissalDate\":" + std::to_string(*o.dismissalDate);
    if (o.state)
        out.append(",\"state\":").append(*o.state);
    if (o.error) {
        out += ",\"error\":";
        appendErrorJson(out, *o.error);
    }
    return out + "}";
}

} // namespace host
