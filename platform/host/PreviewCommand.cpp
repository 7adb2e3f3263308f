// preview [--out DIR] [--scale N]: the gallery. Every presentation of every widget for
// the built-in sample states, as PNG and SVG, and an index.html that shows each
// state's records beside the pictures of all its presentations.
#include <CLI/CLI.hpp>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <malloc.h>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/foundation/Date.hpp"
#include "platform/foundation/TimeZone.hpp"
#include "platform/host/Commands.hpp"
#include "platform/host/Files.hpp"
#include "platform/host/Html.hpp"
#include "platform/host/Output.hpp"
#include "platform/layout/Findings.hpp"
#include "platform/ui/Dump.hpp"
#include "platform/widgets/Presentation.hpp"

namespace platform::host {

namespace {

namespace fs = std::filesystem;

struct Record {
    std::string label; // "attributes", "state", "entry"
    std::string json;
};

// One sample state of one widget with the presentations it is shown in.
struct GalleryState {
    std::string widget;     // the command-line name, also the folder
    std::string widgetType; // as the bundle lists it
    std::string name;
    std::string slug; // unique within the widget's folder
    std::vector<Record> records;
    std::vector<Presentation> presentations;
};

struct Picture {
    std::string caption;
    std::string png, svg; // relative to the gallery's folder
    double width = 0, height = 0;
    layout::Rect shown; // what the system shows of the content, in points
    std::vector<layout::Finding> findings;
    std::string where; // names the picture in a finding
};

// A file-name-safe form of a sample's name: "complete at 40 %" -> "complete-at-40".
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

std::string uniqueSlug(std::string_view name, std::map<std::string, int>& used) {
    std::string slug = slugOf(name);
    const int n = ++used[slug];
    return n == 1 ? slug : slug + "-" + std::to_string(n);
}

Result<std::vector<GalleryState>, HostError> collectStates(const std::vector<AnyWidget>& widgets,
                                                           const RenderEnvironment& environment) {
    std::vector<GalleryState> states;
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
                GalleryState s{name,
                               widget.typeName,
                               sample.name,
                               uniqueSlug(sample.name, used),
                               {{"attributes", sample.attributesJson}, {"state", sample.stateJson}},
                               {}};
                for (ActivityPresentation which : allActivityPresentations)
                    s.presentations.push_back(activityPresentation(*activity, *attributes, *state, which));
                states.push_back(std::move(s));
            }
        } else if (const auto* home = std::get_if<AnyAppIntentConfiguration>(&configuration)) {
            // The placeholder and one timeline, as a freshly placed widget shows them.
            const IntentParameterValues values;
            std::string emojiField;
            for (const IntentParameterInfo& p : home->parameters)
                emojiField += ", " + platform::quoted(p.name) + ": " + platform::quoted(p.defaultValue);
            auto entryRecord = [&](const AnyTimelineEntry& entry) {
                return Record{"entry", "{\"date\": " +
                                           platform::quoted(formatISO8601(entry.date, environment.timeZone)) +
                                           emojiField + "}"};
            };
            const AnyTimelineEntry placeholder = home->placeholder();
            states.push_back({name,
                              widget.typeName,
                              "placeholder",
                              uniqueSlug("placeholder", used),
                              {entryRecord(placeholder)},
                              {homeWidgetPresentation(placeholder.view)}});
            const AnyTimeline timeline = home->timeline(values);
            for (size_t i = 0; i < timeline.entries.size(); ++i) {
                const std::string entryName = "timeline entry " + std::to_string(i + 1);
                states.push_back({name,
                                  widget.typeName,
                                  entryName,
                                  uniqueSlug(entryName, used),
                                  {entryRecord(timeline.entries[i])},
                                  {homeWidgetPresentation(timeline.entries[i].view)}});
            }
        }
    }
    return states;
}

Status<HostError> makeDirectory(const fs::path& dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec)
        return Failure{HostError{exitCantCreate, "cannot create '" + dir.string() + "': " + ec.message()}};
    return {};
}

std::string formatPoints(double points) {
    return std::to_string(static_cast<long>(std::ceil(points)));
}

std::string indexHtml(const std::vector<GalleryState>& states,
                      const std::vector<std::vector<Picture>>& pictures, int scale) {
    std::string html = R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Mavelo widgets: preview</title>
<style>
body { font: 14px/1.4 system-ui, sans-serif; margin: 24px; background: #f2f2f7; color: #1c1c1e; }
h2 { margin-top: 40px; border-bottom: 1px solid #c7c7cc; }
article { background: #fff; border-radius: 12px; padding: 12px 16px; margin: 16px 0; }
.records { display: flex; flex-wrap: wrap; gap: 12px; }
.records pre { margin: 4px 0; padding: 8px; background: #f2f2f7; border-radius: 6px; white-space: pre-wrap; word-break: break-all; max-width: 560px; }
.records h4, figcaption { margin: 0; font-size: 12px; color: #6c6c70; }
.pictures { display: flex; flex-wrap: wrap; align-items: flex-start; gap: 20px; margin-top: 12px; }
figure { margin: 0; }
figure img { display: block; margin-bottom: 4px; }
.canvas { position: relative; }
.limit { position: absolute; box-sizing: border-box; border: 2px dashed #ff3b30; pointer-events: none; }
.badge { position: absolute; top: -8px; right: -8px; background: #ff3b30; color: #fff; border-radius: 10px; padding: 0 7px; font-size: 12px; font-weight: 600; }
figure.lost figcaption ul { margin: 2px 0 0; padding-left: 16px; color: #c4281c; max-width: 380px; }
.summary { background: #fff4f3; border-radius: 12px; padding: 8px 16px; }
.summary li { font-family: ui-monospace, monospace; font-size: 12px; }
</style>
</head>
<body>
<h1>Mavelo widgets</h1>
)";
    html += "<p>Every presentation of every widget for the built-in sample states: PNG at " +
            std::to_string(scale) + "&times; (shown at 1 point per pixel) and SVG.</p>\n<nav>";
    std::string currentWidget;
    for (const GalleryState& s : states)
        if (s.widget != currentWidget) {
            currentWidget = s.widget;
            html += "<a href=\"#" + escapeHtml(s.widget) + "\">" + escapeHtml(s.widgetType) + "</a> ";
        }
    html += "</nav>\n";
    // Everything lost in any picture, up front: nothing goes missing without a word.
    std::string summary;
    size_t findingCount = 0;
    for (size_t i = 0; i < states.size(); ++i)
        for (const Picture& p : pictures[i])
            for (const layout::Finding& f : p.findings) {
                ++findingCount;
                summary += "<li><a href=\"#" + escapeHtml(states[i].widget + "-" + states[i].slug) + "\">" +
                           escapeHtml(layout::formatFinding(f, p.where)) + "</a></li>\n";
            }
    if (findingCount == 0)
        html += "<p class=\"summary\">Nothing is cut off, truncated or missing a font in any picture.</p>\n";
    else
        html += "<div class=\"summary\"><h2>" + std::to_string(findingCount) +
                (findingCount == 1 ? " finding" : " findings") + "</h2>\n<ul>\n" + summary + "</ul></div>\n";
    currentWidget.clear();
    for (size_t i = 0; i < states.size(); ++i) {
        const GalleryState& s = states[i];
        if (s.widget != currentWidget) {
            if (!currentWidget.empty())
                html += "</section>\n";
            currentWidget = s.widget;
            html += "<section id=\"" + escapeHtml(s.widget) + "\">\n<h2>" + escapeHtml(s.widgetType) +
                    " <code>" + escapeHtml(s.widget) + "</code></h2>\n";
        }
        html += "<article id=\"" + escapeHtml(s.widget + "-" + s.slug) + "\">\n<h3>" + escapeHtml(s.name) +
                "</h3>\n<div class=\"records\">\n";
        for (const Record& r : s.records)
            html += "<div><h4>" + escapeHtml(r.label) + "</h4><pre>" + escapeHtml(r.json) + "</pre></div>\n";
        html += "</div>\n<div class=\"pictures\">\n";
        for (const Picture& p : pictures[i]) {
            const std::string alt = escapeHtml(s.name + ", " + p.caption);
            const bool lost = !p.findings.empty();
            html += std::string(lost ? "<figure class=\"lost\">" : "<figure>") +
                    "<div class=\"canvas\"><img src=\"" + escapeHtml(p.png) + "\" width=\"" +
                    formatPoints(p.width) + "\" height=\"" + formatPoints(p.height) + "\" alt=\"" + alt +
                    "\">";
            if (lost) {
                // The part the system shows, outlined, and how many findings the picture has.
                html += "<div class=\"limit\" style=\"left: " + formatNumber(p.shown.x) +
                        "px; top: " + formatNumber(p.shown.y) + "px; width: " + formatNumber(p.shown.width) +
                        "px; height: " + formatNumber(p.shown.height) + "px\"></div><span class=\"badge\">" +
                        std::to_string(p.findings.size()) + "</span>";
            }
            html += "</div><figcaption>" + escapeHtml(p.caption) + " &middot; <a href=\"" +
                    escapeHtml(p.png) + "\">PNG</a> &middot; <a href=\"" + escapeHtml(p.svg) + "\">SVG</a>";
            if (lost) {
                html += "<ul>";
                for (const layout::Finding& f : p.findings)
                    html += "<li>" + escapeHtml(layout::formatFinding(f, p.where)) + "</li>";
                html += "</ul>";
            }
            html += "</figcaption></figure>\n";
        }
        html += "</div>\n</article>\n";
    }
    if (!currentWidget.empty())
        html += "</section>\n";
    html += "</body>\n</html>\n";
    return html;
}

struct Progress {
    HostIO& io;
    size_t total;
    size_t done = 0;
    void step(const std::string& what) {
        ++done;
        if (io.errIsTerminal)
            io.err << "\rrendering " << done << "/" << total << ": " << what << "\033[K" << std::flush;
    }
    void finish() {
        if (io.errIsTerminal)
            io.err << "\r\033[K" << std::flush;
    }
};

struct PreviewArguments {
    std::string outDir = "preview";
    int scale = 3;
    bool strict = false;
};

int runPreview(CommandContext& context, const PreviewArguments& args) {
    const std::string& outDir = args.outDir;
    const int scale = args.scale;
    size_t findingCount = 0;
    const TupleWidget bundle = context.body();
    auto states = collectStates(bundle.widgets(), context.environment);
    if (!states)
        return report(context.io, states.error());

    const fs::path root(outDir.empty() ? "preview" : outDir);
    size_t total = 0;
    for (const GalleryState& s : *states)
        total += s.presentations.size();
    Progress progress{context.io, total};

    std::vector<std::vector<Picture>> pictures(states->size());
    for (size_t i = 0; i < states->size(); ++i) {
        const GalleryState& s = (*states)[i];
        if (auto made = makeDirectory(root / s.widget); !made) {
            progress.finish();
            return report(context.io, made.error());
        }
        for (const Presentation& presentation : s.presentations) {
            const std::string kind(presentationKindName(presentation.kind));
            progress.step(s.widget + " / " + s.name + " / " + kind);
            auto laidOut = layoutPresentation(presentation, context.environment);
            if (!laidOut) {
                progress.finish();
                return report(context.io, laidOut.error());
            }
            Picture picture{kind,
                            s.widget + "/" + s.slug + "-" + kind + ".png",
                            s.widget + "/" + s.slug + "-" + kind + ".svg",
                            laidOut->size.width,
                            laidOut->size.height,
                            laidOut->shown,
                            layout::findLosses(*laidOut),
                            s.widget + " " + s.slug + " " + kind};
            if (!picture.findings.empty()) {
                progress.finish();
                for (const layout::Finding& f : picture.findings)
                    context.io.err << "warning: " << layout::formatFinding(f, picture.where) << "\n";
                findingCount += picture.findings.size();
            }
            for (const auto& [format, file] :
                 {std::pair{"png", picture.png}, std::pair{"svg", picture.svg}}) {
                auto drawn = drawPresentation(*laidOut, format, scale);
                if (!drawn) {
                    progress.finish();
                    return report(context.io, drawn.error());
                }
                if (auto written = writeFileAtomically((root / file).string(), *drawn); !written) {
                    progress.finish();
                    return report(context.io, written.error());
                }
            }
            pictures[i].push_back(std::move(picture));
            // Give the freed pixels back at once: the whole run stays within the memory
            // a widget extension gets on the phone.
            malloc_trim(0);
        }
    }
    progress.finish();

    const fs::path index = root / "index.html";
    if (auto written = writeFileAtomically(index.string(), indexHtml(*states, pictures, scale)); !written)
        return report(context.io, written.error());
    context.io.out << index.string() << "\n";
    return args.strict && findingCount > 0 ? exitFindings : exitOk;
}

} // namespace

Command addPreviewCommand(CLI::App& app, CommandContext& context) {
    CLI::App* sub = app.add_subcommand(
        "preview",
        "Render every presentation of every widget for the built-in samples as PNG and SVG, with an "
        "index.html gallery; prints the path of index.html");
    auto args = std::make_shared<PreviewArguments>();
    sub->add_option("--out", args->outDir, "folder to write the gallery to (default: ./preview)");
    sub->add_option("--scale", args->scale, "pixels per point for the PNG files: 1, 2 or 3 (default 3)")
        ->check(CLI::IsMember({1, 2, 3}));
    sub->add_flag("--strict", args->strict,
                  "exit 1 when anything is lost in a picture: content cut off, a text truncated, a character "
                  "no font has");
    return {sub, [&context, args] { return runPreview(context, *args); }};
}

} // namespace platform::host
