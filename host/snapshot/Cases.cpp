#include "host/snapshot/Cases.hpp"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>

#include "host/io/Files.hpp"
#include "host/io/Terminal.hpp"
#include "platform/foundation/Date.hpp"
#include "platform/foundation/JsonCoding.hpp"
#include "platform/foundation/TimeZone.hpp"
#include "platform/ui/Dump.hpp"

namespace host {

namespace fs = std::filesystem;

std::string slugOf(std::string_view name) {
    std::string slug;
    for (unsigned char c : name) {
        if (std::isalnum(c) && c < 0x80)
            slug += static_cast<char>(std::tolower(c));
        else if (!slug.empty() && slug.back() != '-')
            slug += '-';
    }
    while (!slug.empty() && slug.back() == '-')
        slug.pop_back();
    return slug.empty() ? "state" : slug;
}

namespace {

std::string uniqueSlug(std::string_view name, std::map<std::string, int>& used) {
    std::string slug = slugOf(name);
    const int n = ++used[slug];
    return n == 1 ? slug : slug + "-" + std::to_string(n);
}

// A case file's pictures are named after its file: two files whose names map to one
// name (`a b.json`, `a-b.json`) would draw over each other's pictures, so the second
// is refused, naming both, before anything is rendered.
Result<std::string, HostError> claimSlug(const fs::path& file, std::map<std::string, fs::path>& claimed) {
    std::string slug = slugOf(file.stem().string());
    const auto [at, fresh] = claimed.emplace(slug, file);
    if (!fresh)
        return Failure{HostError{exitDataError, "'" + printable(at->second.string()) + "' and '" +
                                                    printable(file.string()) + "' both name the pictures '" +
                                                    slug + "-…': rename one of them"}};
    return slug;
}

SnapshotCase activityCase(const AnyWidget& widget, const AnyActivityConfiguration& activity, std::string name,
                          std::string slug, std::vector<CaseRecord> records, std::any attributes,
                          std::any state) {
    SnapshotCase c{
        commandName(widget), widget.typeName, std::move(name), std::move(slug), std::move(records), {}, {}};
    c.present = [activity, attributes = std::move(attributes), state = std::move(state)] {
        std::vector<Presentation> presentations;
        presentations.reserve(allActivityPresentations.size());
        for (ActivityPresentation which : allActivityPresentations)
            presentations.push_back(activityPresentation(activity, attributes, state, which));
        return presentations;
    };
    for (const Presentation& p : c.present())
        c.kinds.push_back(p.kind);
    return c;
}

IntentParameterValues emojiValues(const AnyAppIntentConfiguration& home, const std::string& emoji) {
    IntentParameterValues values;
    if (!home.parameters.empty())
        values[home.parameters.front().name] = emoji;
    return values;
}

// The entry as the gallery shows it; `what` names the date when it cannot be written.
Result<std::string, HostError> entryJson(Date date, const AnyAppIntentConfiguration& home,
                                         const IntentParameterValues& values, const std::string& what) {
    if (const std::string why = beyondISO8601(date, TimeZone::current()); !why.empty())
        return Failure{HostError{exitDataError, what + " " + why}};
    std::string json = "{\"date\": " + platform::quoted(formatISO8601(date, TimeZone::current()));
    for (const IntentParameterInfo& p : home.parameters) {
        auto given = values.find(p.name);
        json += ", " + platform::quoted(p.name) + ": " +
                platform::quoted(given != values.end() ? given->second : p.defaultValue);
    }
    return json + "}";
}

// A home case's file.
struct HomeCaseRecord {
    std::string date;
    std::string favoriteEmoji;
    struct CodingKeys {
        enum Case : uint8_t { date, favoriteEmoji };
        static constexpr std::string_view allStringValues[] = {"date", "favoriteEmoji"};
        Case position;
        constexpr CodingKeys(Case c) : position(c) {}
    };
    static Result<HomeCaseRecord, DecodingError> decode(const JsonDecoder& decoder) {
        return decodeKeyed<HomeCaseRecord>(
            decoder, [](const auto& c, HomeCaseRecord& r) -> std::optional<DecodingError> {
                if (auto failure = c.decode(CodingKeys::date, r.date))
                    return failure;
                return c.decode(CodingKeys::favoriteEmoji, r.favoriteEmoji);
            });
    }
};

HostError badFile(const fs::path& path, const std::string& what) {
    return {exitDataError, "'" + path.string() + "': " + what};
}

// The .json files of a folder, sorted by name; other files are not cases.
Result<std::vector<fs::path>, HostError> jsonFiles(const fs::path& folder) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == ".json")
            files.push_back(it->path());
    if (ec)
        return Failure{HostError{exitNoInput, "cannot read '" + folder.string() + "': " + ec.message()}};
    std::sort(files.begin(), files.end());
    return files;
}

// A case is a regular file: a FIFO or a device named like one would block or never end.
Result<std::string, HostError> readCaseFile(const fs::path& path) {
    return readRegularFile(path.string());
}

// Each case file of a folder but `skip`, in order, with the picture name it claims and its
// text; the first failure, of a name or of a file, ends the walk.
template <class Each>
Status<HostError> forEachCaseFile(const fs::path& folder, std::string_view skip, Each each) {
    auto files = jsonFiles(folder);
    if (!files)
        return Failure{files.error()};
    std::map<std::string, fs::path> claimed;
    for (const fs::path& file : *files) {
        if (file.filename() == skip)
            continue;
        auto slug = claimSlug(file, claimed);
        if (!slug)
            return Failure{slug.error()};
        auto text = readCaseFile(file);
        if (!text)
            return Failure{text.error()};
        if (auto done = each(file, std::move(slug).value(), *text); !done)
            return done;
    }
    return {};
}

Status<HostError> loadActivityCases(const AnyWidget& widget, const AnyActivityConfiguration& activity,
                                    const fs::path& folder, std::vector<SnapshotCase>& cases) {
    const fs::path attributesPath = folder / "attributes.json";
    std::string attributesJson = "{}";
    std::error_code ec;
    const bool hasAttributes = fs::exists(attributesPath, ec);
    if (hasAttributes) {
        auto text = readCaseFile(attributesPath);
        if (!text)
            return Failure{text.error()};
        attributesJson = std::move(text).value();
    }
    auto attributes = activity.decodeAttributes(attributesJson);
    if (!attributes)
        return Failure{hasAttributes
                           ? badFile(attributesPath, attributes.error().describe())
                           : badFile(attributesPath, "missing: the activity's attributes are required")};
    return forEachCaseFile(
        folder, "attributes.json",
        [&](const fs::path& file, std::string slug, const std::string& text) -> Status<HostError> {
            auto state = activity.decodeState(text);
            if (!state)
                return Failure{badFile(file, state.error().describe())};
            const std::string name = file.stem().string();
            cases.push_back(activityCase(widget, activity, name, std::move(slug),
                                         {{"attributes", attributesJson}, {"state", text}}, *attributes,
                                         std::move(state).value()));
            return {};
        });
}

Status<HostError> loadHomeCases(const AnyWidget& widget, const AnyAppIntentConfiguration& home,
                                const fs::path& folder, std::vector<SnapshotCase>& cases) {
    return forEachCaseFile(
        folder, {},
        [&](const fs::path& file, std::string slug, const std::string& text) -> Status<HostError> {
            auto record = decodeJson<HomeCaseRecord>(text);
            if (!record)
                return Failure{badFile(file, record.error().describe())};
            const auto date = parseISO8601(record->date);
            if (!date)
                return Failure{badFile(file, "\"date\": invalid value ('" + record->date +
                                                 "' is not an ISO 8601 date with an offset, such as "
                                                 "2026-03-29T00:30:00+01:00)")};
            const IntentParameterValues values = emojiValues(home, record->favoriteEmoji);
            auto entry = entryJson(*date, home, values, "'" + record->date + "'");
            if (!entry)
                return Failure{badFile(file, "\"date\": invalid value (" + entry.error().message + ")")};
            const std::string name = file.stem().string();
            SnapshotCase c{commandName(widget),
                           widget.typeName,
                           name,
                           std::move(slug),
                           {{"entry", std::move(entry).value()}},
                           {Presentation::Kind::homeWidget},
                           {}};
            // The entry is the one the widget shows at its date: the provider reads the clock.
            c.present = [home, values, date = *date] {
                const CurrentScope scope(date);
                return std::vector<Presentation>{homeWidgetPresentation(home.snapshot(values).view)};
            };
            cases.push_back(std::move(c));
            return {};
        });
}

} // namespace

Result<std::vector<SnapshotCase>, HostError> builtInCases(const std::vector<AnyWidget>& widgets) {
    std::vector<SnapshotCase> cases;
    for (const AnyWidget& widget : widgets) {
        const std::string name = commandName(widget);
        std::map<std::string, int> used;
        WidgetConfiguration configuration = widget.body();
        if (const auto* activity = std::get_if<AnyActivityConfiguration>(&configuration)) {
            for (const ActivityPreview& sample : widget.previews) {
                auto attributes = activity->decodeAttributes(sample.attributesJson);
                if (!attributes)
                    return Failure{HostError{exitSoftware, name + " sample '" + sample.name +
                                                               "': the attributes do not decode: " +
                                                               attributes.error().describe()}};
                auto state = activity->decodeState(sample.stateJson);
                if (!state)
                    return Failure{HostError{
                        exitSoftware, name + " sample '" + sample.name +
                                          "': the state does not decode: " + state.error().describe()}};
                cases.push_back(
                    activityCase(widget, *activity, sample.name, uniqueSlug(sample.name, used),
                                 {{"attributes", sample.attributesJson}, {"state", sample.stateJson}},
                                 std::move(attributes).value(), std::move(state).value()));
            }
        } else if (const auto* home = std::get_if<AnyAppIntentConfiguration>(&configuration)) {
            // The placeholder and one timeline, as a freshly placed widget shows them.
            const IntentParameterValues values;
            // An entry whose date cannot be written stops the run rather than be left out.
            auto entry = [&](Date date, const std::string& entryName) {
                std::string what = "--now: " + name;
                what.append(" ").append(entryName);
                return entryJson(date, *home, values, what);
            };
            auto placeholder = entry(home->placeholder().date, "placeholder");
            if (!placeholder)
                return Failure{placeholder.error()};
            cases.push_back({name,
                             widget.typeName,
                             "placeholder",
                             uniqueSlug("placeholder", used),
                             {{"entry", std::move(placeholder).value()}},
                             {Presentation::Kind::homeWidget},
                             [home = *home] {
                                 return std::vector<Presentation>{
                                     homeWidgetPresentation(home.placeholder().view)};
                             }});
            const AnyTimeline timeline = home->timeline(values);
            for (size_t i = 0; i < timeline.entries.size(); ++i) {
                const std::string entryName = "timeline entry " + std::to_string(i + 1);
                auto json = entry(timeline.entries[i].date, entryName);
                if (!json)
                    return Failure{json.error()};
                cases.push_back({name,
                                 widget.typeName,
                                 entryName,
                                 uniqueSlug(entryName, used),
                                 {{"entry", std::move(json).value()}},
                                 {Presentation::Kind::homeWidget},
                                 [home = *home, values, i] {
                                     const AnyTimeline t = home.timeline(values);
                                     return std::vector<Presentation>{
                                         homeWidgetPresentation(t.entries.at(i).view)};
                                 }});
            }
        }
    }
    return cases;
}

Result<std::vector<SnapshotCase>, HostError> loadCases(const std::vector<AnyWidget>& widgets,
                                                       const std::string& folder) {
    const fs::path root(folder);
    std::error_code ec;
    if (!fs::is_directory(root, ec))
        return Failure{
            HostError{exitNoInput, "cannot read cases folder '" + folder +
                                       "': " + (fs::exists(root, ec) ? "not a folder" : "no such folder")}};
    // A folder that names no widget is a mistake worth hearing about, not a case to skip.
    std::vector<std::string> known;
    known.reserve(widgets.size());
    for (const AnyWidget& widget : widgets)
        known.push_back(commandName(widget));
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_directory())
            continue;
        const std::string name = it->path().filename().string();
        if (std::find(known.begin(), known.end(), name) == known.end()) {
            std::string message = "no widget is called '";
            message.append(name).append("' (expected ");
            for (size_t i = 0; i < known.size(); ++i)
                message.append(i == 0 ? "" : ", ").append(known[i]);
            message += ")";
            return Failure{badFile(it->path(), message)};
        }
    }
    if (ec)
        return Failure{HostError{exitNoInput, "cannot read cases folder '" + folder + "': " + ec.message()}};

    std::vector<SnapshotCase> cases;
    for (const AnyWidget& widget : widgets) {
        const fs::path sub = root / commandName(widget);
        if (!fs::is_directory(sub, ec))
            continue;
        WidgetConfiguration configuration = widget.body();
        Status<HostError> loaded;
        if (const auto* activity = std::get_if<AnyActivityConfiguration>(&configuration))
            loaded = loadActivityCases(widget, *activity, sub, cases);
        else if (const auto* home = std::get_if<AnyAppIntentConfiguration>(&configuration))
            loaded = loadHomeCases(widget, *home, sub, cases);
        if (!loaded)
            return Failure{loaded.error()};
    }
    return cases;
}

} // namespace host
