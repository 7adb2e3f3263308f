// Every picture the commands write, as readers we did not write see it: each PNG of
// render, preview, snapshot record (accessibility pictures included), verify's actual/, reference/ and diff/
// copies and the play filmstrip passes pngcheck and libpng's full read (IEND included), and each SVG of the
// gallery, drawn by librsvg, is the PNG of the same presentation.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>

#include "MaveloBuildPaths.hpp"
#include "tests/support/Files.hpp"
#include "tests/support/Png.hpp"
#include "tests/support/RunHost.hpp"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

const std::string examples = std::string(MAVELO_SOURCE_DIR) + "/examples/";

// A small cases folder: one workout state (five presentations) and one home entry.
fs::path writeCases(const TemporaryFolder& folder) {
    const fs::path cases = folder("cases");
    writeFile(cases / "workout/attributes.json", readFile(examples + "workout-attributes.json"));
    writeFile(cases / "workout/lifting.json", readFile(examples + "workout-state.json"));
    writeFile(cases / "home/night.json",
              R"({"date": "2026-03-29T23:30:00+01:00", "favoriteEmoji": "🏋️"})");
    return cases;
}

std::vector<fs::path> filesBelow(const fs::path& root, const std::string& extension) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file() && entry.path().extension() == extension)
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace

TEST(OutsideReaders, EveryPngOfEveryWriterPassesPngcheckAndLibpngsFullRead) {
    TemporaryFolder folder;
    const fs::path cases = writeCases(folder);
    const std::string workout[] = {"--attributes", examples + "workout-attributes.json"};
    // Each writer into a folder of its own, so that each is seen to write something.
    struct Run {
        std::string writer;
        std::vector<std::string> arguments;
        int status;
    };
    const std::vector<Run> runs = {
        {"render",
         {"render", "workout", "lock-screen", workout[0], workout[1], "--state",
          examples + "workout-state.json", "--format", "png", "--out",
          folder("render/lock-screen.png").string()},
         0},
        {"render",
         {"render", "workout", "expanded", workout[0], workout[1], "--state", examples + "workout-state.json",
          "--format", "accessibility-png", "--out", folder("render/expanded-accessibility.png").string()},
         0},
        {"preview",
         {"preview", "--cases", cases.string(), "--accessibility", "--out", folder("preview").string()},
         0},
        {"snapshot",
         {"snapshot", "record", "--cases", cases.string(), "--accessibility", "--out",
          folder("snapshot").string()},
         0},
        // Verified in the other appearance: the pictures that change get their reference,
        // actual picture and diff in the report.
        {"verify",
         {"snapshot", "verify", "--cases", cases.string(), "--appearances", "light", "--against",
          folder("snapshot").string(), "--report", folder("verify").string()},
         1},
        {"play",
         {"play", "workout", examples + "workout-stream.jsonl", workout[0], workout[1], "--presentation",
          "lock-screen", "--format", "png", "--out", folder("play").string()},
         65},
    };
    fs::create_directories(folder("render"));
    for (const Run& run : runs) {
        const HostOutcome o = runHost(run.arguments);
        ASSERT_EQ(o.status, run.status) << run.writer << ": " << o.err;
    }
    // In the light appearance the Lock Screen and the home widget change; the island stays black.
    const std::map<std::string, size_t> least = {
        {"render", 2},      {"preview", 12},         {"snapshot", 12}, {"verify/actual", 2},
        {"verify/diff", 2}, {"verify/reference", 2}, {"play", 2}};
    for (const auto& [writer, count] : least) {
        SCOPED_TRACE(writer);
        const std::vector<fs::path> pngs = filesBelow(folder(writer), ".png");
        EXPECT_GE(pngs.size(), count);
        for (const fs::path& png : pngs) {
            SCOPED_TRACE(png.lexically_relative(folder.path).string());
            const PngRead read = readPngFully(readFile(png));
            EXPECT_EQ(read.error, "");
            EXPECT_GT(read.width, 0);
            const ProgramOutcome check = pngcheck(png);
            EXPECT_EQ(check.status, 0) << check.output;
            EXPECT_EQ(check.output, "");
        }
    }
}

// The full read is the one that sees a fault past the pixels: a file whose IEND checksum
// is wrong passes the simplified reader's read but neither libpng's full read nor pngcheck.
TEST(OutsideReaders, TheFullReadAndPngcheckRefuseABadChecksumAfterThePixels) {
    TemporaryFolder folder;
    const fs::path png = folder("lock-screen.png");
    ASSERT_EQ(runHost({"render", "workout", "minimal", "--attributes", examples + "workout-attributes.json",
                       "--state", examples + "workout-state.json", "--format", "png", "--out", png.string()})
                  .status,
              0);
    std::string bytes = readFile(png);
    ASSERT_EQ(readPngFully(bytes).error, "");
    ASSERT_EQ(bytes.substr(bytes.size() - 8, 4), "IEND");
    bytes.replace(bytes.size() - 4, 4, std::string(4, '\0'));
    writeFile(png, bytes);
    EXPECT_EQ(readPngFully(bytes).error, "IEND: CRC error");
    const ProgramOutcome check = pngcheck(png);
    EXPECT_NE(check.status, 0);
    EXPECT_NE(check.output.find("CRC error in chunk IEND"), std::string::npos) << check.output;
}

// librsvg draws each SVG of the gallery at the PNG's scale; the two pictures agree but
// for the smoothing of edges and the resampling of the emoji's bitmap, which two
// renderers each do their own way: single pixels differ by up to 134/255. Averaged over
// blocks of 4 x 4 pixels (2 x 2 points) the two differ by at most 32/255 on text and 75
// on the emoji, whose bitmap librsvg resamples softer and, where it sits between pixels,
// a pixel over (measured); with one glyph left out of the SVG, the "T" or the "m" of
// "Time:", a block differs by 155 or 199.
TEST(OutsideReaders, LibrsvgDrawsEachSvgAsOurPngOfTheSamePresentation) {
    TemporaryFolder folder;
    const fs::path cases = writeCases(folder);
    ASSERT_EQ(
        runHost({"preview", "--cases", cases.string(), "--scale", "2", "--out", folder("gallery").string()})
            .status,
        0);
    const std::vector<fs::path> svgs = filesBelow(folder("gallery"), ".svg");
    ASSERT_GE(svgs.size(), 6u);
    for (const fs::path& svg : svgs) {
        SCOPED_TRACE(svg.filename().string());
        const fs::path theirs = folder("rsvg") / svg.filename().replace_extension(".png");
        fs::create_directories(theirs.parent_path());
        const ProgramOutcome converted =
            runProgram("rsvg-convert --zoom=2 --format=png --output=" + shellQuoted(theirs.string()) + " " +
                       shellQuoted(svg.string()));
        ASSERT_EQ(converted.status, 0) << converted.output;
        const PngRead ours = readPngFully(readFile(fs::path(svg).replace_extension(".png")));
        const PngRead drawn = readPngFully(readFile(theirs));
        ASSERT_EQ(ours.error, "");
        ASSERT_EQ(drawn.error, "");
        ASSERT_EQ(drawn.width, ours.width);
        ASSERT_EQ(drawn.height, ours.height);
        constexpr int block = 4;
        int largest = 0;
        for (int by = 0; by + block <= ours.height; by += block)
            for (int bx = 0; bx + block <= ours.width; bx += block)
                for (int channel = 0; channel < 4; ++channel) {
                    int difference = 0;
                    for (int y = by; y < by + block; ++y)
                        for (int x = bx; x < bx + block; ++x) {
                            const size_t at =
                                (size_t(y) * size_t(ours.width) + size_t(x)) * 4 + size_t(channel);
                            difference += static_cast<unsigned char>(ours.pixels[at]) -
                                          static_cast<unsigned char>(drawn.pixels[at]);
                        }
                    largest = std::max(largest, std::abs(difference) / (block * block));
                }
        EXPECT_LE(largest, 96) << "a block of " << block << " x " << block << " pixels differs by "
                               << largest;
    }
}
