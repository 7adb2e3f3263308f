// Decoding a workout content state, side by side with the bare parse of the same bytes
// (the floor our decoding stands on) and a straightforward nlohmann/json decoder (the
// common choice). Equality and hashing of ASCII states must allocate nothing; every
// benchmark reports its allocations per iteration. sideBySide runs the three, and our
// encoding of the decoded state, in turn, in short batches, and reports the ratios
// (medians over the batches; min and max of the per-batch ratios beside them):
//   ours/floor     our decode against the bare parse
//   nlohmann/ours  the nlohmann decoder against ours
//   encode/decode  writing the state back out against our decode of it
#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <ctime>
#include <new>
#include <nlohmann/json.hpp>
#include <simdjson.h>
#include <string>
#include <vector>

#include "contracts/WorkoutActivity.hpp"
#include "platform/foundation/JsonCoding.hpp"

namespace {

std::atomic<size_t> allocations{0};

using State = mavelo::WorkoutActivityAttributes::ContentState;

// Content states as the host app sends them, one round after another: a new state
// each round is the case users meet, so every decoder here goes through the same
// rotation and none reads one text over and over. Their texts are short enough to
// be kept without an allocation, as the first one's always were, so that the ratios
// stay about reading.
const std::string states[] = {
    R"({"elapsedSeconds": 754, "restSecondsRemaining": 0, "currentExerciseName": "Bench Press", )"
    R"("currentSetInfo": "Set 2 of 4", "currentSetTarget": "8 reps, 60 kg", )"
    R"("currentExerciseThumbnailURL": "", "progressFraction": 0.35})",
    R"({"elapsedSeconds": 812, "restSecondsRemaining": 90, "currentExerciseName": "Bench Press", )"
    R"("currentSetInfo": "Rest", "currentSetTarget": "Next: set 3", )"
    R"("currentExerciseThumbnailURL": "", "progressFraction": 0.4})",
    R"({"elapsedSeconds": 1391, "restSecondsRemaining": 0, "currentExerciseName": "Deadlift", )"
    R"("currentSetInfo": "Set 1 of 3", "currentSetTarget": "5 reps, 120 kg", )"
    R"("currentExerciseThumbnailURL": "", "progressFraction": 0.625})",
    R"({"elapsedSeconds": 2405, "restSecondsRemaining": 45, "currentExerciseName": "Plank", )"
    R"("currentSetInfo": "Set 3 of 3", "currentSetTarget": "60 s", )"
    R"("currentExerciseThumbnailURL": "", "progressFraction": 0.9125})",
};

// The next state of the rotation.
class Rotation {
  public:
    const std::string& next() { return states[at_++ % std::size(states)]; }

  private:
    size_t at_ = 0;
};

// Allocations made during the timed loop, per iteration.
class AllocationCounter {
  public:
    explicit AllocationCounter(benchmark::State& state) : state_(state), start_(allocations.load()) {}
    ~AllocationCounter() {
        state_.counters["allocs/iter"] =
            benchmark::Counter(double(allocations.load() - start_), benchmark::Counter::kAvgIterations);
    }

  private:
    benchmark::State& state_;
    size_t start_;
};

void decodeOurs(benchmark::State& state) {
    Rotation rotation;
    AllocationCounter counter(state);
    for (auto _ : state) {
        auto decoded = platform::decodeJson<State>(rotation.next());
        if (!decoded)
            state.SkipWithError(decoded.error().describe().c_str());
        benchmark::DoNotOptimize(decoded);
    }
}

// The floor: simdjson's DOM parse of the same bytes with a parser kept between texts,
// as our decoding keeps one per thread.
void parseSimdjsonFloor(benchmark::State& state) {
    simdjson::dom::parser parser;
    Rotation rotation;
    AllocationCounter counter(state);
    for (auto _ : state) {
        const std::string& text = rotation.next();
        simdjson::dom::element root;
        if (parser.parse(text.data(), text.size()).get(root) != simdjson::SUCCESS)
            state.SkipWithError("simdjson refused the example");
        benchmark::DoNotOptimize(root);
    }
}

// How most code would decode the record with nlohmann/json; for comparison only.
State decodeWithNlohmann(const std::string& text) {
    const nlohmann::json json = nlohmann::json::parse(text);
    return State{json.at("elapsedSeconds").get<int64_t>(),
                 json.at("restSecondsRemaining").get<int64_t>(),
                 json.at("currentExerciseName").get<std::string>(),
                 json.at("currentSetInfo").get<std::string>(),
                 json.at("currentSetTarget").get<std::string>(),
                 json.at("currentExerciseThumbnailURL").get<std::string>(),
                 json.at("progressFraction").get<double>()};
}

void decodeNlohmann(benchmark::State& state) {
    Rotation rotation;
    AllocationCounter counter(state);
    for (auto _ : state) {
        State decoded = decodeWithNlohmann(rotation.next());
        benchmark::DoNotOptimize(decoded);
    }
}

void encodeOurs(benchmark::State& state) {
    const State decoded = *platform::decodeJson<State>(states[0]);
    AllocationCounter counter(state);
    for (auto _ : state) {
        auto text = platform::encodeJson(decoded);
        benchmark::DoNotOptimize(text);
    }
}

void equalityAndHashOfAsciiStates(benchmark::State& state) {
    const State a{754, 0, "Bench Press", "Set 2 of 4", "8 reps, 60 kg", "https://example.com/bench.png",
                  0.35};
    const State b = a;
    AllocationCounter counter(state);
    for (auto _ : state) {
        bool equal = a == b;
        uint64_t hashes = a.hashValue() ^ b.hashValue(17);
        benchmark::DoNotOptimize(equal);
        benchmark::DoNotOptimize(hashes);
    }
}

// The three decoders in turn, batch after batch, so that a change in the machine's
// load touches all of them alike.
void sideBySide(benchmark::State& state) {
    simdjson::dom::parser parser;
    Rotation oursRotation, floorRotation, nlohmannRotation;
    const State decoded = *platform::decodeJson<State>(states[0]);
    std::vector<double> ours, floor, nlohmann, encode;
    // CPU nanoseconds of this thread per call over a batch of calls: a batch that is
    // preempted loses wall time, not CPU time.
    auto timeBatch = [](int calls, auto&& call) {
        const auto now = [] {
            timespec t;
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
            return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
        };
        const double start = now();
        for (int i = 0; i < calls; ++i)
            call();
        return (now() - start) / calls;
    };
    for (auto _ : state) {
        ours.push_back(timeBatch(2000, [&] {
            auto decoded = platform::decodeJson<State>(oursRotation.next());
            benchmark::DoNotOptimize(decoded);
        }));
        floor.push_back(timeBatch(2000, [&] {
            const std::string& text = floorRotation.next();
            simdjson::dom::element root;
            auto error = parser.parse(text.data(), text.size()).get(root);
            benchmark::DoNotOptimize(error);
            benchmark::DoNotOptimize(root);
        }));
        nlohmann.push_back(timeBatch(200, [&] {
            State decoded = decodeWithNlohmann(nlohmannRotation.next());
            benchmark::DoNotOptimize(decoded);
        }));
        encode.push_back(timeBatch(2000, [&] {
            auto text = platform::encodeJson(decoded);
            benchmark::DoNotOptimize(text);
        }));
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    // A ratio as median over the batches, with the spread of the per-batch ratios.
    auto ratio = [&](const std::string& name, const std::vector<double>& a, const std::vector<double>& b) {
        std::vector<double> r;
        for (size_t i = 0; i < a.size(); ++i)
            r.push_back(a[i] / b[i]);
        state.counters[name] = median(a) / median(b);
        state.counters[name + "_min"] = *std::min_element(r.begin(), r.end());
        state.counters[name + "_max"] = *std::max_element(r.begin(), r.end());
    };
    state.counters["ours_ns"] = median(ours);
    state.counters["floor_ns"] = median(floor);
    state.counters["nlohmann_ns"] = median(nlohmann);
    state.counters["encode_ns"] = median(encode);
    ratio("ours/floor", ours, floor);
    ratio("nlohmann/ours", nlohmann, ours);
    ratio("encode/decode", encode, ours);
}

} // namespace

BENCHMARK(sideBySide)->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(decodeOurs);
BENCHMARK(parseSimdjsonFloor);
BENCHMARK(decodeNlohmann);
BENCHMARK(encodeOurs);
BENCHMARK(equalityAndHashOfAsciiStates);

// Counting every allocation of the process; the benchmarks read the count around their
// loops. Kept out of line, where the compiler cannot pair a free with an inlined new.
[[gnu::noinline]] void* operator new(size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept {
    std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, size_t) noexcept {
    std::free(p);
}
