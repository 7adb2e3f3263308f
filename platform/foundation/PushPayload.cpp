#include "platform/foundation/PushPayload.hpp"

#include <cmath>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "platform/foundation/JsonWriting.hpp"

namespace platform::push {

const char* eventName(Event event) {
    switch (event) {
    case Event::start:
        return "start";
    case Event::update:
        return "update";
    case Event::end:
        return "end";
    }
    return "?";
}

PayloadError payloadError(std::string path, ErrorKind kind, std::string detail) {
    PayloadError e;
    e.message = path.empty() ? std::string(errorKindName(kind)) : path + ": " + errorKindName(kind);
    if (!detail.empty())
        e.message += " (" + detail + ")";
    e.path = std::move(path);
    e.kind = kind;
    e.detail = std::move(detail);
    return e;
}

PayloadError tooLarge(size_t bytes) {
    return payloadError("", ErrorKind::tooLarge,
                        std::to_string(bytes) + " bytes, over the " + std::to_string(maxPayloadBytes) +
                            "-byte limit of a push payload");
}

namespace {

// The failure for a null or a value of another type than expected, if any.
std::optional<PayloadError> expectType(JsonValue value, JsonType expected, const std::string& path,
                                       const char* expectedName) {
    if (value.type() == expected)
        return std::nullopt;
    if (value.type() == JsonType::null)
        return payloadError(path, ErrorKind::valueNull);
    return payloadError(path, ErrorKind::wrongType,
                        std::string("expected ") + expectedName + ", found " + value.typeName());
}

// A number as the text writes it, cut for a message.
std::string literalForMessage(std::string_view literal) {
    return std::string(literal.substr(0, 40));
}

Result<int64_t, PayloadError> readSeconds(JsonValue value, const std::string& path) {
    if (auto wrong = expectType(value, JsonType::number, path, "a whole number"))
        return Failure{*wrong};
    const JsonNode& n = value.node();
    if (n.form == NumberForm::integer)
        return n.int64;
    return Failure{
        payloadError(path, ErrorKind::numberDoesNotFit,
                     literalForMessage(n.text) + " is not a whole number of seconds in the 64-bit range")};
}

Result<std::string, PayloadError> readString(JsonValue value, const std::string& path) {
    if (auto wrong = expectType(value, JsonType::string, path, "a string"))
        return Failure{*wrong};
    return std::string(value.node().text);
}

Result<double, PayloadError> readScore(JsonValue value, const std::string& path) {
    if (auto wrong = expectType(value, JsonType::number, path, "a number"))
        return Failure{*wrong};
    const JsonNode& n = value.node();
    double score = 0;
    switch (n.form) {
    case NumberForm::integer:
        score = double(n.int64);
        break;
    case NumberForm::largeInteger:
        score = double(n.uint64);
        break;
    case NumberForm::hugeInteger:
    case NumberForm::fraction:
    case NumberForm::beyondDouble:
        score = n.float64;
        break;
    }
    // A number beyond a double does not fit, as in every other field.
    if (!std::isfinite(score))
        return Failure{payloadError(path, ErrorKind::numberDoesNotFit, "beyond the largest double")};
    if (!(score >= 0 && score <= 1))
        return Failure{payloadError(path, ErrorKind::invalidValue, "expected a number from 0 to 1")};
    return score;
}

// Calls visit(key, value) for the last occurrence of each key of the object only, in
// text order, as a key that appears twice counts once, at its last occurrence.
template <class Visit> std::optional<PayloadError> forLastFields(JsonValue object, Visit visit) {
    for (JsonValue member : object.children()) {
        if (member.repeatedLater(object))
            continue;
        if (auto failed = visit(member.key(), member))
            return failed;
    }
    return std::nullopt;
}

Result<Alert, PayloadError> readAlert(JsonValue value) {
    if (auto wrong = expectType(value, JsonType::object, "aps.alert", "an object"))
        return Failure{*wrong};
    std::optional<std::string> title, body;
    auto failed = forLastFields(value, [&](std::string_view key, JsonValue v) -> std::optional<PayloadError> {
        std::optional<std::string>* target = key == "title" ? &title : key == "body" ? &body : nullptr;
        if (!target)
            return std::nullopt;
        auto text = readString(v, "aps.alert." + std::string(key));
        if (!text)
            return text.error();
        *target = std::move(text).value();
        return std::nullopt;
    });
    if (failed)
        return Failure{*failed};
    if (!title)
        return Failure{payloadError("aps.alert.title", ErrorKind::keyMissing)};
    if (!body)
        return Failure{payloadError("aps.alert.body", ErrorKind::keyMissing)};
    return Alert{std::move(*title), std::move(*body)};
}

// The aps object's keys as found, each its last occurrence.
struct ApsFields {
    std::optional<int64_t> timestamp;
    std::optional<std::string> event;
    std::optional<JsonValue> contentState;
    std::optional<int64_t> staleDate, dismissalDate;
    std::optional<double> relevanceScore;
    std::optional<Alert> alert;
    std::optional<JsonValue> attributesType, attributes; // checked only on a start
};

Result<ApsFields, PayloadError> readAps(JsonValue value) {
    if (auto wrong = expectType(value, JsonType::object, "aps", "an object"))
        return Failure{*wrong};
    ApsFields aps;
    auto failedField =
        forLastFields(value, [&](std::string_view key, JsonValue v) -> std::optional<PayloadError> {
            const std::string path = "aps." + std::string(key);
            auto take = [&](auto result, auto& target) -> std::optional<PayloadError> {
                if (!result)
                    return result.error();
                target = std::move(result).value();
                return std::nullopt;
            };
            if (key == "timestamp")
                return take(readSeconds(v, path), aps.timestamp);
            if (key == "event")
                return take(readString(v, path), aps.event);
            if (key == "content-state") {
                if (auto wrong = expectType(v, JsonType::object, path, "an object"))
                    return wrong;
                aps.contentState = v;
            } else if (key == "stale-date") {
                return take(readSeconds(v, path), aps.staleDate);
            } else if (key == "dismissal-date") {
                return take(readSeconds(v, path), aps.dismissalDate);
            } else if (key == "relevance-score") {
                return take(readScore(v, path), aps.relevanceScore);
            } else if (key == "alert") {
                return take(readAlert(v), aps.alert);
            } else if (key == "attributes-type") {
                aps.attributesType = v;
            } else if (key == "attributes") {
                aps.attributes = v;
            }
            return std::nullopt;
        });
    if (failedField)
        return Failure{*failedField};
    return aps;
}

} // namespace

PayloadError fromRecordError(const DecodingError& error) {
    PayloadError e;
    e.path = error.key;
    e.kind = error.kind;
    e.detail = error.detail;
    e.line = error.line;
    e.column = error.column;
    e.message = error.describe();
    return e;
}

PayloadError fromRecordError(const DecodingError& error, std::string_view prefix) {
    if (error.kind == DecodingError::Kind::malformed)
        return fromRecordError(error);
    std::string path(prefix);
    for (const std::string& key : error.codingPath)
        path += "." + key;
    return payloadError(path, error.kind, error.detail);
}

Result<Envelope, PayloadError> readEnvelope(std::string_view text) {
    // The JSON text counts, not the line ending a file saved by an editor has after it.
    std::string_view json = text;
    if (json.ends_with('\n'))
        json.remove_suffix(json.ends_with("\r\n") ? 2 : 1);
    if (json.size() > maxPayloadBytes)
        return Failure{tooLarge(json.size())};
    const JsonDocument document(text);
    if (document.error())
        return Failure{fromRecordError(malformedError(text, *document.error()))};
    return readEnvelope(document.root());
}

Result<Envelope, PayloadError> readEnvelope(JsonValue payload) {
    if (payload.type() != JsonType::object)
        return Failure{payloadError("", ErrorKind::wrongType,
                                    std::string("expected an object, found ") + payload.typeName())};
    const std::optional<JsonValue> apsValue = payload.find("aps");
    if (!apsValue)
        return Failure{payloadError("aps", ErrorKind::keyMissing)};
    auto aps = readAps(*apsValue);
    if (!aps)
        return Failure{aps.error()};
    if (!aps->timestamp)
        return Failure{payloadError("aps.timestamp", ErrorKind::keyMissing)};
    if (!aps->event)
        return Failure{payloadError("aps.event", ErrorKind::keyMissing)};
    Envelope envelope;
    envelope.timestamp = *aps->timestamp;
    if (*aps->event == "update") {
        envelope.event = Event::update;
    } else if (*aps->event == "end") {
        envelope.event = Event::end;
    } else if (*aps->event == "start") {
        envelope.event = Event::start;
    } else {
        std::string quoted;
        appendJsonString(quoted, aps->event->substr(0, 40));
        return Failure{payloadError("aps.event", ErrorKind::invalidValue,
                                    "expected \"start\", \"update\" or \"end\", found " + quoted)};
    }
    if (envelope.event != Event::end && !aps->contentState)
        return Failure{payloadError("aps.content-state", ErrorKind::keyMissing)};
    if (envelope.event == Event::start) {
        if (!aps->attributesType)
            return Failure{payloadError("aps.attributes-type", ErrorKind::keyMissing)};
        auto type = readString(*aps->attributesType, "aps.attributes-type");
        if (!type)
            return Failure{type.error()};
        if (!aps->attributes)
            return Failure{payloadError("aps.attributes", ErrorKind::keyMissing)};
        envelope.attributesType = std::move(type).value();
        // Whatever the activity's attributes take; its own decoder says.
        envelope.attributes = aps->attributes->json();
    }
    if (aps->dismissalDate && envelope.event != Event::end)
        return Failure{payloadError("aps.dismissal-date", ErrorKind::notAllowed, "only with the end event")};
    if (aps->contentState)
        envelope.contentState = aps->contentState->json();
    envelope.staleDate = aps->staleDate;
    envelope.dismissalDate = aps->dismissalDate;
    envelope.relevanceScore = aps->relevanceScore;
    envelope.alert = std::move(aps->alert);
    return envelope;
}

namespace {

// Whether `text` holds "aps" with its quotes. Asked of every line of a stream, so
// sixteen places at a time: find() stops at every quote of the text, and memmem
// goes a byte at a time.
bool containsQuotedAps(std::string_view text) {
    constexpr std::string_view needle = "\"aps\"";
    size_t i = 0;
#ifdef __SSE2__
    for (; i + 16 + needle.size() - 1 <= text.size(); i += 16) {
        __m128i all = _mm_set1_epi8(-1);
        for (size_t k = 0; k < needle.size(); ++k) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i + k));
            all = _mm_and_si128(all, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(needle[k])));
        }
        if (_mm_movemask_epi8(all) != 0)
            return true;
    }
#endif
    return text.substr(i).find(needle) != std::string_view::npos;
}

} // namespace

bool hasEnvelopeKey(std::string_view text) {
    // A key "aps" is written quoted as it is, or with an escape: without either, no key
    // is "aps". The quotes matter: "elapsedSeconds" holds the letters of every state.
    if (!containsQuotedAps(text) && std::memchr(text.data(), '\\', text.size()) == nullptr)
        return false;
    static constexpr std::string_view aps[] = {"aps"};
    static constexpr json_detail::KeyPrints prints(aps);
    if (const JsonFieldRead read(text); read.parsed()) {
        JsonScalar field;
        uint64_t found = 0;
        read.readFields({prints.prints.data(), aps, 1}, &field, found);
        return found != 0;
    }
    const JsonDocument document(text);
    return !document.error() && document.root().find("aps").has_value();
}

std::string encodeEnvelope(const Envelope& envelope) {
    std::string out = R"({"aps":{"timestamp":)" + std::to_string(envelope.timestamp) + R"(,"event":")" +
                      eventName(envelope.event) + "\"";
    if (envelope.contentState)
        out += ",\"content-state\":" + *envelope.contentState;
    if (envelope.event == Event::start) {
        out += ",\"attributes-type\":";
        appendJsonString(out, envelope.attributesType);
        out += ",\"attributes\":" + envelope.attributes.value_or("{}");
    }
    if (envelope.staleDate)
        out += ",\"stale-date\":" + std::to_string(*envelope.staleDate);
    if (envelope.dismissalDate)
        out += ",\"dismissal-date\":" + std::to_string(*envelope.dismissalDate);
    if (envelope.relevanceScore) {
        out += ",\"relevance-score\":";
        appendJsonDouble(out, *envelope.relevanceScore);
    }
    if (envelope.alert) {
        out += ",\"alert\":{\"title\":";
        appendJsonString(out, envelope.alert->title);
        out += ",\"body\":";
        appendJsonString(out, envelope.alert->body);
        out += "}";
    }
    return out + "}}";
}

} // namespace platform::push
