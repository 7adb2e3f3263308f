// The accessibility forms of render and the audit options, as a user meets them.
#include <cstdlib>
#include <gtest/gtest.h>

#include "MaveloBuildPaths.hpp"
#include "host/io/Output.hpp"
#include "tests/support/Files.hpp"
#include "tests/support/Png.hpp"
#include "tests/support/RunHost.hpp"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

const std::string examples = std::string(MAVELO_SOURCE_DIR) + "/examples/";

std::vector<std::string> renderWorkout(const char* presentation, std::vector<std::string> more) {
    std::vector<std::string> args{"render",
                                  "workout",
                                  presentation,
                                  "--attributes",
                                  examples + "workout-attributes.json",
                                  "--state",
                                  examples + "workout-state.json"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

} // namespace

TEST(AccessibilityOutput, JsonAndPictureAreReadByOthers) {
    TemporaryFolder folder;
    const HostOutcome json = runHost(renderWorkout("lock-screen", {"--format", "accessibility-json"}));
    ASSERT_EQ(json.status, 0) << json.err;
    writeFile(folder("elements.jsonl"), json.out);
    // python3's json reads each line back into the same elements.
    const std::string check =
        "import json,sys\n"
        "rows=[json.loads(l) for l in open(sys.argv[1])]\n"
        "assert [r['order'] for r in rows]==list(range(1,len(rows)+1)),rows\n"
        "assert rows[4]['traits']==['staticText'] and rows[4]['label']=='Bench Press',rows[4]\n"
        "assert rows[-1]['traits']==['link'] and rows[-1]['label']=='Log Set',rows[-1]\n"
        "assert abs(rows[-1]['frame']['height']-30.333)<0.01,rows[-1]\n";
    writeFile(folder("check.py"), check);
    EXPECT_EQ(std::system(("python3 " + shellQuoted(folder("check.py").string()) + " " +
                           shellQuoted(folder("elements.jsonl").string()))
                              .c_str()),
              0);

    const fs::path png = folder("lock-screen.png");
    const HostOutcome picture =
        runHost(renderWorkout("lock-screen", {"--format", "accessibility-png", "--out", png.string()}));
    ASSERT_EQ(picture.status, 0) << picture.err;
    const PngRead read = readPngFully(readFile(png));
    EXPECT_EQ(read.error, "");
    EXPECT_GT(read.width, 371 * 3); // the canvas and its legend beside it
    const ProgramOutcome checked = pngcheck(png);
    EXPECT_EQ(checked.status, 0) << checked.output;
    // A picture is a file: standard output is refused.
    EXPECT_EQ(runHost(renderWorkout("lock-screen", {"--format", "accessibility-png"})).status, 64);
}

TEST(AccessibilityOutput, AuditsAreChosenAndCountedByStrict) {
    // The expanded island's faint set target is its one finding.
    const std::string faint = "warning: low contrast: workout expanded: element 4, Text \"8 reps, 60 kg\": "
                              "2.48:1, needs 4.5:1 (#4D4D4D on #000000)\n";
    struct Case {
        std::vector<std::string> options;
        int status;
        std::string err;
    };
    const std::vector<Case> cases{
        {{}, 0, faint},
        {{"--strict"}, 1, faint},
        {{"--strict=all"}, 1, faint},
        {{"--audit", "contrast", "--strict"}, 1, faint},
        {{"--audit", "targets,labels,text-size", "--strict"}, 0, ""},
        {{"--audit", "none", "--strict"}, 0, ""},
        {{"--audit", "contrast,colour"},
         64,
         "error: --audit: 'colour' is not an audit (expected contrast, targets, labels, text-size, or all or "
         "none alone)\n"},
        {{"--audit", ""},
         64,
         "error: --audit: '' is not an audit (expected contrast, targets, labels, text-size, "
         "or all or none alone)\n"},
        {{"--strict=some"}, 64, "error: --strict: 'some' is not all (give --strict or --strict=all)\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> options{"--format", "layout"};
        options.insert(options.end(), c.options.begin(), c.options.end());
        const HostOutcome o = runHost(renderWorkout("expanded", options));
        std::string shown;
        for (const std::string& option : c.options)
            shown += option + " ";
        EXPECT_EQ(o.status, c.status) << shown << o.err;
        EXPECT_EQ(o.err, c.err) << shown;
    }
}

TEST(AccessibilityOutput, InformationalFindingsCountOnlyWhenAllAreCounted) {
    using Kind = platform::layout::Finding::Kind;
    const std::vector<platform::layout::Finding> findings{
        {Kind::fixedTextSize, "a", {}}, {Kind::lowContrast, "b", {}}, {Kind::fixedTextSize, "c", {}}};
    EXPECT_EQ(host::countedFindings(findings, false), 1u);
    EXPECT_EQ(host::countedFindings(findings, true), 3u);
    EXPECT_EQ(host::countedFindings({findings[0]}, false), 0u);
}
