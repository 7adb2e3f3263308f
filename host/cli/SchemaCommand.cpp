// schema RECORD: a JSON Schema (draft 2020-12) of a record that decode takes.
//
// The fields of a bare record are read off its own decoder: starting from {}, each
// failure names the next key it requires and, for a value of the wrong kind, the type
// it expects; the schema thus says what decode says and cannot drift from it.
#include <CLI/CLI.hpp>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>

#include "host/cli/Commands.hpp"
#include "host/cli/Records.hpp"
#include "platform/foundation/JsonWriting.hpp"
#include "platform/foundation/PushPayload.hpp"

namespace host {

namespace {

using Schema = nlohmann::ordered_json;
constexpr const char* draft = "https://json-schema.org/draft/2020-12/schema";

Schema wholeNumber() {
    return {{"type", "integer"},
            {"minimum", std::numeric_limits<int64_t>::min()},
            {"maximum", std::numeric_limits<int64_t>::max()}};
}

// The type each of the decoder's expectations names, with a value of it.
struct FieldType {
    const char* expected; // as the decoder says it: "expected a string, found ..."
    Schema schema;
    const char* sample;
};
const std::vector<FieldType>& fieldTypes() {
    static const std::vector<FieldType> types{
        {"a whole number", wholeNumber(), "0"},
        {"a number", {{"type", "number"}}, "0.5"},
        {"a string", {{"type", "string"}}, "\"\""},
        {"true or false", {{"type", "boolean"}}, "false"},
    };
    return types;
}

Result<Schema, HostError> recordSchema(const RecordKind& kind) {
    Schema properties = Schema::object();
    Schema required = Schema::array();
    std::vector<std::pair<std::string, std::string>> fields; // key, sample
    auto text = [&](const std::string& key, const std::string& value) {
        std::string out = "{";
        for (const auto& [k, sample] : fields) {
            appendJsonString(out, k);
            out += ":" + sample + ",";
        }
        if (!key.empty()) {
            appendJsonString(out, key);
            out += ":" + value;
        } else if (out.size() > 1) {
            out.pop_back();
        }
        return out + "}";
    };
    for (size_t probes = 0; probes < 1000; ++probes) {
        auto decoded = kind.decode(text("", ""));
        if (decoded) {
            // A record that decodes from any JSON value at all takes any value.
            if (fields.empty() && kind.decode("[]") && kind.decode("null"))
                return Schema::object();
            Schema schema = {{"type", "object"}, {"properties", properties}, {"required", required}};
            return schema;
        }
        const DecodingError& missing = decoded.error();
        if (missing.kind != DecodingError::Kind::keyMissing)
            break;
        auto wrong = kind.decode(text(missing.key, "[]"));
        if (wrong || wrong.error().kind != DecodingError::Kind::wrongType || wrong.error().key != missing.key)
            break;
        const FieldType* type = nullptr;
        for (const FieldType& t : fieldTypes())
            if (wrong.error().detail.starts_with(std::string("expected ") + t.expected + ","))
                type = &t;
        if (!type)
            break;
        properties[missing.key] = type->schema;
        required.push_back(missing.key);
        fields.emplace_back(missing.key, type->sample);
    }
    return Failure{HostError{exitSoftware, "cannot describe the record " + kind.name}};
}

Schema envelopeSchema(const Schema& state, const Schema& attributes) {
    const Schema seconds = wholeNumber();
    Schema aps = {
        {"type", "object"},
        {"properties",
         {{"timestamp", seconds},
          {"event", {{"enum", {"start", "update", "end"}}}},
          {"content-state", state},
          {"stale-date", seconds},
          {"dismissal-date", seconds},
          {"relevance-score", {{"type", "number"}, {"minimum", 0}, {"maximum", 1}}},
          {"alert",
           {{"type", "object"},
            {"properties", {{"title", {{"type", "string"}}}, {"body", {{"type", "string"}}}}},
            {"required", {"title", "body"}}}}}},
        {"required", {"timestamp", "event"}},
        {"allOf",
         {{{"if", {{"properties", {{"event", {{"const", "update"}}}}}}},
           {"then", {{"required", {"content-state"}}}}},
          {{"if", {{"properties", {{"event", {{"const", "start"}}}}}}},
           // Only a start's attributes are read, by the attributes' own decoder: on any other
           // event they are a key like any other, ignored.
           {"then",
            {{"required", {"content-state", "attributes-type", "attributes"}},
             {"properties", {{"attributes-type", {{"type", "string"}}}, {"attributes", attributes}}}}}}}},
        {"dependentSchemas", {{"dismissal-date", {{"properties", {{"event", {{"const", "end"}}}}}}}}},
    };
    return {{"type", "object"}, {"properties", {{"aps", aps}}}, {"required", {"aps"}}};
}

int printSchema(CommandContext& context, const std::string& name) {
    const TupleWidget widgets = context.body();
    auto kind = findRecordKind(widgets.widgets(), name);
    if (!kind)
        return report(context.io, kind.error());
    auto schema = recordSchema(*kind);
    if (!schema)
        return report(context.io, schema.error());
    std::string description = "The record " + name +
                              " as mavelo-widgets decode reads it. Keys not listed are "
                              "allowed and ignored; when a key appears twice, its last occurrence counts.";
    if (kind->push) {
        const std::string base = name.substr(0, name.size() - std::string("-push").size());
        auto attributesKind = findRecordKind(widgets.widgets(), base + "-attributes");
        if (!attributesKind)
            return report(context.io, attributesKind.error());
        auto attributes = recordSchema(*attributesKind);
        if (!attributes)
            return report(context.io, attributes.error());
        schema = envelopeSchema(*schema, *attributes);
        description += " A push payload may not exceed " + std::to_string(push::maxPayloadBytes) +
                       " bytes, which a schema cannot say.";
    }
    Schema document = {{"$schema", draft}, {"title", name}, {"description", description}};
    document.update(*schema);
    context.io.out << document.dump(2) << "\n";
    return exitOk;
}

} // namespace

Command addSchemaCommand(CLI::App& app, CommandContext& context) {
    CLI::App* sub = app.add_subcommand(
        "schema",
        "Print a JSON Schema (draft 2020-12) of a record that decode takes, push payloads included.\n"
        "Its types, required keys and the 64-bit range of whole numbers are those decode applies. "
        "What a schema cannot say: a whole number written with a fraction or an exponent (1.0, 1e2) "
        "and a number beyond a double's range are refused by decode, a key given twice counts at its "
        "last occurrence, and a push payload's size is limited to 4096 bytes.");
    auto record = std::make_shared<std::string>();
    sub->add_option("RECORD", *record,
                    "workout-attributes, workout-state, workout-push, plan-download-attributes, "
                    "plan-download-state or plan-download-push")
        ->required();
    return {sub, [&context, record] { return printSchema(context, *record); }};
}

} // namespace host
