#include "host/snapshot/VerifyReport.hpp"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <unistd.h>

#include "host/io/Html.hpp"

namespace host {

std::string Verdict::kind() const {
    if (orphaned)
        return "orphaned";
    switch (outcome) {
    case differs:
        return "differs";
    case missing:
        return "missing";
    case unreadable:
        return "unreadable";
    case matched:
        break;
    }
    return {};
}

std::string Verdict::message() const {
    if (orphaned)
        return "orphaned: no case renders this snapshot";
    if (outcome == missing)
        return "missing: there is no reference picture";
    if (outcome == unreadable)
        return "unreadable: " + reason;
    if (outcome == differs && sameSize && differingPixels == 0 && !accessibilityChange.empty())
        return "differs: what a screen reader says: " + accessibilityChange;
    if (outcome == differs)
        return (!sameSize ? "differs: the picture's size changed"
                          : "differs: " + std::to_string(differingPixels) + " pixels, by up to " +
                                std::to_string(largestDifference) + "/255") +
               (accessibilityChange.empty() ? "" : "; what a screen reader says: " + accessibilityChange);
    return "matches";
}

RunFacts runFactsNow() {
    RunFacts facts;
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
    char stamp[32] = "1970-01-01T00:00:00";
    if (::gmtime_r(&now, &utc))
        std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &utc);
    facts.timestamp = stamp;
    char host[256] = {};
    facts.hostname = ::gethostname(host, sizeof host - 1) == 0 && host[0] ? host : "localhost";
    return facts;
}

namespace {

std::string seconds(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", value < 0 ? 0.0 : value);
    return text;
}

size_t failureCount(const std::vector<Verdict>& verdicts) {
    size_t failures = 0;
    for (const Verdict& v : verdicts)
        failures += v.failed();
    return failures;
}

} // namespace

std::string junitXml(const std::vector<Verdict>& verdicts, const RunFacts& facts) {
    const std::string tests = std::to_string(verdicts.size());
    const std::string failures = std::to_string(failureCount(verdicts));
    // Ant's schema allows no attribute on <testsuites>, and wants an id and a package on
    // each suite, properties first and the two outputs last; Jenkins' wants errors.
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites>\n<testsuite name=\"snapshots\" "
        "package=\"snapshots\" id=\"0\" tests=\"" +
        tests + "\" failures=\"" + failures + "\" errors=\"0\" skipped=\"0\" time=\"" +
        seconds(facts.seconds) + "\" timestamp=\"" + escapeName(facts.timestamp) + "\" hostname=\"" +
        escapeName(facts.hostname) + "\">\n<properties>\n";
    for (const auto& [name, value] : facts.properties)
        xml += "<property name=\"" + escapeName(name) + "\" value=\"" + escapeName(value) + "\"/>\n";
    xml += "</properties>\n";
    for (const Verdict& v : verdicts) {
        xml += "<testcase classname=\"" + escapeName(v.widget) + "\" name=\"" + escapeName(v.file) +
               "\" time=\"" + seconds(v.seconds) + "\"";
        if (!v.failed()) {
            xml += "/>\n";
            continue;
        }
        xml += "><failure type=\"" + v.kind() + "\" message=\"" + escapeName(v.message()) + "\">";
        for (const ReportPicture& p : v.pictures)
            xml += escapeName(p.caption + ": " + p.path) + "&#10;";
        xml += "</failure></testcase>\n";
    }
    std::string notes;
    for (const std::string& note : facts.notes)
        notes += escapeName(note) + "\n";
    return xml + "<system-out>" + notes +
           "</system-out>\n<system-err></system-err>\n</testsuite>\n</testsuites>\n";
}

namespace {

constexpr const char* reportStyle = R"(
.modes { position: sticky; top: 0; background: #f2f2f7; padding: 8px 0; z-index: 1; }
.modes input { margin-left: 12px; }
table.points { border-collapse: collapse; width: 100%; }
table.points th, table.points td { text-align: left; vertical-align: top; padding: 8px; border-top: 1px solid #e5e5ea; }
.compare { display: flex; flex-wrap: wrap; gap: 16px; align-items: flex-start; }
.compare figure { margin: 0; }
.compare img { display: block; max-width: none; background: repeating-conic-gradient(#ddd 0 25%, #fff 0 50%) 0 0 / 16px 16px; }
#overlay:checked ~ main .compare, #slider:checked ~ main .compare, #blink:checked ~ main .compare { display: grid; }
#overlay:checked ~ main .compare > figure, #slider:checked ~ main .compare > figure, #blink:checked ~ main .compare > figure { grid-area: 1 / 1; }
#overlay:checked ~ main .compare .diff, #slider:checked ~ main .compare .diff, #blink:checked ~ main .compare .diff { display: none; }
#overlay:checked ~ main .compare .actual { opacity: 0.5; }
#slider:checked ~ main .compare .actual { resize: horizontal; overflow: hidden; width: 50%; min-width: 8px; border-right: 2px solid #c4281c; }
#blink:checked ~ main .compare .actual { animation: blink 1s steps(1) infinite; }
#overlay:checked ~ main .compare figcaption, #slider:checked ~ main .compare figcaption, #blink:checked ~ main .compare figcaption { display: none; }
@keyframes blink { 50% { opacity: 0; } }
)";

std::string cssSize(int pixels, int scale) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", double(pixels) / (scale > 0 ? scale : 1));
    return text;
}

std::string figure(const ReportPicture& p, int scale) {
    return "<figure class=\"" + p.caption + "\"><img src=\"" + escapeHtml(urlPath(p.path)) + "\" alt=\"" +
           p.caption + "\" style=\"width: " + cssSize(p.width, scale) +
           "px; height: " + cssSize(p.height, scale) + "px\"><figcaption>" + p.caption +
           "</figcaption></figure>";
}

} // namespace

std::string reportHtml(const std::vector<Verdict>& verdicts, const RunFacts& facts) {
    std::string html = pageHead("Mavelo widgets: snapshots", reportStyle) + "<body>\n<h1>Snapshots</h1>\n";
    const size_t failures = failureCount(verdicts);
    html += "<p>" + std::to_string(verdicts.size()) + " snapshots, " + std::to_string(failures) +
            (failures == 1 ? " failure" : " failures") + ".</p>\n";
    if (!facts.notes.empty()) {
        html += "<ul class=\"notes\">";
        for (const std::string& note : facts.notes)
            html += "<li>" + escapeName(note) + "</li>";
        html += "</ul>\n";
    }
    // Failures by kind, then grouped by case and presentation in the order first met.
    std::map<std::string, size_t> kinds;
    std::vector<std::string> order;
    std::map<std::string, std::vector<const Verdict*>> groups;
    for (const Verdict& v : verdicts) {
        if (!v.failed())
            continue;
        ++kinds[v.kind()];
        auto& group = groups[v.shot];
        if (group.empty())
            order.push_back(v.shot);
        group.push_back(&v);
    }
    if (!kinds.empty()) {
        html += "<p class=\"kinds\">";
        for (const auto& [kind, count] : kinds)
            html += "<span>" + kind + ": " + std::to_string(count) + "</span> ";
        html += "</p>\n";
    }
    html += "<input type=\"radio\" name=\"mode\" id=\"side\" checked><label for=\"side\">side by side</label>"
            "<input type=\"radio\" name=\"mode\" id=\"overlay\"><label for=\"overlay\">overlay</label>"
            "<input type=\"radio\" name=\"mode\" id=\"slider\"><label for=\"slider\">slider</label>"
            "<input type=\"radio\" name=\"mode\" id=\"blink\"><label for=\"blink\">blink</label>\n<main>\n";
    for (const std::string& shot : order) {
        html += "<article class=\"failed\"><h3>" + escapeName(shot) + "</h3>\n<table class=\"points\">\n";
        for (const Verdict* v : groups[shot]) {
            html += "<tr><th>" + escapeName(v->point.empty() ? std::string("—") : v->point) + "</th><td><p>" +
                    escapeName(v->message()) + "</p><div class=\"compare\">";
            for (const ReportPicture& p : v->pictures)
                html += figure(p, facts.scale);
            html += "</div></td></tr>\n";
        }
        html += "</table></article>\n";
    }
    const size_t passed = verdicts.size() - failures;
    html += "<details><summary>" + std::to_string(passed) + " passing</summary><ul>\n";
    for (const Verdict& v : verdicts)
        if (!v.failed())
            html += "<li>" + escapeName(v.file) + "</li>\n";
    return html + "</ul></details>\n</main>\n</body>\n</html>\n";
}

} // namespace host
