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
            return RecordKind{name, activity->decodeState, activity->encodeState, true, base + "-state"};
    }
    std::string known;
    for (const std::string& n : recordNames(widgets))
        known += (known.empty() ? "" : ", ") + n;
    return Failure{HostError{exitUsage, "unknown record '" + name + "' (expected one of: " + known + ")"}};
}

Result<std::string, push::PayloadError> recheckRecord(const RecordKind& kind, std::string_view text) {
    if (!kind.push) {
        auto decoded = kind.decode(text);
        if (!decoded)
            return Failure{push::fromRecordError(decoded.error())};
        auto encoded = kind.encode(*decoded);
        if (!encoded)
            return Failure{push::PayloadError{encoded.error().key, "cannot be encoded",
                                              encoded.error().detail, 0, 0, encoded.error().describe()}};
        return std::move(encoded).value();
    }
    auto envelope = push::readEnvelope(text);
    if (!envelope)
        return Failure{envelope.error()};
    if (envelope->contentState) {
        auto state = kind.decode(*envelope->contentState);
        if (!state)
            return Failure{push::fromRecordError(state.error(), "aps.content-state")};
        auto encoded =
            recheckRecord(RecordKind{kind.name, kind.decode, kind.encode}, *envelope->contentState);
        if (!encoded)
            return Failure{encoded.error()};
        envelope->contentState = std::move(encoded).value();
    }
    return push::encodeEnvelope(*envelope);
}

std::string errorKindList() {
    std::string out;
    for (const ErrorKind& kind : errorKinds)
        out.append(out.empty() ? "" : "; ").append(kind.name).append(" (").append(kind.meaning).append(")");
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
