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
    if (length > push::maxPayloadBytes)
        return reject(line, push::tooLarge(length));
    if (!push::hasEnvelopeKey(text)) {
        auto decoded = activity.decodeState(text);
        if (!decoded)
            return reject(line, push::fromRecordError(decoded.error()));
        if (endLine)
            return afterEnd(line);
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
    // What does not decode says why; only a payload that would have counted meets the end.
    if (endLine)
        return afterEnd(line);
    // The system drops a payload older than the last one it applied, an end as well.
    if (lastTimestamp && envelope->timestamp < *lastTimestamp) {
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
    // Of payloads with one timestamp, the last applied is the one an older payload is told of.
    if (!lastTimestamp || envelope->timestamp >= *lastTimestamp) {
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

Outcome ActivityLife::afterEnd(size_t line) {
    return reject(line, {"", platform::ErrorKind::ended, "", 0, 0,
                         "the activity has ended (line " + std::to_string(endLine) + ")"});
}

void ActivityLife::restart() {
    state.reset();
    lastTimestamp.reset();
    lastTimestampLine = 0;
    staleDate.reset();
    stateLine = 0;
    endLine = 0;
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

namespace {

// Where a JSON string that opens at `at` ends (past its closing quote).
size_t stringEnd(std::string_view text, size_t at) {
    for (size_t i = at + 1; i < text.size(); ++i) {
        if (text[i] == '\\')
            ++i;
        else if (text[i] == '"')
            return i + 1;
    }
    return text.size();
}

// Where the JSON value that starts at `at` ends.
size_t valueEnd(std::string_view text, size_t at) {
    if (at >= text.size())
        return text.size();
    if (text[at] == '"')
        return stringEnd(text, at);
    if (text[at] != '{' && text[at] != '[') {
        const size_t end = text.find_first_of(",}] \t\r\n", at);
        return end == std::string_view::npos ? text.size() : end;
    }
    size_t depth = 0;
    for (size_t i = at; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            i = stringEnd(text, i) - 1;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if ((c == '}' || c == ']') && --depth == 0) {
            return i + 1;
        }
    }
    return text.size();
}

// The members of an object as JSON text: each key as written (quoted) and its value.
void objectMembers(std::string_view text,
                   std::vector<std::pair<std::string_view, std::string_view>>& members) {
    members.clear();
    constexpr std::string_view space = " \t\r\n";
    size_t i = text.find('{');
    if (i == std::string_view::npos)
        return;
    for (++i;;) {
        i = text.find_first_not_of(space, i);
        if (i == std::string_view::npos || text[i] != '"')
            return;
        const size_t keyEnd = stringEnd(text, i);
        const std::string_view key = text.substr(i, keyEnd - i);
        i = text.find_first_not_of(space, keyEnd);
        if (i == std::string_view::npos || text[i] != ':')
            return;
        i = text.find_first_not_of(space, i + 1);
        if (i == std::string_view::npos)
            return;
        const size_t end = valueEnd(text, i);
        members.emplace_back(key, text.substr(i, end - i));
        i = text.find_first_not_of(space, end);
        if (i == std::string_view::npos || text[i] != ',')
            return;
        ++i;
    }
}

void appendChange(std::string& out, std::string_view key, std::string_view from, std::string_view to) {
    // A key without its quotes when it needs no escape, as keys of a record do.
    if (key.size() >= 2 && key.find('\\') == std::string_view::npos)
        key = key.substr(1, key.size() - 2);
    out.append(key).append(" ").append(from.empty() ? "-" : from).append(" → ").append(to.empty() ? "-" : to);
}

} // namespace

void appendStateChanges(std::string& out, std::string_view before, std::string_view after,
                        StateMembers& scratch) {
    objectMembers(before, scratch.before);
    objectMembers(after, scratch.after);
    const size_t start = out.size();
    auto find = [](const auto& members, std::string_view key) -> std::string_view {
        for (const auto& [k, v] : members)
            if (k == key)
                return v;
        return {};
    };
    for (const auto& [key, value] : scratch.after)
        if (const std::string_view old = find(scratch.before, key); old != value) {
            if (out.size() > start)
                out += ", ";
            appendChange(out, key, old, value);
        }
    for (const auto& [key, value] : scratch.before)
        if (find(scratch.after, key).empty()) {
            if (out.size() > start)
                out += ", ";
            appendChange(out, key, value, {});
        }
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
