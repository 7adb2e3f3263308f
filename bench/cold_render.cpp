// A cold `mavelo-widgets render workout lock-screen --format png` against a bare
// cairo+pango program that writes one line of text as PNG (bench/floor/one_line_png.cpp):
// whole processes, run in alternating pairs, each timed by the CPU time (user + system)
// the kernel reports for it. Counters: ours_ms, bare_ms, and ours/bare as the median of
// the pairs' ratios with their min and max; ours_MB and bare_MB, peak resident memory.
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct Run {
    double cpu = 0;
    double peakMB = 0;
    bool ok = false;
};

Run run(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid)
        return {};
    auto seconds = [](timeval t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
    return {seconds(usage.ru_utime) + seconds(usage.ru_stime), double(usage.ru_maxrss) / 1024,
            WIFEXITED(status) && WEXITSTATUS(status) == 0};
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void coldRender(benchmark::State& state) {
    // A folder of our own for the pictures, removed afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "mavelo-cold-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        state.SkipWithError("cannot make a temporary folder");
        return;
    }
    const std::filesystem::path dir = pattern;
    // The workout sample's records, as the host app would pass them.
    for (const auto& [name, json] :
         {std::pair{"attributes.json", R"({"workoutTitle": "Upper Body A", "dayTitle": "Week 2, Day 3"})"},
          std::pair{
              "state.json",
              R"({"elapsedSeconds": 754, "restSecondsRemaining": 0, "currentExerciseName": "Bench Press", )"
              R"("currentSetInfo": "Set 2 of 4", "currentSetTarget": "8 reps, 60 kg", )"
              R"("currentExerciseThumbnailURL": "", "progressFraction": 0.35})"}})
        std::ofstream(dir / name) << json;
    std::vector<double> ours, bare, ratios, oursMB, bareMB;
    for (auto _ : state) {
        const Run a = run({MAVELO_HOST, "render", "workout", "lock-screen", "--attributes",
                           (dir / "attributes.json").string(), "--state", (dir / "state.json").string(),
                           "--format", "png", "--out", (dir / "ours.png").string()});
        const Run b = run({BARE_PNG, (dir / "bare.png").string()});
        if (!a.ok || !b.ok) {
            state.SkipWithError("a run failed");
            break;
        }
        ours.push_back(a.cpu);
        bare.push_back(b.cpu);
        oursMB.push_back(a.peakMB);
        bareMB.push_back(b.peakMB);
        // CPU time is counted in clock ticks of a few milliseconds: a pair with a zero is no ratio.
        if (b.cpu > 0)
            ratios.push_back(a.cpu / b.cpu);
        state.SetIterationTime(a.cpu + b.cpu);
    }
    std::filesystem::remove_all(dir);
    state.counters["ours_ms"] = median(ours) * 1e3;
    state.counters["bare_ms"] = median(bare) * 1e3;
    state.counters["ours/bare"] = median(ours) / median(bare);
    if (!ratios.empty()) {
        state.counters["pair_ratio"] = median(ratios);
        state.counters["pair_ratio_min"] = *std::min_element(ratios.begin(), ratios.end());
        state.counters["pair_ratio_max"] = *std::max_element(ratios.begin(), ratios.end());
    }
    state.counters["ours_MB"] = median(oursMB);
    state.counters["bare_MB"] = median(bareMB);
}

} // namespace

BENCHMARK(coldRender)->Iterations(40)->UseManualTime()->Unit(benchmark::kMillisecond);
