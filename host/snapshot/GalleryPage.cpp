#include "host/snapshot/GalleryPage.hpp"

#include <algorithm>
#include <cmath>

#include "host/io/Html.hpp"
#include "platform/ui/Dump.hpp"

namespace host {

namespace {

std::string formatPoints(double points) {
    return std::to_string(static_cast<long>(std::ceil(points)));
}

constexpr const char* galleryStyle = R"(.records { display: flex; flex-wrap: wrap; gap: 12px; }
.records > div { min-width: 0; max-width: 100%; }
.records pre { margin: 4px 0; padding: 8px; background: #f2f2f7; border-radius: 6px; white-space: pre-wrap; word-break: break-all; max-width: 560px; }
.records h4 { margin: 0; font-size: 12px; color: #6c6c70; }
.pictures { display: flex; flex-wrap: wrap; align-items: flex-start; gap: 20px; margin-top: 12px; }
figure { margin: 0; max-width: 100%; }
figure img { display: block; margin-bottom: 4px; max-width: 100%; height: auto; }
.canvas { position: relative; max-width: 100%; }
.limit { position: absolute; box-sizing: border-box; border: 2px dashed #ff3b30; pointer-events: none; }
.badge { position: absolute; top: -8px; right: -8px; background: #ff3b30; color: #fff; border-radius: 10px; padding: 0 7px; font-size: 12px; font-weight: 600; }
figure.lost figcaption ul { margin: 2px 0 0; padding-left: 16px; color: #c4281c; max-width: 380px; }
.summary { background: #fff4f3; border-radius: 12px; padding: 8px 16px; }
.summary li { font-family: ui-monospace, monospace; font-size: 12px; overflow-wrap: anywhere; }
.island { position: relative; }
.island img { position: absolute; top: 0; left: 0; width: 100%; height: 100%; margin: 0; }
.island img.lead { clip-path: inset(0 50% 0 0); }
.island img.trail { clip-path: inset(0 0 0 50%); }
.island.rtl img.lead { clip-path: inset(0 0 0 50%); }
.island.rtl img.trail { clip-path: inset(0 50% 0 0); }
input.grouping { position: absolute; opacity: 0; pointer-events: none; }
.switch label { display: inline-block; padding: 4px 12px; border-radius: 8px; background: #e5e5ea; cursor: pointer; }
#group-by-point:checked ~ .switch label[for="group-by-point"], #group-by-state:checked ~ .switch label[for="group-by-state"] { background: #007aff; color: #fff; }
#group-by-point:focus-visible ~ .switch label[for="group-by-point"], #group-by-state:focus-visible ~ .switch label[for="group-by-state"] { outline: 2px solid #007aff; outline-offset: 2px; }
.by-state, #group-by-state:checked ~ .by-point { display: none; }
#group-by-state:checked ~ .by-state { display: block; }
.grid-wrap { overflow-x: auto; margin-top: 12px; }
.grid { border-collapse: collapse; }
.grid th, .grid td { vertical-align: top; text-align: start; padding: 6px 10px 6px 0; }
.grid thead th, .grid tbody th { font-size: 12px; font-weight: 600; color: #6c6c70; white-space: nowrap; }
@media (max-width: 480px) { body { margin: 8px; } article { padding: 8px; } .pictures { gap: 12px; } }
)";

// The prefix of every anchor of the grouping by state, apart from those by point.
constexpr const char* stateIdPrefix = "state-";

std::string anchorOf(const GallerySection& section, const SnapshotCase& state) {
    return section.idPrefix + state.widget + "-" + state.slug;
}

std::string figure(const GalleryPicture& p, const std::string& stateName) {
    const std::string alt = escapeName(stateName + ", " + p.caption);
    const bool lost = !p.findings.empty();
    std::string html = std::string(lost ? "<figure class=\"lost\">" : "<figure>") +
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
    html += "</div><figcaption>" + escapeHtml(p.caption) + " &middot; <a href=\"" + escapeHtml(p.png) +
            "\">PNG</a> &middot; <a href=\"" + escapeHtml(p.svg) + "\">SVG</a>";
    if (!p.accessibility.empty())
        html += " &middot; <a href=\"" + escapeHtml(p.accessibility) + "\">Accessibility</a>";
    if (lost) {
        html += "<ul>";
        for (const std::string& f : p.findings)
            html += "<li>" + escapeHtml(f) + "</li>";
        html += "</ul>";
    }
    return html + "</figcaption></figure>\n";
}

// The compact island as the system shows it: the leading and the trailing
// presentation around the camera in one capsule, each picture cut to its own half.
std::string compactIsland(const GalleryEntry& entry, bool rightToLeft) {
    const GalleryPicture *leading = nullptr, *trailing = nullptr;
    for (const GalleryPicture& p : entry.pictures) {
        if (p.caption == "compact-leading")
            leading = &p;
        if (p.caption == "compact-trailing")
            trailing = &p;
    }
    if (!leading || !trailing)
        return {};
    const std::string w = formatPoints(leading->width), h = formatPoints(leading->height);
    return "<figure><div class=\"island" + std::string(rightToLeft ? " rtl" : "") + "\" style=\"width: " + w +
           "px; height: " + h + "px\" role=\"img\" aria-label=\"" +
           escapeHtml(entry.state->name + ", compact") + "\"><img class=\"lead\" src=\"" +
           escapeHtml(leading->png) + "\" alt=\"\"><img class=\"trail\" src=\"" + escapeHtml(trailing->png) +
           "\" alt=\"\"></div><figcaption>compact, as the system shows it</figcaption></figure>\n";
}

// A state's records, shown once whatever the point.
std::string records(const SnapshotCase& s) {
    std::string html = "<div class=\"records\" dir=\"ltr\">\n";
    for (const CaseRecord& r : s.records)
        html += "<div><h4>" + escapeHtml(r.label) + "</h4><pre>" + escapeHtml(r.json) + "</pre></div>\n";
    return html + "</div>\n";
}

// The pictures grouped by matrix point: a section per point, each state's pictures in it.
std::string byPoint(const std::vector<GallerySection>& sections) {
    std::string html = "<div class=\"by-point\">\n";
    for (const GallerySection& section : sections) {
        html += "<div class=\"point\" lang=\"" + escapeHtml(section.lang) + "\" dir=\"" +
                (section.rightToLeft ? "rtl" : "ltr") + "\">\n";
        if (!section.title.empty())
            html +=
                "<h2 id=\"" + escapeHtml(section.idPrefix) + "\">" + escapeHtml(section.title) + "</h2>\n";
        html += "<nav>";
        std::string currentWidget;
        for (const GalleryEntry& entry : section.entries)
            if (entry.state->widget != currentWidget) {
                currentWidget = entry.state->widget;
                html += "<a href=\"#" + escapeHtml(section.idPrefix + currentWidget) + "\">" +
                        escapeHtml(entry.state->widgetType) + "</a> ";
            }
        html += "</nav>\n";
        currentWidget.clear();
        for (const GalleryEntry& entry : section.entries) {
            const SnapshotCase& s = *entry.state;
            if (s.widget != currentWidget) {
                if (!currentWidget.empty())
                    html += "</section>\n";
                currentWidget = s.widget;
                html += "<section id=\"" + escapeHtml(section.idPrefix + s.widget) + "\">\n<h2>" +
                        escapeHtml(s.widgetType) + " <code>" + escapeHtml(s.widget) + "</code></h2>\n";
            }
            html += "<article id=\"" + escapeHtml(anchorOf(section, s)) + "\">\n<h3>" + escapeName(s.name) +
                    "</h3>\n" + records(s) + "<div class=\"pictures\">\n";
            for (const GalleryPicture& p : entry.pictures)
                html += figure(p, s.name);
            html += compactIsland(entry, section.rightToLeft);
            html += "</div>\n</article>\n";
        }
        if (!currentWidget.empty())
            html += "</section>\n";
        html += "</div>\n";
    }
    return html + "</div>\n";
}

// The same pictures grouped by state: each state a grid with a row per matrix point
// and a column per presentation.
std::string byState(const std::vector<GallerySection>& sections) {
    std::vector<const SnapshotCase*> states; // in the order the sections show them
    for (const GallerySection& section : sections)
        for (const GalleryEntry& entry : section.entries)
            if (std::find(states.begin(), states.end(), entry.state) == states.end())
                states.push_back(entry.state);
    std::string html = "<div class=\"by-state\">\n";
    std::string currentWidget;
    for (const SnapshotCase* state : states) {
        const SnapshotCase& s = *state;
        if (s.widget != currentWidget) {
            if (!currentWidget.empty())
                html += "</section>\n";
            currentWidget = s.widget;
            html += "<section id=\"" + escapeHtml(stateIdPrefix + s.widget) + "\">\n<h2>" +
                    escapeHtml(s.widgetType) + " <code>" + escapeHtml(s.widget) + "</code></h2>\n";
        }
        html += "<article id=\"" + escapeHtml(stateIdPrefix + s.widget + "-" + s.slug) + "\">\n<h3>" +
                escapeName(s.name) + "</h3>\n" + records(s);
        html += "<div class=\"grid-wrap\"><table class=\"grid\">\n<thead><tr><th scope=\"col\">matrix "
                "point</th>";
        for (PresentationKind kind : s.kinds)
            html += "<th scope=\"col\">" + escapeHtml(presentationKindName(kind)) + "</th>";
        html += "</tr></thead>\n<tbody>\n";
        for (const GallerySection& section : sections) {
            const auto entry = std::find_if(section.entries.begin(), section.entries.end(),
                                            [&](const GalleryEntry& e) { return e.state == state; });
            if (entry == section.entries.end())
                continue;
            // The grid reads left to right; each picture's caption in its point's language.
            const std::string cell = "<td lang=\"" + escapeHtml(section.lang) + "\" dir=\"" +
                                     (section.rightToLeft ? "rtl" : "ltr") + "\">";
            html += "<tr><th scope=\"row\">" + escapeHtml(section.title.empty() ? "default" : section.title) +
                    "</th>";
            for (PresentationKind kind : s.kinds) {
                const std::string_view name = presentationKindName(kind);
                const auto picture = std::find_if(entry->pictures.begin(), entry->pictures.end(),
                                                  [&](const GalleryPicture& p) { return p.caption == name; });
                html += cell + (picture == entry->pictures.end() ? std::string() : figure(*picture, s.name)) +
                        "</td>";
            }
            html += "</tr>\n";
        }
        html += "</tbody>\n</table></div>\n</article>\n";
    }
    if (!currentWidget.empty())
        html += "</section>\n";
    return html + "</div>\n";
}

} // namespace

std::string galleryPage(const std::vector<GallerySection>& sections, int scale) {
    std::string html =
        pageHead("Mavelo widgets: preview", galleryStyle) + "<body>\n<h1>Mavelo widgets</h1>\n";
    html += "<p>Every presentation of every widget for each state: PNG at " + std::to_string(scale) +
            "&times; (shown at 1 point per pixel) and SVG.</p>\n";
    // The switch between the groupings: two radio buttons the page's style reads, no script.
    html += "<input type=\"radio\" class=\"grouping\" name=\"grouping\" id=\"group-by-point\" checked>\n"
            "<input type=\"radio\" class=\"grouping\" name=\"grouping\" id=\"group-by-state\">\n"
            "<p class=\"switch\">Group by <label for=\"group-by-point\">matrix point</label> <label "
            "for=\"group-by-state\">state</label></p>\n";
    // Everything lost in any picture, up front: nothing goes missing without a word.
    std::string summary;
    size_t findingCount = 0;
    for (const GallerySection& section : sections)
        for (const GalleryEntry& entry : section.entries)
            for (const GalleryPicture& p : entry.pictures)
                for (const std::string& f : p.findings) {
                    ++findingCount;
                    summary += "<li><a href=\"#" + escapeHtml(anchorOf(section, *entry.state)) + "\">" +
                               escapeHtml(f) + "</a></li>\n";
                }
    if (findingCount == 0)
        html += "<p class=\"summary\">Nothing is cut off, truncated or missing a font in any picture.</p>\n";
    else
        html += "<div class=\"summary\"><h2>" + std::to_string(findingCount) +
                (findingCount == 1 ? " finding" : " findings") + "</h2>\n<ul>\n" + summary + "</ul></div>\n";

    html += byPoint(sections) + byState(sections);
    html += "</body>\n</html>\n";
    return html;
}

} // namespace host
