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

#include "MaveloBuildPaths.hpp"
#include "host/io/Html.hpp"
#include "host/snapshot/PictureHash.hpp"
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

// One pixel of a picture, one channel moved by 3.
void nudgeFirstPixel(const fs::path& png) {
    auto image = platform::render::decodePng(readFile(png));
    ASSERT_TRUE(image.ok());
    image->pixels[0] = char(static_cast<unsigned char>(image->pixels[0]) ^ 3);
    writeFile(png, platform::render::encodeRgbaPng(*image).value());
}

// A manifest's lines without what follows a name (a picture's hashes).
std::string withoutHashes(const std::string& manifest) {
    std::istringstream lines(manifest);
    std::string names;
    for (std::string line; std::getline(lines, line);)
        names += line.substr(0, line.find('\t')) + "\n";
    return names;
}

// Every picture of a reference folder is in its manifest with the hashes of its
// pixels (as libpng reads them back) and of its bytes: verify need not decode it.
void expectTheManifestVouchesForEveryPicture(const fs::path& snaps) {
    std::map<std::string, std::string> listed;
    std::istringstream lines(readFile(snaps / "manifest.txt"));
    for (std::string line; std::getline(lines, line);)
        if (const size_t tab = line.find('\t'); tab != std::string::npos)
            listed[line.substr(0, tab)] = line.substr(tab + 1);
    for (const auto& [name, bytes] : contentsOf(snaps)) {
        if (!name.ends_with(".png") || name.ends_with(".accessibility.png")) {
            EXPECT_EQ(listed[name], "") << name << ": only pictures have hashes";
            continue;
        }
        auto image = platform::render::decodePng(bytes);
        ASSERT_TRUE(image.ok()) << name;
        EXPECT_EQ(listed[name],
                  host::formatPictureHash({platform::render::pixelHash(*image), host::fileHash(bytes)}))
            << name;
    }
}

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
    nudgeFirstPixel(f.snaps / "workout/lifting-minimal.png");

    const HostOutcome exact = f.verify();
    EXPECT_EQ(exact.status, 1);
    EXPECT_NE(exact.out.find("workout/lifting-minimal.png: differs: 1 pixels, by up to 3/255\n"),
              std::string::npos)
        << exact.out;
    for (const char* part : {"actual/", "diff/", "reference/"})
        EXPECT_TRUE(fs::is_regular_file(f.report / part / "workout/lifting-minimal.png")) << part;
    const std::string junit = readFile(f.report / "junit.xml");
    EXPECT_NE(junit.find("<testcase classname=\"workout\" name=\"workout/lifting-minimal.png\" time=\""),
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

TEST(Snapshot, ShardsRecordedApartMergeAndCleanUpAfterACaseIsRemoved) {
    SnapshotFolder f("snapshot-merge");
    const fs::path machines = f.path / "machines";
    // Each CI machine records its shard into a copy of the merged references.
    auto recordApart = [&] {
        std::vector<std::string> folders;
        for (const char* shard : {"1/3", "2/3", "3/3"}) {
            const fs::path machine = machines / std::string(1, shard[0]);
            fs::remove_all(machine);
            fs::create_directories(machine);
            if (fs::exists(f.snaps))
                fs::copy(f.snaps, machine, fs::copy_options::recursive);
            const HostOutcome o =
                runHost({"--time-zone", "Europe/Berlin", "snapshot", "record", "--cases", f.cases.string(),
                         "--out", machine.string(), "--scale", "1", "--jobs", "1", "--shard", shard});
            EXPECT_EQ(o.status, 0) << o.err;
            EXPECT_TRUE(
                fs::is_regular_file(machine / ("manifest-" + std::string(1, shard[0]) + "-of-3.txt")));
            folders.push_back(machine.string());
        }
        return folders;
    };
    auto merge = [&](const std::vector<std::string>& folders) {
        std::vector<std::string> args{"snapshot", "merge", "--into", f.snaps.string()};
        args.insert(args.end(), folders.begin(), folders.end());
        return runHost(args);
    };
    const HostOutcome merged = merge(recordApart());
    ASSERT_EQ(merged.status, 0) << merged.err;
    EXPECT_EQ(merged.out, "merged 3 shards, 6 snapshots, into " + f.snaps.string() + "\n");
    EXPECT_EQ(pngsOf(f.snaps), pictures);
    expectTheManifestVouchesForEveryPicture(f.snaps);
    EXPECT_EQ(f.verify().status, 0);

    // The home case goes; recorded apart again and merged, its picture goes too.
    fs::remove(f.cases / "home" / "night.json");
    ASSERT_EQ(merge(recordApart()).status, 0);
    std::set<std::string> workout = pictures;
    workout.erase("home/night-widget.png");
    EXPECT_EQ(pngsOf(f.snaps), workout);
    const HostOutcome clean = f.verify();
    EXPECT_EQ(clean.status, 0) << clean.out;

    // An incomplete split, and shards of another matrix, are refused.
    const std::vector<std::string> folders = recordApart();
    const HostOutcome partial = merge({folders[0], folders[2]});
    EXPECT_EQ(partial.status, 65);
    EXPECT_EQ(partial.err, "error: shard 2 of 3 is missing\n");
    ASSERT_EQ(runHost({"--time-zone", "Europe/Berlin", "snapshot", "record", "--cases", f.cases.string(),
                       "--out", folders[1], "--scale", "2", "--jobs", "1", "--shard", "2/3"})
                  .status,
              0);
    const HostOutcome mixed = merge(folders);
    EXPECT_EQ(mixed.status, 65);
    EXPECT_NE(mixed.err.find("record different matrices: scale (1 and 2)"), std::string::npos) << mixed.err;
}

TEST(Snapshot, AcceptTakesTheReportsPicturesAndVerifyThenPasses) {
    SnapshotFolder f("snapshot-accept");
    ASSERT_EQ(f.record().status, 0);
    writeFile(f.cases / "workout" / "lifting.json", workoutState(754 + 5)); // every workout picture changes
    writeFile(f.cases / "home" / "day.json",
              R"({"date": "2026-03-29T12:30:00+01:00", "favoriteEmoji": "x"})");
    fs::copy_file(f.snaps / "home/night-widget.png", f.snaps / "home/gone-widget.png");
    ASSERT_EQ(f.verify().status, 1);

    auto accept = [&](std::vector<std::string> more) {
        std::vector<std::string> args{"snapshot",        "accept", "--report",
                                      f.report.string(), "--into", f.snaps.string()};
        args.insert(args.end(), more.begin(), more.end());
        return runHost(args);
    };
    // Only the lock screen first: the rest still fails.
    const HostOutcome some = accept({"--only", "workout/*-lock-screen.png"});
    ASSERT_EQ(some.status, 0) << some.err;
    EXPECT_EQ(some.out, "accepted 1 picture, removed 0 orphans in " + f.snaps.string() + "\n");
    const HostOutcome after = f.verify();
    EXPECT_EQ(after.status, 1);
    EXPECT_EQ(after.out.find("workout/lifting-lock-screen.png"), std::string::npos) << after.out;
    size_t failing = 0; // pictures that differ or are missing: accept takes each
    std::istringstream lines(after.out);
    for (std::string line; std::getline(lines, line);)
        failing +=
            line.find(": differs: ") != std::string::npos || line.find(": missing: ") != std::string::npos;
    ASSERT_GE(failing, 2u) << after.out;

    // The orphan was not written by a record: it is named and left alone.
    const HostOutcome rest = accept({});
    ASSERT_EQ(rest.status, 0) << rest.err;
    EXPECT_EQ(rest.out, "accepted " + std::to_string(failing) + " pictures, removed 0 orphans in " +
                            f.snaps.string() + "\n");
    EXPECT_NE(rest.err.find("warning: orphan: " + (f.snaps / "home/gone-widget.png").string()),
              std::string::npos);
    fs::remove(f.snaps / "home/gone-widget.png");
    expectTheManifestVouchesForEveryPicture(f.snaps);
    const HostOutcome passes = f.verify();
    EXPECT_EQ(passes.status, 0) << passes.out;

    // An orphan a record wrote is removed by accept.
    fs::remove(f.cases / "home" / "day.json");
    ASSERT_EQ(f.verify().status, 1);
    EXPECT_EQ(accept({}).out, "accepted 0 pictures, removed 1 orphan in " + f.snaps.string() + "\n");
    EXPECT_FALSE(fs::exists(f.snaps / "home/day-widget.png"));
    EXPECT_EQ(f.verify().status, 0);
}

TEST(Snapshot, VerifyDecodesWhatTheManifestCannotVouchFor) {
    SnapshotFolder f("snapshot-hashes");
    ASSERT_EQ(f.record().status, 0);
    expectTheManifestVouchesForEveryPicture(f.snaps);
    const std::string manifest = readFile(f.snaps / "manifest.txt");
    // A manifest of an earlier version has names alone; one hash cut short reads as none.
    std::string cut = manifest;
    cut.erase(cut.find('\t', cut.find("workout/lifting-expanded.png")) + 20, 1);
    for (const std::string& names : {withoutHashes(manifest), cut}) {
        writeFile(f.snaps / "manifest.txt", names);
        const HostOutcome same = f.verify();
        EXPECT_EQ(same.status, 0) << same.out;
        // A picture changed since its record fails, whatever the manifest says.
        const std::string kept = readFile(f.snaps / "workout/lifting-expanded.png");
        nudgeFirstPixel(f.snaps / "workout/lifting-expanded.png");
        const HostOutcome nudged = f.verify();
        EXPECT_EQ(nudged.status, 1);
        EXPECT_NE(nudged.out.find("workout/lifting-expanded.png: differs"), std::string::npos) << nudged.out;
        writeFile(f.snaps / "workout/lifting-expanded.png", kept);
    }
    // Recorded again, the hashes are back.
    ASSERT_EQ(f.record().status, 0);
    EXPECT_EQ(readFile(f.snaps / "manifest.txt"), manifest);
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
        "# kind: record\nsnapshot.json\n";
    std::set<std::string> listed; // each picture and what a screen reader says of it
    for (const std::string& picture : pictures)
        if (picture.starts_with("workout/"))
            listed.insert({picture, picture.substr(0, picture.size() - 4) + ".accessibility.txt"});
    for (const std::string& file : listed)
        manifest += file + "\n";
    EXPECT_EQ(withoutHashes(readFile(f.snaps / "manifest.txt")), manifest);
}

TEST(Snapshot, VerifyTakesTheRecordedMatrixAndNamesWhatDiffers) {
    SnapshotFolder f("snapshot-provenance");
    ASSERT_EQ(f.record({"--appearances", "dark,light"}).status, 0);
    // Python's own reader takes the file, and it holds the matrix as resolved.
    const std::string check =
        "python3 -c 'import json, sys; m = json.load(open(sys.argv[1]))[\"matrix\"]; "
        "sys.exit(m[\"appearances\"] != [\"dark\", \"light\"] or m[\"textSizes\"] != [\"large\"] "
        "or m[\"scale\"] != 1)' '" +
        (f.snaps / "snapshot.json").string() + "'";
    EXPECT_EQ(std::system(check.c_str()), 0) << readFile(f.snaps / "snapshot.json");
    const std::string summary =
        "12 snapshots, 0 failures; report: " + (f.report / "index.html").string() + "\n";

    // Without --appearances and --scale, verify renders what was recorded.
    const std::vector<std::string> bare{"--time-zone", "Europe/Berlin",   "snapshot",  "verify",
                                        "--cases",     f.cases.string(),  "--against", f.snaps.string(),
                                        "--report",    f.report.string(), "--jobs",    "1"};
    const HostOutcome same = runHost(bare);
    EXPECT_EQ(same.status, 0) << same.out << same.err;
    EXPECT_EQ(same.out, summary);

    const struct Case {
        std::vector<std::string> more;
        std::string first; // the output's first line
    } cases[] = {
        {{"--appearances", "dark"}, "verifying with --appearances dark (recorded: dark,light)"},
        {{"--scale", "2"}, "verifying with --scale 2 (recorded: 1)"},
        {{"--time-zone", "UTC"}, "time zone differs: recorded Europe/Berlin, now UTC"},
        {{"--strings", MAVELO_SOURCE_DIR "/extension/Localizable.xcstrings"},
         "strings differs: recorded bundled, now xxh3:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.more.front());
        std::vector<std::string> args = c.more;
        if (c.more.front() == "--time-zone")
            args.insert(args.end(), bare.begin() + 2, bare.end()); // global options come first
        else if (c.more.front() == "--strings")
            args.insert(args.end(), bare.begin(), bare.end());
        else
            args = SnapshotFolder::withJobs({"--time-zone", "Europe/Berlin", "snapshot", "verify", "--cases",
                                             f.cases.string(), "--against", f.snaps.string(), "--report",
                                             f.report.string()},
                                            c.more);
        const HostOutcome o = runHost(args);
        EXPECT_EQ(o.out.substr(0, o.out.find('\n')).substr(0, c.first.size()), c.first) << o.out << o.err;
    }
}

TEST(Snapshot, ARecordInTheCurrentLocaleIsVerifiedInIt) {
    SnapshotFolder f("snapshot-locale");
    ASSERT_EQ(runHost({"--locale", "de_DE", "--time-zone", "Europe/Berlin", "snapshot", "record", "--cases",
                       f.cases.string(), "--out", f.snaps.string(), "--scale", "1", "--jobs", "1"})
                  .status,
              0);
    const HostOutcome o = runHost({"--locale", "en_US", "--time-zone", "Europe/Berlin", "snapshot", "verify",
                                   "--cases", f.cases.string(), "--against", f.snaps.string(), "--report",
                                   f.report.string(), "--jobs", "1"});
    EXPECT_EQ(o.status, 0) << o.out << o.err;
    EXPECT_EQ(o.out, "verifying in the recorded locale de_DE (the current locale is en_US)\n6 snapshots, 0 "
                     "failures; report: " +
                         (f.report / "index.html").string() + "\n");
    // Named on the command line, the other locale is rendered, and said to differ.
    const HostOutcome other = f.verify({"--locales", "en_US"});
    EXPECT_EQ(other.status, 1);
    EXPECT_EQ(other.out.substr(0, other.out.find('\n')),
              "verifying with --locales en_US (recorded: the current locale, de_DE)");
}

TEST(Snapshot, ALongRunLogsItsProgressAndSumsUpItsFindings) {
    SnapshotFolder f("snapshot-loudness");
    auto record = [&](std::vector<std::string> more) {
        // What is lost alone: the accessibility audits are findings too, with tests of their own.
        std::vector<std::string> args{"snapshot", "record", "--out",         f.snaps.string(),
                                      "--scale",  "1",      "--appearances", "dark,light",
                                      "--jobs",   "1",      "--audit",       "none"};
        args.insert(args.end(), more.begin(), more.end());
        return runHost(args);
    };
    // Built-in samples in two appearances: over a hundred pictures, some cut off.
    const HostOutcome plain = record({});
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(plain.err.find('\r'), std::string::npos) << "a log gets no carriage returns";
    size_t tenths = 0;
    for (size_t at = plain.err.find("rendered "); at != std::string::npos;
         at = plain.err.find("rendered ", at + 1))
        ++tenths;
    EXPECT_EQ(tenths, 10u) << plain.err;
    EXPECT_NE(plain.err.find("rendered 100% ("), std::string::npos) << plain.err;
    EXPECT_NE(plain.err.find(" findings (--verbose prints each):\n  kind      presentation         count\n"
                             "  overflow  workout lock-screen  "),
              std::string::npos)
        << plain.err;
    EXPECT_EQ(plain.err.find("warning: overflow: "), std::string::npos) << "listed only with --verbose";

    const HostOutcome verbose = record({"--verbose"});
    EXPECT_NE(verbose.err.find("warning: overflow: workout lock-screen exercise [light]: content is "),
              std::string::npos)
        << verbose.err;
    const HostOutcome quiet = record({"--quiet"});
    EXPECT_EQ(quiet.err, "");
    EXPECT_EQ(quiet.out, plain.out);
}

TEST(Cases, FilesWhosePicturesWouldShareANameAreRefusedBeforeAnythingIsWritten) {
    SnapshotFolder f("snapshot-collision");
    for (const char* name : {"a b.json", "a-b-2.json", "a-b.json"})
        writeFile(f.cases / "home" / name, R"({"date": "2026-03-29T00:30:00+01:00", "favoriteEmoji": "x"})");
    const HostOutcome o = f.record();
    EXPECT_EQ(o.status, 65);
    EXPECT_EQ(o.err, "error: '" + (f.cases / "home/a b.json").string() + "' and '" +
                         (f.cases / "home/a-b.json").string() +
                         "' both name the pictures 'a-b-…': rename one of them\n");
    EXPECT_FALSE(fs::exists(f.snaps));
}

// Every src and href of a page names a file inside the page's folder that exists.
const char* linkCheck = R"(
import html.parser, os, sys, urllib.parse
root = os.path.realpath(os.path.dirname(os.path.abspath(sys.argv[1]))).encode()
class Links(html.parser.HTMLParser):
    def handle_starttag(self, tag, attrs):
        for name, value in attrs:
            if name in ("src", "href") and not value.startswith("#"):
                target = os.path.realpath(os.path.join(root, urllib.parse.unquote_to_bytes(value)))
                if not target.startswith(root + b"/") or not os.path.isfile(target):
                    print("broken:", value); sys.exit(1)
Links().feed(open(sys.argv[1], encoding="utf-8").read())
)";

TEST(Snapshot, AFailingRunsReportsPassBothJUnitSchemasAndStandAlone) {
    SnapshotFolder f("snapshot-junit");
    ASSERT_EQ(f.record().status, 0);
    nudgeFirstPixel(f.snaps / "workout/lifting-minimal.png");
    fs::remove(f.snaps / "home/night-widget.png");
    // An orphan whose name would set a terminal's title and is not UTF-8.
    const std::string hostile = "workout/\x1b]0;title\x07\x01\xff.png";
    fs::copy_file(f.snaps / "workout/lifting-expanded.png", f.snaps / hostile);

    const HostOutcome o = f.verify();
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out.find('\x1b'), std::string::npos) << "a raw escape reached the terminal";
    EXPECT_NE(o.out.find("workout/\\e]0;title\\x07\\x01\\xff.png: orphaned"), std::string::npos) << o.out;

    const std::string junit = readFile(f.report / "junit.xml");
    for (const char* schema : {"jenkins-junit-10.xsd", "ant-junit.xsd"}) {
        const std::string validate =
            "xmllint --noout --schema '" MAVELO_SOURCE_DIR "/tests/data/junit-schemas/" +
            std::string(schema) + "' '" + (f.report / "junit.xml").string() + "' 2>&1";
        EXPECT_EQ(std::system(validate.c_str()), 0) << schema << "\n" << junit;
    }
    EXPECT_NE(
        junit.find("<failure type=\"differs\" message=\"differs: 1 pixels, by up to 3/255\">reference: "
                   "reference/workout/lifting-minimal.png&#10;actual: actual/workout/lifting-minimal.png&#10;"
                   "diff: diff/workout/lifting-minimal.png&#10;</failure>"),
        std::string::npos)
        << junit;
    EXPECT_NE(junit.find("<testcase classname=\"workout\" name=\"workout/\\e]0;title\\x07\\x01\\xff.png\""),
              std::string::npos)
        << junit;

    // Copied alone, with the references gone, the page still finds every picture.
    const fs::path copy = f.path / "uploaded";
    fs::copy(f.report, copy, fs::copy_options::recursive);
    fs::remove_all(f.snaps);
    fs::remove_all(f.report);
    const std::string links =
        "python3 -c '" + std::string(linkCheck) + "' '" + (copy / "index.html").string() + "'";
    EXPECT_EQ(std::system(links.c_str()), 0) << readFile(copy / "index.html");
    const std::string page = readFile(copy / "index.html");
    EXPECT_NE(page.find("<figure class=\"reference\"><img src=\"reference/workout/lifting-minimal.png\" "
                        "alt=\"reference\" style=\"width: "),
              std::string::npos);
    EXPECT_LT(page.find("workout/lifting-minimal"), page.find("5 passing")) << "failures come first";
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
        EXPECT_NE(
            readFile(f.report / "junit.xml")
                .find("<failure type=\"unreadable\" message=\"" + escaped + "\">actual: actual/" + file),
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

// What a screen reader says is compared like the pixels: a label changed in the references
// (pixels untouched) fails verify naming the element, accept takes the text, and a record
// made before the texts were kept verifies on its pixels alone.
TEST(Snapshot, AChangedLabelWithTheSamePixelsFails) {
    SnapshotFolder f("snapshot-accessibility");
    ASSERT_EQ(f.record({"--accessibility"}).status, 0);
    expectTheManifestVouchesForEveryPicture(f.snaps);
    const fs::path text = f.snaps / "workout/lifting-lock-screen.accessibility.txt";
    const std::string recorded = readFile(text);
    ASSERT_NE(recorded.find("5  staticText  \"Bench Press\"  @(16, 84) 91x18\n"), std::string::npos)
        << recorded;
    EXPECT_TRUE(fs::is_regular_file(f.snaps / "workout/lifting-lock-screen.accessibility.png"));
    EXPECT_EQ(pngsOf(f.snaps).size(), 2 * pictures.size());
    ASSERT_EQ(f.verify().status, 0); // the accessibility pictures are not taken for orphans

    std::string changed = recorded;
    changed.replace(changed.find("Bench Press"), 11, "Bench Squat");
    writeFile(text, changed);
    const HostOutcome failed = f.verify();
    EXPECT_EQ(failed.status, 1);
    EXPECT_NE(
        failed.out.find("workout/lifting-lock-screen.png: differs: what a screen reader says: element 5: "
                        "expected 5  staticText  \"Bench Squat\"  @(16, 84) 91x18, found 5  staticText  "
                        "\"Bench Press\"  @(16, 84) 91x18\n"),
        std::string::npos)
        << failed.out;
    EXPECT_NE(failed.out.find("6 snapshots, 1 failure"), std::string::npos) << failed.out;
    EXPECT_EQ(readFile(f.report / "actual/workout/lifting-lock-screen.accessibility.txt"), recorded);
    EXPECT_EQ(readFile(f.report / "reference/workout/lifting-lock-screen.accessibility.txt"), changed);

    const HostOutcome accepted =
        runHost({"snapshot", "accept", "--report", f.report.string(), "--into", f.snaps.string()});
    ASSERT_EQ(accepted.status, 0) << accepted.err;
    EXPECT_EQ(accepted.out, "accepted 1 picture, removed 0 orphans in " + f.snaps.string() + "\n");
    EXPECT_EQ(readFile(text), recorded);
    EXPECT_EQ(f.verify().status, 0);

    // References recorded without the texts: the pixels decide.
    for (const auto& [name, bytes] : contentsOf(f.snaps))
        if (name.ends_with(".accessibility.txt"))
            fs::remove(f.snaps / name);
    EXPECT_EQ(f.verify().status, 0);
}

// The lines of a run's output that name a finding, in order.
std::vector<std::string> findingLines(const std::string& err) {
    std::vector<std::string> lines;
    std::istringstream in(err);
    for (std::string line; std::getline(in, line);)
        if (line.starts_with("warning: ") && line.find(": workout ") != std::string::npos)
            lines.push_back(line);
    return lines;
}

TEST(Snapshot, AnUnchangedPictureIsFoundWhatItsRecordSaysWithoutDrawingItAgain) {
    SnapshotFolder f("snapshot-contrast");
    const HostOutcome recorded = f.record({"--verbose"});
    ASSERT_EQ(recorded.status, 0) << recorded.err;
    const fs::path text = f.snaps / "workout/lifting-lock-screen.accessibility.txt";
    const std::string kept = readFile(text);
    const std::string measured =
        "element 8, Text \"8 reps, 60 kg\": 2.71:1, needs 4.5:1 (#606062 on #1C1C1E)";
    ASSERT_NE(kept.find("\ncontrast: 2 texts under the ratio they need\n"), std::string::npos) << kept;
    ASSERT_NE(kept.find("\n  " + measured + "\n"), std::string::npos) << kept;
    EXPECT_NE(readFile(f.snaps / "workout/lifting-minimal.accessibility.txt")
                  .find("\ncontrast: every text meets the ratio it needs\n"),
              std::string::npos);
    const HostOutcome same = f.verify({"--verbose"});
    ASSERT_EQ(same.status, 0) << same.out;
    EXPECT_EQ(findingLines(same.err), findingLines(recorded.err));

    // What the record says is what verify tells of a picture it knows unchanged ...
    const std::string said = std::string(measured).replace(measured.find("2.71"), 4, "2.70");
    std::string edited = kept;
    edited.replace(edited.find(measured), measured.size(), said);
    writeFile(text, edited);
    const std::string editedLine = "warning: low contrast: workout lock-screen lifting: " + said;
    auto says = [](const HostOutcome& o, const std::string& line) {
        return o.err.find(line + "\n") != std::string::npos;
    };
    const HostOutcome told = f.verify({"--verbose"});
    EXPECT_EQ(told.status, 0) << told.out;
    EXPECT_TRUE(says(told, editedLine)) << told.err;
    // ... and it measures again where it cannot take the record's word: the picture changed,
    // or another version of the tool recorded it, or the record does not say.
    const std::string measuredLine = "warning: low contrast: workout lock-screen lifting: " + measured;
    const std::string provenance = readFile(f.snaps / "snapshot.json");
    std::string otherTool = provenance;
    otherTool.replace(otherTool.find("\"mavelo-widgets\": \""), 19, "\"mavelo-widgets\": \"0.0.");
    writeFile(f.snaps / "snapshot.json", otherTool);
    const HostOutcome otherVersion = f.verify({"--verbose"});
    EXPECT_EQ(otherVersion.status, 0) << otherVersion.out;
    EXPECT_TRUE(says(otherVersion, measuredLine)) << otherVersion.err;
    writeFile(f.snaps / "snapshot.json", provenance);
    writeFile(text, kept.substr(0, kept.find("contrast: ")));
    const HostOutcome unsaid = f.verify({"--verbose"});
    EXPECT_EQ(unsaid.status, 0) << unsaid.out;
    EXPECT_TRUE(says(unsaid, measuredLine)) << unsaid.err;
    writeFile(text, edited);
    nudgeFirstPixel(f.snaps / "workout/lifting-lock-screen.png");
    const HostOutcome changed = f.verify({"--verbose"});
    EXPECT_EQ(changed.status, 1);
    EXPECT_TRUE(says(changed, measuredLine)) << changed.err;
    // The elements alone are compared: the report's text says what was measured, and
    // accept takes it.
    EXPECT_EQ(changed.out.find("what a screen reader says"), std::string::npos) << changed.out;
    EXPECT_EQ(readFile(f.report / "actual/workout/lifting-lock-screen.accessibility.txt"), kept);
    ASSERT_EQ(
        runHost({"snapshot", "accept", "--report", f.report.string(), "--into", f.snaps.string()}).status, 0);
    EXPECT_EQ(readFile(text), kept);

    // Without the contrast audit, nothing is said of contrast, and nothing differs.
    const HostOutcome unaudited = f.verify({"--audit", "none", "--verbose"});
    EXPECT_EQ(unaudited.status, 0) << unaudited.out;
    EXPECT_EQ(unaudited.err.find("low contrast"), std::string::npos) << unaudited.err;
}

TEST(Snapshot, ARecordThatHashedItsFontsWholeIsNotToldTheyDiffer) {
    SnapshotFolder f("snapshot-font-hashes");
    ASSERT_EQ(f.record().status, 0);
    const std::string provenance = readFile(f.snaps / "snapshot.json");
    const std::string key = "\"Inter-Regular.otf\": \"";
    const size_t at = provenance.find(key) + key.size();
    ASSERT_EQ(provenance.substr(at, 5), "sfnt:") << provenance;
    const std::string now = provenance.substr(at, 21);
    for (const auto& [recorded, note] : std::vector<std::pair<std::string, std::string>>{
             {platform::render::pinnedFontFileHash("Inter-Regular.otf").value(), ""},
             {"xxh3:0123456789abcdef",
              "font Inter-Regular.otf differs: recorded xxh3:0123456789abcdef, now " + now + "\n"}}) {
        std::string older = provenance;
        older.replace(at, 21, recorded);
        writeFile(f.snaps / "snapshot.json", older);
        const HostOutcome o = f.verify();
        EXPECT_EQ(o.status, 0);
        EXPECT_EQ(o.out,
                  note + "6 snapshots, 0 failures; report: " + (f.report / "index.html").string() + "\n");
    }
}
