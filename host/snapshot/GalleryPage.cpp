#include "host/snapshot/GalleryPage.hpp"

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
@media (max-width: 480px) { body { margin: 8px; } article { padding: 8px; } .pictures { gap: 12px; } }
)";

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

} // namespace

std::string galleryPage(const std::vector<GallerySection>& sections, int scale) {
    std::string html =
        pageHead("Mavelo widgets: preview", galleryStyle) + "<body>\n<h1>Mavelo widgets</h1>\n";
    html += "<p>Every presentation of every widget for each state: PNG at " + std::to_string(scale) +
            "&times; (shown at 1 point per pixel) and SVG.</p>\n";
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
                    "</h3>\n<div class=\"records\" dir=\"ltr\">\n";
            for (const CaseRecord& r : s.records)
                html +=
                    "<div><h4>" + escapeHtml(r.label) + "</h4><pre>" + escapeHtml(r.json) + "</pre></div>\n";
            html += "</div>\n<div class=\"pictures\">\n";
            for (const GalleryPicture& p : entry.pictures)
                html += figure(p, s.name);
            html += compactIsland(entry, section.rightToLeft);
            html += "</div>\n</article>\n";
        }
        if (!currentWidget.empty())
            html += "</section>\n";
        html += "</div>\n";
    }
    html += "</body>\n</html>\n";
    return html;
}

} // namespace host
