#include "host/cli/Records.hpp"

#include "host/io/Files.hpp"

namespace host {

std::vector<std::string> recordNames(const std::vector<AnyWidget>& widgets) {
    std::vector<std::string> names;
    for (const AnyWidget& widget : widgets) {
        if (!std::holds_alternative<AnyActivityConfiguration>(widget.body()))
            continue;
        names.push_back(commandName(widget) + "-attributes");
        names.push_back(commandName(widget) + "-state");
        names.push_back(commandName(widget) + "-push");
    }
    return names;
}

Result<RecordKind, HostError> findRecordKind(const std::vector<AnyWidget>& widgets, const std::string& name) {
    for (const AnyWidget& widget : widgets) {
        WidgetConfiguration configuration = widget.body();
        const auto* activity = std::get_if<AnyActivityConfiguration>(&configuration);
        if (!activity)
            continue;
        const std::string base = commandName(widget);
        if (name == base + "-attributes")
            return RecordKind{name, activity->decodeAttributes, activity->encodeAttributes};
        if (name == base + "-state")
            return RecordKind{name, activity->decodeState, activity->encodeState, false, base + "-push"};
        if (name == base + "-push")
            return RecordKind{name,
                              activity->decodeState,
                              activity->encodeState,
                              true,
                              base + "-state",
                              activity->decodeAttributes,
                              activity->encodeAttributes};
    }
    std::string known;
    for (const std::string& n : recordNames(widgets))
        known += (known.empty() ? "" : ", ") + n;
    return Failure{HostError{exitUsage, "unknown record '" + name + "' (expected one of: " + known + ")"}};
}

namespace {

// A record decoded and encoded again; failures named under `prefix` when it is not empty.
Result<std::string, push::PayloadError> recode(const RecordKind::Decode& decode,
                                               const RecordKind::Encode& encode, std::string_view text,
                                               std::string_view prefix) {
    auto decoded = decode(text);
    if (!decoded)
        return Failure{prefix.empty() ? push::fromRecordError(decoded.error())
                                      : push::fromRecordError(decoded.error(), prefix)};
    auto encoded = encode(*decoded);
    if (!encoded) {
        const std::string path =
            prefix.empty() ? encoded.error().key : std::string(prefix) + "." + encoded.error().key;
        push::PayloadError failure =
            push::payloadError(path, platform::ErrorKind::cannotBeEncoded, encoded.error().detail);
        if (prefix.empty())
            failure.message = encoded.error().describe(); // the key quoted, as a record's errors write it
        return Failure{std::move(failure)};
    }
    return std::move(encoded).value();
}

} // namespace

Result<std::string, push::PayloadError> recheckRecord(const RecordKind& kind, std::string_view text) {
    if (!kind.push)
        return recode(kind.decode, kind.encode, text, "");
    // As play reads a payload: the envelope, then the content state, then a start's attributes.
    auto envelope = push::readEnvelope(text);
    if (!envelope)
        return Failure{envelope.error()};
    if (envelope->contentState) {
        auto state = recode(kind.decode, kind.encode, *envelope->contentState, "aps.content-state");
        if (!state)
            return Failure{state.error()};
        envelope->contentState = std::move(state).value();
    }
    if (envelope->attributes) {
        auto attributes =
            recode(kind.decodeAttributes, kind.encodeAttributes, *envelope->attributes, "aps.attributes");
        if (!attributes)
            return Failure{attributes.error()};
        envelope->attributes = std::move(attributes).value();
    }
    return push::encodeEnvelope(*envelope);
}

std::string errorKindList() {
    std::string out;
    for (const ErrorKindMeaning& kind : errorKindMeanings)
        out.append(out.empty() ? "" : "; ")
            .append(platform::errorKindName(kind.kind))
            .append(" (")
            .append(kind.meaning)
            .append(")");
    return out;
}

std::optional<std::string> formHint(const RecordKind& kind, std::string_view text) {
    if (kind.otherForm.empty())
        return std::nullopt;
    if (kind.push ? !push::hasEnvelopeKey(text) && kind.decode(text).ok() : push::hasEnvelopeKey(text))
        return "this looks like " + std::string(kind.push ? "a bare content state" : "a push payload") +
               "; its record is " + kind.otherForm;
    return std::nullopt;
}

Result<DecodedActivity, HostError> decodeActivityFiles(const AnyActivityConfiguration& configuration,
                                                       const std::string& attributesPath,
                                                       const std::string& statePath, std::istream& in) {
    if (attributesPath == "-" && (statePath.empty() || statePath == "-"))
        return Failure{HostError{exitUsage, "only one of --attributes and --state can read standard input"}};
    auto decodeFile = [&](const std::string& path, const char* what,
                          const auto& decode) -> Result<std::any, HostError> {
        auto text = readInput(path, in);
        if (!text)
            return Failure{text.error()};
        auto value = decode(*text);
        if (!value) {
            const std::string source = path.empty() || path == "-" ? "standard input" : path;
            return Failure{
                HostError{exitDataError, value.error().describe() + " (in " + what + " " + source + ")"}};
        }
        return std::move(value).value();
    };
    // Attributes that decode from any value may be left out: they decode from {}.
    Result<std::any, HostError> attributes =
        Failure{HostError{exitUsage, "--attributes FILE is required for this activity"}};
    if (!attributesPath.empty()) {
        attributes = decodeFile(attributesPath, "attributes", configuration.decodeAttributes);
    } else if (auto fromEmpty = configuration.decodeAttributes("{}")) {
        attributes = std::move(fromEmpty).value();
    }
    if (!attributes)
        return Failure{attributes.error()};
    auto state = decodeFile(statePath, "state", configuration.decodeState);
    if (!state)
        return Failure{state.error()};
    return DecodedActivity{std::move(attributes).value(), std::move(state).value()};
}

} // namespace host
