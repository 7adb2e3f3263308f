// The command line's pictures: render in every format, and the preview gallery
// built into an empty folder with every file it names in place.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <set>
#include <sstream>

#include "extension/LiveActivityBundle.hpp"
#include "host/cli/Host.hpp"
#include "platform/foundation/Locale.hpp"
#include "platform/render/Render.hpp"
#include "tests/support/Files.hpp"
#include "tests/support/Png.hpp"
#include "tests/support/RunHost.hpp"

using namespace platform;
using testing_support::HostOutcome;
using testing_support::runHost;
namespace fs = std::filesystem;

namespace {

using testing_support::readFile;
using testing_support::TemporaryFolder;

using testing_support::restState;

} // namespace

TEST(RenderCommand, WritesEveryFormat) {
    TemporaryFolder folder;
    const std::string attributes = (folder.path / "attributes.json").string();
    std::ofstream(attributes) << R"({"workoutTitle": "Upper Body A", "dayTitle": "Week 2, Day 3"})";

    const HostOutcome layout = runHost({"render", "workout", "compact-trailing", "--attributes", attributes,
                                        "--state", "-", "--format", "layout"},
                                       restState);
    ASSERT_EQ(layout.status, 0) << layout.err;
    EXPECT_EQ(layout.out.rfind("canvas compact-trailing 230.66x36.67\n", 0), 0u) << layout.out;
    EXPECT_NE(layout.out.find("Text(verbatim: \"00:45\")"), std::string::npos);

    for (const char* scale : {"1", "3"}) {
        const std::string png = (folder.path / (std::string("rest-") + scale + ".png")).string();
        const HostOutcome o = runHost({"render", "workout", "minimal", "--attributes", attributes, "--state",
                                       "-", "--format", "png", "--out", png, "--scale", scale},
                                      restState);
        ASSERT_EQ(o.status, 0) << o.err;
        const auto decoded = testing_support::readPngFully(readFile(png));
        EXPECT_EQ(decoded.error, "");
        EXPECT_EQ(decoded.width, std::ceil(36.67 * std::stoi(scale)));
    }
    const HostOutcome svg =
        runHost({"render", "plan-download", "expanded", "--state", "-", "--format", "svg"},
                R"({"progressPercent": 7, "completedCount": 1, "totalCount": 14, "isComplete": false})");
    ASSERT_EQ(svg.status, 0) << svg.err;
    EXPECT_EQ(svg.out.rfind("<?xml", 0), 0u);
}

TEST(RenderCommand, RefusesWhatItCannotDo) {
    const std::string state =
        R"({"progressPercent": 7, "completedCount": 1, "totalCount": 14, "isComplete": false})";
    const HostOutcome noFile =
        runHost({"render", "plan-download", "minimal", "--state", "-", "--format", "png"}, state);
    EXPECT_EQ(noFile.status, 64);
    EXPECT_NE(noFile.err.find("--out"), std::string::npos) << noFile.err;
    const HostOutcome badScale = runHost({"render", "plan-download", "minimal", "--state", "-", "--format",
                                          "png", "--out", "x.png", "--scale", "4"},
                                         state);
    EXPECT_EQ(badScale.status, 64);
    const HostOutcome badFormat =
        runHost({"render", "plan-download", "minimal", "--state", "-", "--format", "jpeg"}, state);
    EXPECT_EQ(badFormat.status, 64);
    EXPECT_NE(badFormat.err.find("'jpeg'"), std::string::npos) << badFormat.err;
}

TEST(Preview, BuildsTheWholeGalleryIntoAnEmptyFolder) {
    TemporaryFolder folder;
    const fs::path out = folder.path / "gallery";
    // What is lost alone: the accessibility audits have tests of their own.
    const HostOutcome o = runHost({"preview", "--out", out.string(), "--scale", "1", "--audit", "none"});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, (out / "index.html").string() + "\n");
    // No progress off a terminal; each workout Lock Screen is cut off by the system, and
    // the run sums its findings up as snapshot record does.
    EXPECT_EQ(o.err, "warning: 4 findings (--verbose prints each):\n"
                     "  kind      presentation         count\n"
                     "  overflow  workout lock-screen  4\n");
    const std::string html = readFile(out / "index.html");
    std::set<std::string> images;
    const std::regex reference(R"re((?:src|href)="([^"]+\.(?:png|svg))")re");
    for (auto it = std::sregex_iterator(html.begin(), html.end(), reference); it != std::sregex_iterator();
         ++it)
        images.insert((*it)[1]);
    // Workout 4 samples and plan download 6, five presentations each; the home widget's
    // placeholder and five timeline entries; each as PNG and SVG.
    EXPECT_EQ(images.size(), ((4 + 6) * 5 + 6) * 2u);
    for (const std::string& image : images) {
        const fs::path file = out / image;
        ASSERT_TRUE(fs::is_regular_file(file)) << image;
        EXPECT_GT(fs::file_size(file), 100u) << image;
        if (file.extension() == ".png") {
            EXPECT_EQ(testing_support::readPngFully(readFile(file)).error, "") << image;
        }
    }
    // Every state shows its records, escaped.
    EXPECT_NE(html.find("&quot;currentExerciseName&quot;: &quot;Rest&quot;"), std::string::npos);
    EXPECT_NE(html.find("&quot;isComplete&quot;: true"), std::string::npos);
    EXPECT_NE(html.find("&quot;favoriteEmoji&quot;: &quot;😃&quot;"), std::string::npos);
    EXPECT_EQ(html.find("\"currentExerciseName\""), std::string::npos);
    // The gallery lists the same findings up front and marks each picture that has one.
    EXPECT_NE(html.find("<h2>4 findings</h2>"), std::string::npos);
    EXPECT_NE(
        html.find("<li><a href=\"#workout-exercise\">overflow: workout lock-screen exercise: content is "
                  "198 pt"),
        std::string::npos);
    size_t marked = 0;
    for (size_t at = 0; (at = html.find("<figure class=\"lost\">", at)) != std::string::npos; ++at)
        ++marked;
    EXPECT_EQ(marked, 2 * 4u); // in each grouping
    EXPECT_NE(html.find("<div class=\"limit\" style=\"left: 0px; top: 0px; width: 371px; height: 160px\">"),
              std::string::npos);
    // Nothing was left half-written.
    for (const auto& entry : fs::recursive_directory_iterator(out))
        EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
}

TEST(Strict, AnyFindingFailsTheRun) {
    TemporaryFolder folder;
    const std::string attributes = (folder.path / "attributes.json").string();
    std::ofstream(attributes) << R"({"workoutTitle": "Upper Body A", "dayTitle": "Week 2, Day 3"})";
    const std::string png = (folder.path / "lock.png").string();
    // What is lost alone: the accessibility audits are findings too, with tests of their own.
    const std::vector<std::string> lock{"render",  "workout", "lock-screen", "--attributes", attributes,
                                        "--state", "-",       "--format",    "png",          "--out",
                                        png,       "--audit", "none"};
    const std::string cutOff =
        "warning: overflow: workout lock-screen: content is 178 pt tall, the system shows 160 pt; "
        "cut off: Link \"Skip rest\" (programs://workout)\n";
    // A warning, and the picture all the same.
    const HostOutcome lenient = runHost(lock, restState);
    EXPECT_EQ(lenient.status, 0);
    EXPECT_EQ(lenient.err, cutOff);
    EXPECT_TRUE(fs::is_regular_file(png));
    std::vector<std::string> strict = lock;
    strict.push_back("--strict");
    const HostOutcome failed = runHost(strict, restState);
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.err, cutOff);
    // Printed as a tree, a layout or an SVG, the same loss is reported the same way, once:
    // on standard error, never inside what is printed.
    for (const char* format : {"tree", "layout", "svg"}) {
        const std::vector<std::string> printed{"render",   "workout",  "lock-screen", "--attributes",
                                               attributes, "--state",  "-",           "--format",
                                               format,     "--strict", "--audit",     "none"};
        const HostOutcome o = runHost(printed, restState);
        EXPECT_EQ(o.status, 1) << format;
        EXPECT_EQ(o.err, cutOff) << format;
        EXPECT_FALSE(o.out.empty()) << format;
        EXPECT_EQ(o.out.find("warning"), std::string::npos) << format;
    }
    // The plan download loses nothing: strict or not, it passes.
    const HostOutcome plan =
        runHost({"render", "plan-download", "lock-screen", "--state", "-", "--format", "layout", "--strict",
                 "--audit", "none"},
                R"({"progressPercent": 7, "completedCount": 1, "totalCount": 14, "isComplete": false})");
    EXPECT_EQ(plan.status, 0) << plan.err;
    EXPECT_EQ(plan.err, "");
    // A character no font has, in a text that fits.
    const HostOutcome glyph =
        runHost({"render", "workout", "expanded", "--attributes", attributes, "--state", "-", "--format",
                 "layout", "--strict"},
                R"({"elapsedSeconds": 1, "restSecondsRemaining": 0, "currentExerciseName": "A\udbff\udffd", )"
                R"("currentSetInfo": "—", "currentSetTarget": "—", "currentExerciseThumbnailURL": "", )"
                R"("progressFraction": 0.4})");
    EXPECT_EQ(glyph.status, 1);
    EXPECT_NE(glyph.err.find("warning: missing glyph: workout expanded: U+10FFFD in Text \"A\U0010FFFD\"\n"),
              std::string::npos)
        << glyph.err;
    EXPECT_EQ(glyph.out.find("U+10FFFD"), std::string::npos); // told once, not in the layout too

    TemporaryFolder gallery;
    const HostOutcome preview =
        runHost({"preview", "--out", (gallery.path / "g").string(), "--scale", "1", "--strict"});
    EXPECT_EQ(preview.status, 1);
}

// Two losses no measurement shows: a text of characters none of which draws, and a
// translation that asks for more numbers than its text has (drawn with its "%lld").
TEST(Strict, ATextThatShowsNothingAndAMissingNumberAreFindings) {
    TemporaryFolder folder;
    const std::string attributes = (folder.path / "attributes.json").string();
    std::ofstream(attributes) << R"({"workoutTitle": "Upper Body A", "dayTitle": "Week 2, Day 3"})";
    std::string zeroWidth;
    for (int i = 0; i < 20000; ++i)
        zeroWidth += "\\u200b";
    const HostOutcome invisible = runHost(
        {"render", "workout", "expanded", "--attributes", attributes, "--state", "-", "--strict"},
        R"({"elapsedSeconds": 1, "restSecondsRemaining": 0, "currentExerciseName": ")" + zeroWidth +
            R"(", "currentSetInfo": "\u00a0", "currentSetTarget": "—", "currentExerciseThumbnailURL": "", )"
            R"("progressFraction": 0.4})");
    EXPECT_EQ(invisible.status, 1);
    EXPECT_EQ(invisible.err, "warning: nothing visible: workout expanded: Text of 20000 characters (U+200B)\n"
                             "warning: nothing visible: workout expanded: Text of 1 character (U+00A0)\n");

    const std::string strings = (folder.path / "de.xcstrings").string();
    std::ofstream(strings) << R"({"sourceLanguage": "en", "strings": {"%lld%%": {"localizations": {"de": )"
                              R"({"stringUnit": {"state": "translated", "value": "%lld von %2$lld %%"}}}}}})";
    const std::vector<std::string> plan{"--locale", "de_DE",         "--strings", strings,
                                        "render",   "plan-download", "expanded",  "--state",
                                        "-",        "--format",      "layout"};
    const std::string state =
        R"({"progressPercent": 7, "completedCount": 1, "totalCount": 14, "isComplete": false})";
    const HostOutcome missing = runHost(plan, state);
    EXPECT_EQ(missing.status, 0) << missing.err;
    EXPECT_EQ(missing.err,
              "warning: number missing: plan-download expanded: \"%lld%%\": its translation asks for more "
              "than the 1 number given, drawn as Text \"7 von %2$lld %\"\n");
    std::vector<std::string> strict = plan;
    strict.push_back("--strict");
    EXPECT_EQ(runHost(strict, state).status, 1);
}

// A locale the strings have no translations for, or one whose region or language ICU does not
// know, is shown all the same, with one warning each; --strict counts them.
TEST(Strict, ALocaleWithoutTranslationsOrWithAnUnknownRegionIsAFinding) {
    TemporaryFolder folder;
    const std::string strings = (folder.path / "zh.xcstrings").string();
    std::ofstream(strings) << R"({"sourceLanguage": "en", "strings": {"Downloading": {"localizations": {)"
                              R"("zh-Hant": {"stringUnit": {"state": "translated", "value": "下載中"}}}}}})";
    const std::string state =
        R"({"progressPercent": 7, "completedCount": 1, "totalCount": 14, "isComplete": false})";
    struct Case {
        std::vector<std::string> global;
        std::string err;
        const char* shown; // the title's text
    } cases[] = {
        {{"--locale", "zh_TW", "--strings", strings}, "", "下載中…"},
        {{"--locale", "zh_HK", "--strings", strings}, "", "下載中…"},
        {{"--locale", "fi_FI", "--strings", strings},
         "warning: no translations for fi_FI in " + strings + "; showing en\n",
         "Downloading…"},
        {{"--locale", "de_DEE"},
         "warning: --locale de_DEE: DEE is not a region ICU knows; ICU uses de, without a region\n",
         "Wird geladen…"},
        {{"--locale", "en_XX", "--strings", strings},
         "warning: --locale en_XX: XX is not a region ICU knows; ICU uses en, without a region\n",
         "Downloading…"},
        {{"--locale", "fr_FR"},
         "warning: no translations for fr_FR in Localizable.xcstrings; showing en\n",
         "Downloading…"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.global[1]);
        std::vector<std::string> arguments = c.global;
        for (const char* a : {"render", "plan-download", "lock-screen", "--state", "-", "--format", "layout",
                              "--audit", "none"})
            arguments.push_back(a);
        const HostOutcome lenient = runHost(arguments, state);
        EXPECT_EQ(lenient.status, 0);
        EXPECT_EQ(lenient.err, c.err);
        EXPECT_NE(lenient.out.find(c.shown), std::string::npos) << lenient.out;
        arguments.push_back("--strict");
        EXPECT_EQ(runHost(arguments, state).status, c.err.empty() ? 0 : 1);
    }
    // A gallery warns once for each of its locales, however many pictures each has.
    const HostOutcome preview =
        runHost({"--strings", strings, "preview", "--out", (folder.path / "g").string(), "--scale", "1",
                 "--locales", "zh_TW,fi_FI", "--strict"});
    EXPECT_EQ(preview.status, 1);
    EXPECT_EQ(preview.err.find("warning: no translations for zh_TW"), std::string::npos) << preview.err;
    const std::string fi = "warning: no translations for fi_FI in " + strings + "; showing en\n";
    const size_t first = preview.err.find(fi);
    EXPECT_NE(first, std::string::npos) << preview.err;
    EXPECT_EQ(preview.err.find(fi, first + 1), std::string::npos) << preview.err;
}

TEST(Preview, ReportsAFolderItCannotWrite) {
    TemporaryFolder folder;
    std::ofstream(folder.path / "file") << "x";
    const HostOutcome o = runHost({"preview", "--out", (folder.path / "file" / "gallery").string()});
    EXPECT_EQ(o.status, 73);
    EXPECT_NE(o.err.find("file/gallery"), std::string::npos) << o.err;
}

// Read by Python's HTML parser: every element closed in order, each id once, each
// label for an element there, and the two groupings linking the same pictures.
const char* groupingsCheck = R"(
import html.parser, sys
VOID = {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "source", "track", "wbr"}
VIEWS = ("by-point", "by-state")
class Page(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.open, self.ids, self.labels, self.problems = [], set(), [], []
        self.links = {view: set() for view in VIEWS}
    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if "id" in a:
            if a["id"] in self.ids:
                self.problems.append("id twice: " + a["id"])
            self.ids.add(a["id"])
        if tag == "label":
            self.labels.append(a.get("for"))
        views = [c for _, classes in self.open for c in classes if c in VIEWS]
        for name in ("src", "href"):
            if a.get(name) and not a[name].startswith("#"):
                if len(views) != 1:
                    self.problems.append("a picture outside the groupings: " + a[name])
                else:
                    self.links[views[0]].add(a[name])
        if tag not in VOID:
            self.open.append((tag, (a.get("class") or "").split()))
    def handle_endtag(self, tag):
        if not self.open or self.open[-1][0] != tag:
            self.problems.append("</%s> closes <%s>" % (tag, self.open[-1][0] if self.open else ""))
        else:
            self.open.pop()
page = Page()
page.feed(open(sys.argv[1], encoding="utf-8").read())
page.close()
problems = page.problems + ["left open: <%s>" % t for t, _ in page.open]
problems += ["a label for nothing: %s" % f for f in page.labels if f not in page.ids]
point, state = page.links["by-point"], page.links["by-state"]
if not point or point != state:
    problems.append("the groupings link different pictures: %s" % sorted(point ^ state)[:5])
print("\n".join(problems))
sys.exit(1 if problems else 0)
)";

TEST(Preview, ASectionPerMatrixPointAndAGridPerStateWithTheirLanguageAndDirection) {
    TemporaryFolder folder;
    const fs::path out = folder.path / "gallery";
    const HostOutcome o = runHost({"--locale", "en_US", "preview", "--out", out.string(), "--scale", "1",
                                   "--jobs", "1", "--locales", "en_US,ar", "--appearances", "light"});
    ASSERT_EQ(o.status, 0) << o.err;
    // Only the locale varies, so only it names a folder.
    EXPECT_TRUE(fs::is_regular_file(out / "ar/workout/rest-lock-screen.png"));
    EXPECT_TRUE(fs::is_regular_file(out / "en_US/home/placeholder-widget.svg"));
    const std::string html = readFile(out / "index.html");
    EXPECT_NE(html.find("<meta name=\"viewport\""), std::string::npos);
    EXPECT_NE(html.find("<div class=\"point\" lang=\"en-US\" dir=\"ltr\">"), std::string::npos);
    EXPECT_NE(html.find("<div class=\"point\" lang=\"ar\" dir=\"rtl\">"), std::string::npos);
    // The compact island as the system shows it: both halves in one capsule.
    EXPECT_NE(html.find("<img class=\"lead\" src=\"ar/workout/rest-compact-leading.png\""),
              std::string::npos);
    EXPECT_NE(html.find("<img class=\"trail\" src=\"ar/workout/rest-compact-trailing.png\""),
              std::string::npos);
    // Grouped by state, a row per point, each picture in its point's language.
    EXPECT_NE(html.find("<tr><th scope=\"row\">ar</th><td lang=\"ar\" dir=\"rtl\"><figure"),
              std::string::npos);
    std::ofstream(folder.path / "check.py") << groupingsCheck;
    const std::string check =
        "python3 '" + (folder.path / "check.py").string() + "' '" + (out / "index.html").string() + "'";
    EXPECT_EQ(std::system(check.c_str()), 0);
}

TEST(Preview, ADeviceClassPerFolder) {
    TemporaryFolder folder;
    const fs::path out = folder.path / "gallery";
    // A class named twice is one folder.
    const HostOutcome o = runHost(
        {"preview", "--out", out.string(), "--scale", "1", "--jobs", "1", "--devices", "393,430,393"});
    ASSERT_EQ(o.status, 0) << o.err;
    for (const auto& [device, side] : {std::pair{"393pt", 158}, {"430pt", 170}}) {
        auto widget = render::decodePng(readFile(out / device / "home/placeholder-widget.png"));
        ASSERT_TRUE(widget.ok()) << device;
        EXPECT_EQ(widget->width, side) << device;
    }
    std::set<std::string> entries;
    for (const auto& entry : fs::directory_iterator(out))
        entries.insert(entry.path().filename().string());
    EXPECT_EQ(entries, (std::set<std::string>{"393pt", "430pt", "index.html", "manifest.txt"}));
    // One class, the global one: no folder names it.
    const fs::path one = folder.path / "one";
    ASSERT_EQ(runHost({"--device", "430", "preview", "--out", one.string(), "--scale", "1"}).status, 0);
    auto widget = render::decodePng(readFile(one / "home/placeholder-widget.png"));
    ASSERT_TRUE(widget.ok());
    EXPECT_EQ(widget->width, 170);
}
