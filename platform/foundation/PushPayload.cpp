#include "platform/foundation/PushPayload.hpp"

#include <algorithm>
#include <cstring>
#include <simdjson.h>
#include <vector>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "platform/foundation/JsonWriting.hpp"

namespace platform::push {

namespace od = simdjson::ondemand;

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

namespace {

PayloadError failure(std::string path, const char* kind, std::string detail = {}) {
    PayloadError e;
    e.message = path.empty() ? std::string(kind) : path + ": " + kind;
    if (!detail.empty())
        e.message += " (" + detail + ")";
    e.path = std::move(path);
    e.kind = kind;
    e.detail = std::move(detail);
    return e;
}

const char* recordKindName(DecodingError::Kind kind) {
    return kind == DecodingError::Kind::malformed ? "malformed" : kindName(kind);
}

const char* typeName(od::json_type type) {
    switch (type) {
    case od::json_type::array:
        return "an array";
    case od::json_type::object:
        return "an object";
    case od::json_type::number:
        return "a number";
    case od::json_type::string:
        return "a string";
    case od::json_type::boolean:
        return "a boolean";
    case od::json_type::null:
        break;
    }
    return "null";
}

// A value's type, or the failure for a null or another type than expected.
std::optional<PayloadError> expectType(od::value& value, od::json_type expected, const std::string& path,
                                       const char* expectedName) {
    od::json_type type;
    if (value.type().get(type) != simdjson::SUCCESS)
        return failure(path, "malformed");
    if (type == expected)
        return std::nullopt;
    if (type == od::json_type::null)
        return failure(path, "value null");
    return failure(path, "wrong type", std::string("expected ") + expectedName + ", found " + typeName(type));
}

Result<int64_t, PayloadError> readSeconds(od::value& value, const std::string& path) {
    if (auto wrong = expectType(value, od::json_type::number, path, "a whole number"))
        return Failure{*wrong};
    int64_t seconds = 0;
    if (value.get_int64().get(seconds) == simdjson::SUCCESS)
        return seconds;
    std::string_view literal = value.raw_json_token();
    while (!literal.empty() && (literal.back() == ' ' || literal.back() == '\n' || literal.back() == '\t' ||
                                literal.back() == '\r'))
        literal.remove_suffix(1);
    if (literal.size() > 40)
        literal = literal.substr(0, 40);
    return Failure{failure(path, "number does not fit",
                           std::string(literal) + " is not a whole number of seconds in the 64-bit range")};
}

Result<std::string, PayloadError> readString(od::value& value, const std::string& path) {
    if (auto wrong = expectType(value, od::json_type::string, path, "a string"))
        return Failure{*wrong};
    std::string_view text;
    if (value.get_string().get(text) != simdjson::SUCCESS)
        return Failure{failure(path, "malformed")};
    return std::string(text);
}

Result<std::string, PayloadError> readObjectText(od::value& value, const std::string& path) {
    if (auto wrong = expectType(value, od::json_type::object, path, "an object"))
        return Failure{*wrong};
    od::object object;
    std::string_view raw;
    if (value.get_object().get(object) != simdjson::SUCCESS ||
        object.raw_json().get(raw) != simdjson::SUCCESS)
        return Failure{failure(path, "malformed")};
    return std::string(raw);
}

// Calls visit(key, value) for the last occurrence of each key of the object only, as
// a key that appears twice counts once, at its last occurrence.
template <class Visit>
std::optional<PayloadError> forLastFields(od::object& object, const std::string& path, Visit visit) {
    std::vector<std::string> keys;
    for (auto field : object) {
        std::string_view key;
        if (field.unescaped_key().get(key) != simdjson::SUCCESS)
            return failure(path, "malformed");
        keys.emplace_back(key);
    }
    if (object.reset().error() != simdjson::SUCCESS)
        return failure(path, "malformed");
    size_t index = 0;
    for (auto field : object) {
        od::value v;
        if (field.value().get(v) != simdjson::SUCCESS)
            return failure(path, "malformed");
        const std::string& key = keys[index++];
        if (std::find(keys.begin() + static_cast<long>(index), keys.end(), key) != keys.end())
            continue;
        if (auto failed = visit(key, v))
            return failed;
    }
    return std::nullopt;
}

Result<Alert, PayloadError> readAlert(od::value& value) {
    if (auto wrong = expectType(value, od::json_type::object, "aps.alert", "an object"))
        return Failure{*wrong};
    od::object object;
    if (value.get_object().get(object) != simdjson::SUCCESS)
        return Failure{failure("aps.alert", "malformed")};
    std::optional<std::string> title, body;
    auto failed = forLastFields(
        object, "aps.alert", [&](const std::string& key, od::value& v) -> std::optional<PayloadError> {
            std::optional<std::string>* target = key == "title" ? &title : key == "body" ? &body : nullptr;
            if (!target)
                return std::nullopt;
            auto text = readString(v, "aps.alert." + key);
            if (!text)
                return text.error();
            *target = std::move(text).value();
            return std::nullopt;
        });
    if (failed)
        return Failure{*failed};
    if (!title)
        return Failure{failure("aps.alert.title", "key missing")};
    if (!body)
        return Failure{failure("aps.alert.body", "key missing")};
    return Alert{std::move(*title), std::move(*body)};
}

// The aps object's keys as found, each its last occurrence.
struct ApsFields {
    std::optional<int64_t> timestamp;
    std::optional<std::string> event;
    std::optional<std::string> contentState;
    std::optional<int64_t> staleDate, dismissalDate;
    std::optional<double> relevanceScore;
    std::optional<Alert> alert;
    std::optional<std::string> attributesType, attributes;
};

Result<ApsFields, PayloadError> readAps(od::value& value) {
    if (auto wrong = expectType(value, od::json_type::object, "aps", "an object"))
        return Failure{*wrong};
    od::object object;
    if (value.get_object().get(object) != simdjson::SUCCESS)
        return Failure{failure("aps", "malformed")};
    ApsFields aps;
    auto failedField = forLastFields(
        object, "aps", [&](const std::string& key, od::value& v) -> std::optional<PayloadError> {
            const std::string path = "aps." + key;
            auto take = [&](auto result, auto& target) -> std::optional<PayloadError> {
                if (!result)
                    return result.error();
                target = std::move(result).value();
                return std::nullopt;
            };
            std::optional<PayloadError> failed;
            if (key == "timestamp") {
                failed = take(readSeconds(v, path), aps.timestamp);
            } else if (key == "event") {
                failed = take(readString(v, path), aps.event);
            } else if (key == "content-state") {
                failed = take(readObjectText(v, path), aps.contentState);
            } else if (key == "stale-date") {
                failed = take(readSeconds(v, path), aps.staleDate);
            } else if (key == "dismissal-date") {
                failed = take(readSeconds(v, path), aps.dismissalDate);
            } else if (key == "relevance-score") {
                if (auto wrong = expectType(v, od::json_type::number, path, "a number"))
                    return wrong;
                double score = 0;
                if (v.get_double().get(score) != simdjson::SUCCESS || !(score >= 0 && score <= 1))
                    return failure(path, kindInvalidValue, "expected a number from 0 to 1");
                aps.relevanceScore = score;
            } else if (key == "alert") {
                failed = take(readAlert(v), aps.alert);
            } else if (key == "attributes-type") {
                failed = take(readString(v, path), aps.attributesType);
            } else if (key == "attributes") {
                failed = take(readObjectText(v, path), aps.attributes);
            }
            return failed;
        });
    if (failedField)
        return Failure{*failedField};
    return aps;
}

} // namespace

PayloadError fromRecordError(const DecodingError& error) {
    PayloadError e;
    e.path = error.key;
    e.kind = recordKindName(error.kind);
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
    return failure(path, recordKindName(error.kind), error.detail);
}

Result<Envelope, PayloadError> readEnvelope(std::string_view text) {
    if (text.size() > maxPayloadBytes)
        return Failure{failure("", kindTooLarge,
                               std::to_string(text.size()) + " bytes, over the " +
                                   std::to_string(maxPayloadBytes) + "-byte limit of a push payload")};
    {
        // The whole text must be valid JSON, as for any record; its failure has a position.
        JsonParse parse(text);
        if (parse.error())
            return Failure{fromRecordError(*parse.error())};
    }
    od::parser parser;
    const simdjson::padded_string padded(text);
    od::document document;
    od::object root;
    if (parser.iterate(padded).get(document) != simdjson::SUCCESS)
        return Failure{failure("", "malformed")};
    od::json_type rootType;
    if (document.type().get(rootType) != simdjson::SUCCESS)
        return Failure{failure("", "malformed")};
    if (rootType != od::json_type::object)
        return Failure{
            failure("", "wrong type", std::string("expected an object, found ") + typeName(rootType))};
    if (document.get_object().get(root) != simdjson::SUCCESS)
        return Failure{failure("", "malformed")};
    std::optional<ApsFields> aps;
    auto failedRoot =
        forLastFields(root, "", [&](const std::string& key, od::value& v) -> std::optional<PayloadError> {
            if (key != "aps")
                return std::nullopt;
            auto read = readAps(v);
            if (!read)
                return read.error();
            aps = std::move(read).value();
            return std::nullopt;
        });
    if (failedRoot)
        return Failure{*failedRoot};
    if (!aps)
        return Failure{failure("aps", "key missing")};
    if (!aps->timestamp)
        return Failure{failure("aps.timestamp", "key missing")};
    if (!aps->event)
        return Failure{failure("aps.event", "key missing")};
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
        return Failure{failure("aps.event", kindInvalidValue,
                               "expected \"start\", \"update\" or \"end\", found " + quoted)};
    }
    if (envelope.event != Event::end && !aps->contentState)
        return Failure{failure("aps.content-state", "key missing")};
    if (envelope.event == Event::start) {
        if (!aps->attributesType)
            return Failure{failure("aps.attributes-type", "key missing")};
        if (!aps->attributes)
            return Failure{failure("aps.attributes", "key missing")};
        envelope.attributesType = std::move(*aps->attributesType);
        envelope.attributes = std::move(aps->attributes);
    }
    if (aps->dismissalDate && envelope.event != Event::end)
        return Failure{failure("aps.dismissal-date", kindNotAllowed, "only with the end event")};
    envelope.contentState = std::move(aps->contentState);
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
    // Asked of every line of a stream: for texts of a line's size the parser and the
    // padded copy are kept, so that a line costs no allocation; a larger text gets
    // its own, not kept.
    thread_local od::parser keptParser;
    thread_local std::string keptPadded;
    od::parser ownParser;
    std::string ownPadded;
    const bool small = text.size() <= size_t{64} * 1024;
    od::parser& parser = small ? keptParser : ownParser;
    std::string& padded = small ? keptPadded : ownPadded;
    padded.assign(text);
    padded.append(simdjson::SIMDJSON_PADDING, '\0');
    od::document document;
    od::object root;
    if (parser.iterate(padded.data(), text.size(), padded.size()).get(document) != simdjson::SUCCESS ||
        document.get_object().get(root) != simdjson::SUCCESS)
        return false;
    for (auto field : root) {
        std::string_view key;
        if (field.unescaped_key().get(key) != simdjson::SUCCESS)
            return false;
        if (key == "aps")
            return true;
    }
    return false;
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
