// timeline [--emoji TEXT] [--now ISO] [--placeholder | --snapshot]: asks the home-screen widget's
// provider for its entries the way the system does and prints what each entry's view shows.
#include <CLI/CLI.hpp>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host/cli/Commands.hpp"
#include "host/io/Terminal.hpp"
#include "platform/foundation/Date.hpp"
#include "platform/foundation/JsonWriting.hpp"
#include "platform/foundation/TimeZone.hpp"

namespace host {

namespace {

struct TimelineArguments {
    std::string emoji;
    std::string now;
    bool placeholder = false;
    bool snapshot = false;
    std::string format = "text";
};

void collectTexts(const View& view, std::vector<const TextNode*>& texts);

struct TextCollector {
    std::vector<const TextNode*>& texts;
    void operator()(const TextNode& text) const { texts.push_back(&text); }
    void operator()(const StackNode& stack) const {
        for (const View& child : stack.children)
            collectTexts(child, texts);
    }
    void operator()(const TupleNode& tuple) const {
        for (const View& child : tuple.children)
            collectTexts(child, texts);
    }
    void operator()(const ModifiedNode& modified) const { collectTexts(modified.content, texts); }
    void operator()(const std::shared_ptr<const LinkNode>& link) const { collectTexts(link->label, texts); }
    void operator()(const auto&) const {}
};

// Every text of a view tree in the order it is drawn.
void collectTexts(const View& view, std::vector<const TextNode*>& texts) {
    std::visit(TextCollector{texts}, view.node());
}

// A field of a tab-separated line: tabs, line breaks, backslashes and every other control
// character are escaped, so that each entry stays on one line and cannot drive the terminal.
std::string field(std::string_view text) {
    return printable(text);
}

// "<date>\t<time of day>\t<emoji>": the time is what the view's date text shows, the emoji what
// its verbatim texts show (joined by a space should a view ever hold several).
std::string describeEntry(const AnyTimelineEntry& entry, const RenderEnvironment& environment) {
    std::vector<const TextNode*> texts;
    collectTexts(entry.view, texts);
    std::string time, verbatim;
    bool timeFound = false, verbatimFound = false;
    for (const TextNode* text : texts) {
        if (std::holds_alternative<TextNode::DateText>(text->content) && !timeFound) {
            time = displayedText(*text, environment);
            timeFound = true;
        } else if (std::holds_alternative<TextNode::Verbatim>(text->content)) {
            if (verbatimFound)
                verbatim += ' ';
            verbatim += displayedText(*text, environment);
            verbatimFound = true;
        }
    }
    return formatISO8601(entry.date, environment.timeZone) + "\t" + field(time) + "\t" + field(verbatim);
}

// {"date":"…","time":"…","emoji":"…"}: the same three fields as JSON.
std::string entryJson(const AnyTimelineEntry& entry, const RenderEnvironment& environment) {
    std::vector<const TextNode*> texts;
    collectTexts(entry.view, texts);
    std::string time, emoji;
    bool timeFound = false;
    for (const TextNode* text : texts) {
        if (std::holds_alternative<TextNode::DateText>(text->content) && !timeFound) {
            time = displayedText(*text, environment);
            timeFound = true;
        } else if (std::holds_alternative<TextNode::Verbatim>(text->content)) {
            emoji += (emoji.empty() ? "" : " ") + displayedText(*text, environment);
        }
    }
    std::string out = "{\"date\":";
    appendJsonString(out, formatISO8601(entry.date, environment.timeZone));
    out += ",\"time\":";
    appendJsonString(out, time);
    out += ",\"emoji\":";
    appendJsonString(out, emoji);
    return out + "}";
}

const AnyAppIntentConfiguration* homeConfiguration(const std::vector<AnyWidget>& widgets,
                                                   WidgetConfiguration& storage) {
    for (const AnyWidget& widget : widgets) {
        storage = widget.body();
        if (const auto* home = std::get_if<AnyAppIntentConfiguration>(&storage))
            return home;
    }
    return nullptr;
}

} // namespace

Command addTimelineCommand(CLI::App& app, CommandContext& context) {
    CLI::App* sub = app.add_subcommand(
        "timeline",
        "Ask the home-screen widget's provider for a timeline and print one line per entry: the "
        "entry's date in ISO 8601 with its offset, a tab, the time of day as the entry's view shows "
        "it, a tab, the emoji as the view shows it; then the reload policy ('reload: atEnd'). "
        "Tabs, line breaks and backslashes in the emoji are written as \\t, \\n, \\r and \\\\. "
        "--locale and --time-zone may also be given after 'timeline'.");
    auto args = std::make_shared<TimelineArguments>();
    sub->add_option("--emoji", args->emoji,
                    "the placed widget's favourite emoji (default: the intent's default)");
    sub->add_option("--now", args->now,
                    "the clock's reading, ISO 8601 with an offset, e.g. 2026-03-29T00:30:00+01:00");
    auto* placeholder = sub->add_flag("--placeholder", args->placeholder,
                                      "print the placeholder entry instead of a timeline");
    auto* snapshot =
        sub->add_flag("--snapshot", args->snapshot, "print the snapshot entry instead of a timeline");
    placeholder->excludes(snapshot);
    sub->add_option("--format", args->format,
                    "text, or json: one object per line, {\"date\",\"time\",\"emoji\"} for each entry and "
                    "{\"reload\"} last")
        ->check(CLI::IsMember({"text", "json"}));
    return {sub, [&context, args, sub] {
                if (sub->count("--now") > 0) {
                    auto now = parseISO8601(args->now);
                    if (!now)
                        return report(context.io,
                                      {exitUsage, "--now: '" + args->now +
                                                      "' is not an ISO 8601 date with an offset, such as "
                                                      "2026-03-29T00:30:00+01:00"});
                    context.setNow(*now);
                }
                const TupleWidget widgets = context.body();
                WidgetConfiguration storage;
                const AnyAppIntentConfiguration* home = homeConfiguration(widgets.widgets(), storage);
                if (!home)
                    return report(context.io, {exitSoftware, "the bundle has no home-screen widget"});

                IntentParameterValues values;
                if (sub->count("--emoji") > 0 && !home->parameters.empty())
                    values[home->parameters.front().name] = args->emoji;

                const auto describe = args->format == "json" ? entryJson : describeEntry;
                // Every date is checked before anything is printed: an entry past what ISO 8601
                // can write fails the whole command rather than shorten the timeline.
                const std::string clock = sub->count("--now") > 0 ? "--now " + args->now : "now";
                auto unwritable = [&](const AnyTimelineEntry& entry, const std::string& which) {
                    const std::string why = beyondISO8601(entry.date, context.environment.timeZone);
                    if (why.empty())
                        return false;
                    report(context.io, {exitDataError, clock + ": " + which + " " + why});
                    return true;
                };
                if (args->placeholder || args->snapshot) {
                    const AnyTimelineEntry entry =
                        args->placeholder ? home->placeholder() : home->snapshot(values);
                    if (unwritable(entry, args->placeholder ? "the placeholder" : "the snapshot"))
                        return int(exitDataError);
                    context.io.out << describe(entry, context.environment) << "\n";
                } else {
                    const AnyTimeline timeline = home->timeline(values);
                    const size_t count = timeline.entries.size();
                    for (size_t i = 0; i < count; ++i)
                        if (unwritable(timeline.entries[i], "the timeline's entry " + std::to_string(i + 1) +
                                                                " of " + std::to_string(count)))
                            return int(exitDataError);
                    for (const AnyTimelineEntry& entry : timeline.entries)
                        context.io.out << describe(entry, context.environment) << "\n";
                    if (args->format == "json") {
                        std::ostringstream policy;
                        policy << timeline.policy;
                        std::string line = "{\"reload\":";
                        appendJsonString(line, policy.str());
                        context.io.out << line << "}\n";
                    } else {
                        context.io.out << "reload: " << timeline.policy << "\n";
                    }
                }
                return int(exitOk);
            }};
}

} // namespace host
