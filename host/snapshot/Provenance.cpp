#include "host/snapshot/Provenance.hpp"

#include <algorithm>
#include <simdjson.h>

#include "host/io/Terminal.hpp"
#include "platform/foundation/JsonWriting.hpp"
#include "platform/foundation/Locale.hpp"
#include "platform/render/Render.hpp"
#include "platform/ui/Appearance.hpp"

namespace host {

namespace {

// The groups of rows in the file, in order; "environment" comes first.
constexpr std::string_view rowGroups[] = {"environment", "tool", "libraries", "fonts"};

// Each value once, in the order first seen.
void addOnce(std::vector<std::string>& values, const std::string& value) {
    if (std::find(values.begin(), values.end(), value) == values.end())
        values.push_back(value);
}

// The matrix's lists, by option, in the order the file and the messages name them.
struct ListOption {
    const char* option;
    const char* key;
    std::vector<std::string> Provenance::*recorded;
    std::vector<std::string> MatrixOptions::*given;
};
constexpr ListOption listOptions[] = {
    {"--locales", "locales", &Provenance::locales, &MatrixOptions::locales},
    {"--appearances", "appearances", &Provenance::appearances, &MatrixOptions::appearances},
    {"--text-sizes", "textSizes", &Provenance::textSizes, &MatrixOptions::textSizes},
    {"--devices", "devices", &Provenance::devices, &MatrixOptions::devices},
};

std::string joined(const std::vector<std::string>& values) {
    std::string text;
    for (const std::string& v : values)
        text.append(text.empty() ? "" : ",").append(v);
    return text;
}

std::string labelOf(const VersionRow& row) {
    return row.group == "fonts" ? "font " + row.name : row.name;
}

const VersionRow* findRow(const std::vector<VersionRow>& rows, const VersionRow& like) {
    auto it = std::find_if(rows.begin(), rows.end(),
                           [&](const VersionRow& r) { return r.group == like.group && r.name == like.name; });
    return it == rows.end() ? nullptr : &*it;
}

// A record made before fonts were named by their tables names each by the hash of all
// its bytes: that file is hashed whole to compare, so such a record is not told it
// has other fonts when it has the same.
bool sameFontFile(const VersionRow& recorded, const VersionRow& now) {
    if (recorded.group != "fonts" || !recorded.value.starts_with("xxh3:") || now.value.starts_with("xxh3:"))
        return false;
    return platform::render::pinnedFontFileHash(recorded.name) == recorded.value;
}

} // namespace

std::vector<VersionRow> provenanceRows(const CommandContext& context) {
    std::vector<VersionRow> rows{
        {"environment", "locale", context.environment.locale.identifier()},
        {"environment", "time zone", context.environment.timeZone.identifier()},
        {"environment", "layout direction",
         !context.layoutDirection                                   ? "each locale's own"
         : *context.layoutDirection == LayoutDirection::rightToLeft ? "rtl"
                                                                    : "ltr"},
        {"environment", "strings", context.strings},
    };
    for (VersionRow& row : pixelDecidingVersions())
        rows.push_back(std::move(row));
    return rows;
}

Provenance provenanceOf(const Matrix& matrix, const MatrixOptions& options, std::vector<VersionRow> rows) {
    Provenance p;
    for (const MatrixPoint& point : matrix.points) {
        if (!point.locale.empty())
            addOnce(p.locales, point.locale);
        addOnce(p.appearances, std::string(name(point.appearance.colorScheme)));
        addOnce(p.textSizes, std::string(name(point.appearance.textSize)));
        addOnce(p.devices, std::to_string(point.device.screenWidth));
    }
    p.scale = matrix.scale;
    p.now = options.now.empty() ? defaultNow : options.now;
    p.rows = std::move(rows);
    return p;
}

std::string provenanceJson(const Provenance& p) {
    std::string json = "{\n  \"format\": 1,\n  \"matrix\": {";
    for (const ListOption& list : listOptions) {
        json.append("\n    \"").append(list.key).append("\": [");
        const std::vector<std::string>& values = p.*list.recorded;
        for (size_t i = 0; i < values.size(); ++i) {
            json += i ? ", " : "";
            platform::appendJsonString(json, values[i]);
        }
        json += "],";
    }
    json += "\n    \"scale\": " + std::to_string(p.scale) + ",\n    \"now\": ";
    platform::appendJsonString(json, p.now);
    json += "\n  }";
    for (std::string_view group : rowGroups) {
        json.append(",\n  \"").append(group).append("\": {");
        bool first = true;
        for (const VersionRow& row : p.rows)
            if (row.group == group) {
                json += first ? "\n    " : ",\n    ";
                first = false;
                platform::appendJsonString(json, row.name);
                json += ": ";
                platform::appendJsonString(json, row.value);
            }
        json += "\n  }";
    }
    return json + "\n}\n";
}

Result<Provenance, HostError> readProvenance(std::string_view json, const std::string& shownPath) {
    auto bad = [&](const std::string& what) {
        return Failure{HostError{exitDataError, "'" + printable(shownPath) + "': " + what +
                                                    " (written by snapshot record; record again)"}};
    };
    simdjson::dom::parser parser;
    const simdjson::padded_string padded(json);
    simdjson::dom::element root;
    if (parser.parse(padded).get(root) != simdjson::SUCCESS)
        return bad("not JSON");
    int64_t format = 0;
    if (root["format"].get(format) != simdjson::SUCCESS || format != 1)
        return bad("\"format\": not 1");
    Provenance p;
    simdjson::dom::object matrix;
    if (root["matrix"].get(matrix) != simdjson::SUCCESS)
        return bad("\"matrix\": not an object");
    for (const ListOption& list : listOptions) {
        simdjson::dom::array values;
        if (matrix[list.key].get(values) != simdjson::SUCCESS)
            return bad(std::string("\"matrix\".\"") + list.key + "\": not a list");
        for (simdjson::dom::element value : values) {
            std::string_view text;
            if (value.get(text) != simdjson::SUCCESS)
                return bad(std::string("\"matrix\".\"") + list.key + "\": not a list of texts");
            (p.*list.recorded).emplace_back(text);
        }
    }
    int64_t scale = 0;
    std::string_view now;
    if (matrix["scale"].get(scale) != simdjson::SUCCESS || scale < 1 || scale > 3)
        return bad("\"matrix\".\"scale\": not 1, 2 or 3");
    if (matrix["now"].get(now) != simdjson::SUCCESS)
        return bad("\"matrix\".\"now\": not a text");
    p.scale = int(scale);
    p.now = now;
    for (std::string_view group : rowGroups) {
        simdjson::dom::object rows;
        if (root[group].get(rows) != simdjson::SUCCESS)
            return bad("\"" + std::string(group) + "\": not an object");
        for (auto [key, value] : rows) {
            std::string_view text;
            if (value.get(text) != simdjson::SUCCESS)
                return bad("\"" + std::string(group) + "\".\"" + std::string(key) + "\": not a text");
            p.rows.push_back({std::string(group), std::string(key), std::string(text)});
        }
    }
    return p;
}

std::vector<std::pair<std::string, std::string>> provenanceProperties(const Provenance& p) {
    std::vector<std::pair<std::string, std::string>> properties;
    for (const ListOption& list : listOptions)
        properties.emplace_back(list.key, joined(p.*list.recorded));
    properties.emplace_back("scale", std::to_string(p.scale));
    properties.emplace_back("now", p.now);
    for (const VersionRow& row : p.rows)
        properties.emplace_back(labelOf(row), row.value);
    return properties;
}

std::vector<std::string> followRecord(const Provenance& recorded, MatrixOptions& options,
                                      const CommandContext& context, const std::vector<VersionRow>& now) {
    std::vector<std::string> notes;
    const VersionRow* recordedLocale = findRow(recorded.rows, {"environment", "locale", {}});
    auto shownRecorded = [&](const std::vector<std::string>& values, const char* option) {
        if (!values.empty() || std::string_view(option) != "--locales")
            return joined(values);
        return "the current locale, " + (recordedLocale ? recordedLocale->value : std::string("unknown"));
    };
    for (const ListOption& list : listOptions) {
        std::vector<std::string>& given = options.*list.given;
        const std::vector<std::string>& kept = recorded.*list.recorded;
        std::vector<std::string> once;
        for (const std::string& v : given)
            addOnce(once, v);
        if (given.empty())
            given = kept;
        else if (once != kept)
            notes.push_back("verifying with " + std::string(list.option) + " " + printable(joined(given)) +
                            " (recorded: " + printable(shownRecorded(kept, list.option)) + ")");
    }
    if (options.scale == 0)
        options.scale = recorded.scale;
    else if (options.scale != recorded.scale)
        notes.push_back("verifying with --scale " + std::to_string(options.scale) +
                        " (recorded: " + std::to_string(recorded.scale) + ")");
    if (options.now.empty())
        options.now = recorded.now;
    else if (options.now != recorded.now)
        notes.push_back("verifying with --now " + printable(options.now) +
                        " (recorded: " + printable(recorded.now) + ")");
    // A record in the current locale is verified in the locale it was recorded in.
    const std::string current = context.environment.locale.identifier();
    if (options.locales.empty() && recordedLocale && recordedLocale->value != current) {
        if (isLocaleIdentifier(recordedLocale->value) && Locale::hasData(recordedLocale->value)) {
            options.locales = {recordedLocale->value};
            notes.push_back("verifying in the recorded locale " + recordedLocale->value +
                            " (the current locale is " + printable(current) + ")");
        } else {
            notes.push_back("locale differs: recorded " + printable(recordedLocale->value) + ", now " +
                            printable(current));
        }
    }
    for (const VersionRow& row : recorded.rows) {
        if (row.group == "environment" && row.name == "locale")
            continue;
        const VersionRow* ours = findRow(now, row);
        if (ours && ours->value != row.value && sameFontFile(row, *ours))
            continue;
        if (!ours || ours->value != row.value)
            notes.push_back(printable(labelOf(row)) + " differs: recorded " + printable(row.value) +
                            ", now " + (ours ? printable(ours->value) : std::string("none")));
    }
    for (const VersionRow& row : now)
        if (!findRow(recorded.rows, row))
            notes.push_back(printable(labelOf(row)) + " differs: recorded none, now " + printable(row.value));
    return notes;
}

} // namespace host
