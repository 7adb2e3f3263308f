// The jobs of a matrix run: whichever job renders a shot, its result comes back whole
// and in the shard's order; a failing job stops the run, and a crash names its shot.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "host/snapshot/Matrix.hpp"
#include "platform/foundation/Locale.hpp"

using namespace host;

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

// What a shot answers: every field set.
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
        size_t progressed = 0; // not atomic: progress is told one shot at a time
        std::mutex seenMutex;
        std::condition_variable seenAll;
        std::set<std::thread::id> threads;
        const size_t expectedJobs = std::min(size_t(c.jobs), c.points * c.cases);
        auto results = runShots(
            matrix,
            [&](const Shot& shot, ShotLayout&) {
                // Each job waits (a while at most) until every job has a shot: on a busy
                // machine one job could otherwise finish them all before another starts.
                std::unique_lock lock(seenMutex);
                threads.insert(std::this_thread::get_id());
                seenAll.notify_all();
                seenAll.wait_for(lock, std::chrono::seconds(10),
                                 [&] { return threads.size() >= expectedJobs; });
                return resultFor(shot);
            },
            [&](const Shot&) { ++progressed; });
        ASSERT_TRUE(results.ok()) << results.error().message;
        ASSERT_EQ(results->size(), matrix.mine.size()) << c.jobs << " jobs";
        EXPECT_EQ(progressed, matrix.mine.size());
        for (size_t i = 0; i < results->size(); ++i)
            expectSame((*results)[i], resultFor(matrix.shots[matrix.mine[i]]));
        // Every job took part, as long as there were runs enough for each.
        EXPECT_EQ(threads.size(), expectedJobs) << c.jobs << " jobs";
    }
}

TEST(RunShots, AFailingJobStopsTheRunAndItsErrorComesBack) {
    const Matrix matrix = shotsOnly(2, 1, 40, 1);
    std::atomic<size_t> rendered{0};
    auto run = [&] {
        return runShots(
            matrix,
            [&](const Shot& shot, ShotLayout&) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                if (shot.caseIndex == 3)
                    throw std::runtime_error("cannot draw " + shot.where);
                ++rendered;
                return resultFor(shot);
            },
            [](const Shot&) {});
    };
    try {
        run();
        FAIL() << "the error did not come back";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "cannot draw shot 0/3/0");
    }
    // The other job stopped after the shot it was on; the rest were never started.
    EXPECT_LT(rendered.load(), 8u);
}

TEST(RunShotsDeathTest, AJobThatCrashesNamesTheShotItWasOn) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const Matrix matrix = shotsOnly(2, 1, 8, 1);
    EXPECT_EXIT(
        {
            auto results = runShots(
                matrix,
                [](const Shot& shot, ShotLayout&) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    if (shot.caseIndex == 5)
                        std::abort();
                    return resultFor(shot);
                },
                [](const Shot&) {});
            std::exit(results.ok() ? 0 : 1);
        },
        testing::KilledBySignal(SIGABRT), "a job crashed while rendering shot 0/5/0\n");
}

TEST(ShotLayout, EachJobBuildsUnderItsOwnPointsLocaleWhateverAnotherJobSetSince) {
    Matrix matrix = shotsOnly(2, 2, 2, 1);
    matrix.points = {MatrixPoint{"de_DE", {}, {}, "de_DE"}, MatrixPoint{"ar_EG", {}, {}, "ar_EG"}};
    std::vector<std::string> builtIn;
    for (size_t c = 0; c < 2; ++c)
        matrix.cases.push_back({.present = [&builtIn] {
            builtIn.push_back(platform::Locale::current().identifier());
            return std::vector<platform::Presentation>{};
        }});
    auto shot = [&](size_t point, size_t caseIndex) { return matrix.shots[point * 2 + caseIndex]; };
    ShotLayout first(matrix), second(matrix);
    (void)first.layOut(shot(0, 0));
    (void)second.layOut(shot(1, 0));
    (void)first.layOut(shot(0, 1)); // the same point as its last, after the other job moved on
    EXPECT_EQ(builtIn, (std::vector<std::string>{"de_DE", "ar_EG", "de_DE"}));
}
