// The jobs of a matrix run: whichever process renders a shot, its result comes back
// whole and in the shard's order, and a job that dies is an error naming a shot.
#include <chrono>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

#include "platform/host/Matrix.hpp"

using namespace platform::host;

namespace {

// Shots only: runs of shots of one case at one point, as the matrix lays them out.
Matrix shotsOnly(int jobs, size_t points, size_t cases, size_t presentations) {
    Matrix matrix;
    matrix.jobs = jobs;
    for (size_t p = 0; p < points; ++p)
        for (size_t c = 0; c < cases; ++c)
            for (size_t k = 0; k < presentations; ++k) {
                const std::string name =
                    std::to_string(p) + "/" + std::to_string(c) + "/" + std::to_string(k);
                matrix.mine.push_back(matrix.shots.size());
                matrix.shots.push_back({p, c, k, name, "shot " + name});
            }
    return matrix;
}

// What a shot answers: every field set, with texts that look like the pipe's framing.
ShotResult resultFor(const Shot& shot) {
    ShotResult r;
    r.error = "12:" + shot.path;
    r.width = 364.5 + double(shot.presentation);
    r.height = 1.0 / 3.0;
    r.shown = {0.25, -1.5, 100, double(shot.point)};
    r.findings = {shot.where + ": cut off\n", ""};
    r.outcome = int(shot.caseIndex % 3);
    r.differingPixels = 1u << 20;
    r.largestDifference = 255;
    r.sameSize = shot.presentation % 2 == 0;
    r.files = {shot.path + ".png"};
    return r;
}

void expectSame(const ShotResult& a, const ShotResult& b) {
    EXPECT_EQ(a.status, b.status);
    EXPECT_EQ(a.error, b.error);
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    EXPECT_EQ(a.shown.x, b.shown.x);
    EXPECT_EQ(a.shown.y, b.shown.y);
    EXPECT_EQ(a.shown.width, b.shown.width);
    EXPECT_EQ(a.shown.height, b.shown.height);
    EXPECT_EQ(a.findings, b.findings);
    EXPECT_EQ(a.outcome, b.outcome);
    EXPECT_EQ(a.differingPixels, b.differingPixels);
    EXPECT_EQ(a.largestDifference, b.largestDifference);
    EXPECT_EQ(a.sameSize, b.sameSize);
    EXPECT_EQ(a.files, b.files);
}

} // namespace

TEST(RunShots, EveryShotComesBackOnceInTheShardsOrderWhateverTheJobs) {
    struct Case {
        int jobs;
        size_t points, cases, presentations;
    };
    for (const Case& c : {Case{1, 2, 3, 5}, Case{2, 2, 3, 5}, Case{3, 4, 5, 1}, Case{2, 1, 1, 7}}) {
        const Matrix matrix = shotsOnly(c.jobs, c.points, c.cases, c.presentations);
        size_t progressed = 0;
        auto results = runShots(
            matrix,
            [](const Shot& shot, ShotLayout&) {
                // Slow enough that the other jobs start before this one has done it all.
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                return resultFor(shot);
            },
            [&](const Shot&) { ++progressed; });
        ASSERT_TRUE(results.ok()) << results.error().message;
        ASSERT_EQ(results->size(), matrix.mine.size()) << c.jobs << " jobs";
        EXPECT_EQ(progressed, matrix.mine.size());
        for (size_t i = 0; i < results->size(); ++i)
            expectSame((*results)[i], resultFor(matrix.shots[matrix.mine[i]]));
    }
}

TEST(RunShots, AJobThatDiesIsAnErrorNamingAShotItTook) {
    // One shot per run; this process is slow, so the other job surely takes a run.
    const Matrix matrix = shotsOnly(2, 1, 8, 1);
    const pid_t parent = ::getpid();
    auto results = runShots(
        matrix,
        [parent](const Shot& shot, ShotLayout&) {
            if (::getpid() != parent)
                ::_exit(3);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            return resultFor(shot);
        },
        [](const Shot&) {});
    ASSERT_FALSE(results.ok());
    EXPECT_EQ(results.error().status, platform::host::exitSoftware);
    // Not the first run: this process rendered that one before the other job started.
    const std::string& message = results.error().message;
    EXPECT_TRUE(message.starts_with("a job ended before it rendered shot 0/")) << message;
    EXPECT_NE(message, "a job ended before it rendered shot 0/0/0");
}
