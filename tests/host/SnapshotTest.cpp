// snapshot record and verify, and the cases folder they read: a fresh record
// verifies, a changed picture fails with a diff and a failing JUnit case, missing and
// orphaned pictures are listed, shards split the matrix, and reruns are byte-identical.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sstream>

#include "host/io/Html.hpp"
#include "platform/render/Render.hpp"
#include "tests/support/RunHost.hpp"

using testing_support::HostOutcome;
using testing_support::runHost;
namespace fs = std::filesystem;

namespace {

std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

void writeFile(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// Every file below a folder with its bytes, by relative path.
std::map<std::string, std::string> contentsOf(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file())
            files[entry.path().lexically_relative(root).generic_string()] = readFile(entry.path());
    return files;
}

const char* attributes = R"({"workoutTitle": "Upper Body A", "dayTitle": "Week 2, Day 3"})";
std::string workoutState(int elapsedSeconds) {
    return R"({"elapsedSeconds": )" + std::to_string(elapsedSeconds) +
           R"(, "restSecondsRemaining": 0, "currentExerciseName": "Bench Press", "currentSetInfo": "Set 2 of 4", )"
           R"("currentSetTarget": "8 reps, 60 kg", "currentExerciseThumbnailURL": "", "progressFraction": 0.35})";
}

// A fresh folder under the build tree with a small cases folder: one workout state
// (five presentations) and one home entry.
struct SnapshotFolder {
    fs::path path;
    fs::path cases, snaps, report;
    explicit SnapshotFolder(const std::string& name)
        : path(fs::path(MAVELO_BINARY_DIR) / "test-output" / name), cases(path / "cases"),
          snaps(path / "snaps"), report(path / "report") {
        fs::remove_all(path);
        writeFile(cases / "workout" / "attributes.json", attributes);
        writeFile(cases / "workout" / "lifting.json", workoutState(754));
        writeFile(cases / "home" / "night.json",
                  R"({"date": "2026-03-29T00:30:00+01:00", "favoriteEmoji": "🏋️"})");
    }
    ~SnapshotFolder() { fs::remove_all(path); }

    // One job unless the test asks for more: the run stays in this process.
    static std::vector<std::string> withJobs(std::vector<std::string> args,
                                             const std::vector<std::string>& more) {
        args.insert(args.end(), more.begin(), more.end());
        if (std::find(more.begin(), more.end(), "--jobs") == more.end())
            args.insert(args.end(), {"--jobs", "1"});
        return args;
    }
    HostOutcome record(std::vector<std::string> more = {}) const {
        std::vector<std::string> args{"--time-zone",  "Europe/Berlin", "snapshot",     "record",  "--cases",
                                      cases.string(), "--out",         snaps.string(), "--scale", "1"};
        return runHost(withJobs(args, more));
    }
    HostOutcome verify(std::vector<std::string> more = {}) const {
        std::vector<std::string> args{"--time-zone", "Europe/Berlin", "snapshot",  "verify",
                                      "--cases",     cases.string(),  "--against", snaps.string(),
                                      "--report",    report.string(), "--scale",   "1"};
        return runHost(withJobs(args, more));
    }
};

const std::set<std::string> pictures = {"home/night-widget.png",
                                        "workout/lifting-compact-leading.png",
                                        "workout/lifting-compact-trailing.png",
                                        "workout/lifting-expanded.png",
                                        "workout/lifting-lock-screen.png",
                                        "workout/lifting-minimal.png"};

std::set<std::string> pngsOf(const fs::path& root) {
    std::set<std::string> names;
    for (const auto& [name, bytes] : contentsOf(root))
        if (name.ends_with(".png"))
            names.insert(name);
    return names;
}

} // namespace

TEST(Snapshot, AFreshRecordVerifiesAndRerunsAreByteIdentical) {
    SnapshotFolder f("snapshot-fresh");
    const HostOutcome recorded = f.record();
    ASSERT_EQ(recorded.status, 0) << recorded.err;
    EXPECT_EQ(pngsOf(f.snaps), pictures);
    EXPECT_TRUE(fs::is_regular_file(f.snaps / "manifest.txt"));
    const auto first = contentsOf(f.snaps);

    const HostOutcome verified = f.verify();
    EXPECT_EQ(verified.status, 0) << verified.out << verified.err;
    EXPECT_EQ(verified.out, "6 snapshots, 0 failures; report: " + (f.report / "index.html").string() + "\n");
    const std::string junit = readFile(f.report / "junit.xml");
    EXPECT_NE(junit.find("tests=\"6\" failures=\"0\""), std::string::npos) << junit;

    // Again, and with two jobs: the same bytes.
    for (const char* jobs : {"1", "2"}) {
        ASSERT_EQ(f.record({"--jobs", jobs}).status, 0);
        EXPECT_EQ(contentsOf(f.snaps), first) << "--jobs " << jobs;
    }
}

TEST(Snapshot, AChangedPictureFailsWithADiffAndAFailingJUnitCase) {
    SnapshotFolder f("snapshot-changed");
    ASSERT_EQ(f.record().status, 0);
    // One pixel of the minimal island, one channel moved by 3.
    const fs::path minimal = f.snaps / "workout/lifting-minimal.png";
    auto image = platform::render::decodePng(readFile(minimal));
    ASSERT_TRUE(image.ok());
    image->pixels[0] = char(static_cast<unsigned char>(image->pixels[0]) ^ 3);
    writeFile(minimal, platform::render::encodeRgbaPng(*image).value());

    const HostOutcome exact = f.verify();
    EXPECT_EQ(exact.status, 1);
    EXPECT_NE(exact.out.find("workout/lifting-minimal.png: differs: 1 pixels, by up to 3/255\n"),
              std::string::npos)
        << exact.out;
    for (const char* part : {"actual/", "diff/", "reference/"})
        EXPECT_TRUE(fs::is_regular_file(f.report / part / "workout/lifting-minimal.png")) << part;
    const std::string junit = readFile(f.report / "junit.xml");
    EXPECT_NE(junit.find("<testcase classname=\"workout\" name=\"workout/lifting-minimal.png\"><failure "
                         "message=\"differs: 1 pixels, by up to 3/255\"/>"),
              std::string::npos)
        << junit;
    const std::string html = readFile(f.report / "index.html");
    EXPECT_LT(html.find("workout/lifting-minimal.png"), html.find("workout/lifting-lock-screen.png"))
        << "failures come first";

    // A tolerance of the difference, or one pixel allowed, lets it pass; the stale
    // diff pictures of the failed run go.
    EXPECT_EQ(f.verify({"--tolerance", "3"}).status, 0);
    EXPECT_FALSE(fs::exists(f.report / "diff/workout/lifting-minimal.png"));
    EXPECT_EQ(f.verify({"--tolerance", "2"}).status, 1);
    EXPECT_EQ(f.verify({"--max-differing-pixels", "1"}).status, 0);
}

TEST(Snapshot, AChangedDigitFailsAtEveryToleranceUpToEight) {
    SnapshotFolder f("snapshot-digit");
    ASSERT_EQ(f.record().status, 0);
    writeFile(f.cases / "workout" / "lifting.json", workoutState(754 + 5)); // 12:34 -> 12:39
    for (const char* tolerance : {"0", "8"}) {
        const HostOutcome o = f.verify({"--tolerance", tolerance});
        EXPECT_EQ(o.status, 1) << tolerance;
        EXPECT_NE(o.out.find("workout/lifting-lock-screen.png: differs: "), std::string::npos) << o.out;
        EXPECT_TRUE(fs::is_regular_file(f.report / "diff/workout/lifting-lock-screen.png"));
    }
}

TEST(Snapshot, MissingAndOrphanedPicturesAreListed) {
    SnapshotFolder f("snapshot-missing");
    ASSERT_EQ(f.record().status, 0);
    fs::remove(f.snaps / "home/night-widget.png");
    fs::copy_file(f.snaps / "workout/lifting-minimal.png", f.snaps / "workout/gone-minimal.png");
    const HostOutcome o = f.verify();
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.out.find("home/night-widget.png: missing: there is no reference picture\n"),
              std::string::npos)
        << o.out;
    EXPECT_NE(o.out.find("workout/gone-minimal.png: orphaned: no case renders this snapshot\n"),
              std::string::npos)
        << o.out;
    EXPECT_NE(o.out.find("7 snapshots, 2 failures"), std::string::npos) << o.out;
    EXPECT_TRUE(fs::is_regular_file(f.report / "actual/home/night-widget.png"));
}

TEST(Snapshot, ShardsSplitTheMatrixWithoutOverlap) {
    SnapshotFolder f("snapshot-shards");
    std::set<std::string> seen;
    size_t total = 0;
    for (const char* shard : {"1/3", "2/3", "3/3"}) {
        fs::remove_all(f.snaps);
        ASSERT_EQ(f.record({"--shard", shard}).status, 0) << shard;
        const auto part = pngsOf(f.snaps);
        total += part.size();
        seen.insert(part.begin(), part.end());
    }
    EXPECT_EQ(seen, pictures);
    EXPECT_EQ(total, pictures.size());
    // Into one folder, each shard keeps the others' pictures, and each verifies its own part.
    fs::remove_all(f.snaps);
    for (const char* shard : {"1/3", "2/3", "3/3"})
        ASSERT_EQ(f.record({"--shard", shard}).status, 0);
    EXPECT_EQ(pngsOf(f.snaps), pictures);
    EXPECT_EQ(f.verify({"--shard", "2/3"}).out.substr(0, 22), "2 snapshots, 0 failure");
}

TEST(Snapshot, ARecordRemovesOnlyWhatAnEarlierRecordWrote) {
    SnapshotFolder f("snapshot-stale");
    ASSERT_EQ(f.record().status, 0);
    writeFile(f.snaps / "notes.txt", "mine");
    writeFile(f.snaps / "workout/hand-made.png", "not ours");
    fs::remove(f.cases / "home" / "night.json");
    ASSERT_EQ(f.record().status, 0);
    EXPECT_FALSE(fs::exists(f.snaps / "home/night-widget.png"));
    EXPECT_EQ(readFile(f.snaps / "notes.txt"), "mine");
    EXPECT_EQ(readFile(f.snaps / "workout/hand-made.png"), "not ours");

    // A manifest of an earlier version names no kind of run: it is replaced, and what it
    // lists stays, since a report's or a gallery's manifest looked the same.
    writeFile(f.snaps / "manifest.txt",
              "# written by mavelo-widgets; files listed here are replaced or removed by its next run\n"
              "workout/hand-made.png\n");
    ASSERT_EQ(f.record().status, 0);
    EXPECT_EQ(readFile(f.snaps / "workout/hand-made.png"), "not ours");
    std::string manifest =
        "# written by mavelo-widgets; files listed here are replaced or removed by its next run\n"
        "# kind: record\n";
    for (const std::string& picture : pictures)
        if (picture.starts_with("workout/"))
            manifest += picture + "\n";
    EXPECT_EQ(readFile(f.snaps / "manifest.txt"), manifest);
}

TEST(Cases, AFileThatDoesNotDecodeIsNamedAndNothingIsWritten) {
    SnapshotFolder f("snapshot-bad-case");
    struct Case {
        std::string file, text, message;
    } cases[] = {
        {"workout/lifting.json", R"({"elapsedSeconds": "soon"})",
         "workout/lifting.json': \"elapsedSeconds\": wrong type"},
        {"workout/attributes.json", R"({"workoutTitle": 1})",
         "workout/attributes.json': \"workoutTitle\": wrong type"},
        {"home/night.json", R"({"date": "tonight", "favoriteEmoji": "x"})",
         "home/night.json': \"date\": invalid value ('tonight' is not an ISO 8601 date with an offset"},
        {"home/night.json", R"({"date": "2026-03-29T00:30:00+01:00"})",
         "home/night.json': \"favoriteEmoji\": key missing"},
        {"weather/sunny.json", "{}", "weather': no widget is called 'weather' (expected home, workout"},
    };
    for (const Case& c : cases) {
        const fs::path file = f.cases / c.file;
        const std::string before = fs::exists(file) ? readFile(file) : std::string();
        writeFile(file, c.text);
        const HostOutcome o = f.record();
        EXPECT_EQ(o.status, 65) << c.file;
        EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
        EXPECT_FALSE(fs::exists(f.snaps)) << c.file;
        if (before.empty())
            fs::remove_all(file.parent_path());
        else
            writeFile(file, before);
    }
}

TEST(Cases, TheShippedExamplesRender) {
    SnapshotFolder f("snapshot-examples");
    const HostOutcome o = runHost({"snapshot", "record", "--cases", MAVELO_SOURCE_DIR "/examples/cases",
                                   "--out", f.snaps.string(), "--scale", "1", "--jobs", "1"});
    ASSERT_EQ(o.status, 0) << o.err;
    // Two workout states and two plan downloads in five presentations, two home entries.
    EXPECT_EQ(pngsOf(f.snaps).size(), 4 * 5 + 2u);
}

TEST(Snapshot, AReferenceThatCannotBeReadIsItsOwnFailureWithoutBeingDecoded) {
    SnapshotFolder f("snapshot-unreadable");
    ASSERT_EQ(f.record().status, 0);
    const std::string file = "workout/lifting-minimal.png";
    const fs::path reference = f.snaps / file;
    const std::string good = readFile(reference);
    // The first picture data's checksum, one bit off: the data itself is whole.
    std::string badChecksum = good;
    const size_t data = good.find("IDAT") + 4;
    size_t length = 0;
    for (size_t i = data - 8; i < data - 4; ++i)
        length = length << 8 | static_cast<unsigned char>(good[i]);
    ASSERT_LT(data + length, good.size());
    badChecksum[data + length] = char(badChecksum[data + length] ^ 0x40);
    const std::string shown = "'" + reference.string() + "': ";
    const struct Case {
        const char* name;
        std::string bytes;
        std::string reason;
    } cases[] = {
        {"empty", "", shown + "not a PNG"},
        {"not a PNG", "not a picture", shown + "not a PNG"},
        {"truncated", good.substr(0, good.size() / 2),
         shown + "cannot read the PNG: read beyond end of data"},
        {"a bad checksum", badChecksum, shown + "cannot read the PNG: IDAT: CRC error"},
        // A header claiming 100000 x 100000 pixels: never allocated.
        {"oversized",
         std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\x01\x86\xa0\0\x01\x86\xa0\x08\x06\0\0\0", 29),
         shown + "100000 x 100000 pixels, more than a reference may hold (16777216)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(reference, c.bytes);
        const HostOutcome o = f.verify();
        EXPECT_EQ(o.status, 1) << o.err;
        EXPECT_EQ(o.out, file + ": unreadable: " + c.reason + "\n6 snapshots, 1 failure; report: " +
                             (f.report / "index.html").string() + "\n");
        const std::string escaped = host::escapeHtml("unreadable: " + c.reason);
        EXPECT_NE(readFile(f.report / "junit.xml")
                      .find("name=\"" + file + "\"><failure message=\"" + escaped + "\"/>"),
                  std::string::npos);
        EXPECT_NE(readFile(f.report / "index.html").find("<p>" + escaped + "</p>"), std::string::npos);
        // What it should look like is in the report; what is there is not copied.
        EXPECT_TRUE(fs::is_regular_file(f.report / "actual" / file));
        EXPECT_FALSE(fs::exists(f.report / "reference" / file));
    }
    // CI reads the report with an XML parser of its own.
    const std::string parse =
        "python3 -c 'import sys, xml.dom.minidom; xml.dom.minidom.parse(sys.argv[1])' '" +
        (f.report / "junit.xml").string() + "'";
    EXPECT_EQ(std::system(parse.c_str()), 0);
}

TEST(Snapshot, AValueGivenTwiceCountsOnce) {
    SnapshotFolder f("snapshot-repeats");
    const std::vector<std::string> repeats[] = {{"--devices", "393,393"},
                                                {"--locales", "en_US,en_US"},
                                                {"--appearances", "dark,dark"},
                                                {"--text-sizes", "large", "--text-sizes", "large"}};
    for (const auto& repeat : repeats) {
        SCOPED_TRACE(repeat.front());
        fs::remove_all(f.snaps);
        const HostOutcome o = f.record(repeat);
        ASSERT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(o.out, "recorded 6 snapshots in " + f.snaps.string() + "\n");
        // One value: no folder names it.
        EXPECT_EQ(pngsOf(f.snaps), pictures);
    }
    const HostOutcome two = f.record({"--appearances", "dark,light,dark"});
    EXPECT_EQ(two.out, "recorded 12 snapshots in " + f.snaps.string() + "\n");
    EXPECT_TRUE(fs::is_regular_file(f.snaps / "light/home/night-widget.png"));
}

TEST(Snapshot, NumbersAndLocalesNoOneCouldMeanAreUsageErrors) {
    SnapshotFolder f("snapshot-usage");
    ASSERT_EQ(f.record().status, 0);
    const std::string usage = "\nRun 'mavelo-widgets --help' for usage.\n";
    const std::string pixels = "error: --max-differing-pixels: '";
    const std::string range = "' is not a whole number from 0 to 18446744073709551615" + usage;
    const struct Case {
        std::vector<std::string> more;
        std::string err;
    } cases[] = {
        // Read as an unsigned count, these once meant "any number of pixels".
        {{"--max-differing-pixels", "-1"}, pixels + "-1" + range},
        {{"--max-differing-pixels", "18446744073709551616"}, pixels + "18446744073709551616" + range},
        {{"--max-differing-pixels", "0x10"}, pixels + "0x10" + range},
        {{"--max-differing-pixels", "1.5"}, pixels + "1.5" + range},
        {{"--jobs", "-1"}, "error: --jobs: '-1' is not a whole number from 1 to 256" + usage},
        {{"--tolerance", "0x10"}, "error: --tolerance: '0x10' is not a whole number from 0 to 255" + usage},
        // A name ICU would take for the default locale, and a folder's name outside the output.
        {{"--locales", "en_US/../../x"}, "error: --locales: no locale data for 'en_US/../../x'\n"},
        {{"--locales", "../../etc/passwd"}, "error: --locales: no locale data for '../../etc/passwd'\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.more.front() + " " + c.more.back());
        const HostOutcome o = f.verify(c.more);
        EXPECT_EQ(o.status, 64);
        EXPECT_EQ(o.err, c.err);
        EXPECT_FALSE(fs::exists(f.report));
    }
    const HostOutcome global = runHost({"--locale", "../../etc/passwd", "list"});
    EXPECT_EQ(global.status, 64);
    EXPECT_EQ(global.err, "error: --locale: no locale data for '../../etc/passwd'\n");
    // Decimal digits are read as decimal: nine pixels differ, within 010 but not octal 010.
    const fs::path minimal = f.snaps / "workout/lifting-minimal.png";
    auto image = platform::render::decodePng(readFile(minimal));
    ASSERT_TRUE(image.ok());
    for (size_t pixel = 0; pixel < 9; ++pixel)
        image->pixels[pixel * 4] = char(static_cast<unsigned char>(image->pixels[pixel * 4]) ^ 3);
    writeFile(minimal, platform::render::encodeRgbaPng(*image).value());
    EXPECT_EQ(f.verify({"--max-differing-pixels", "010"}).status, 0);
    EXPECT_EQ(f.verify({"--max-differing-pixels", "8"}).status, 1);
}
