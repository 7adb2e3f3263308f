// The preview server against the same renders done in this process, over loopback with
// cpp-httplib's client. The server runs in this process on a free port.
//
// editToResponse   1,000 render requests for all five workout presentations as SVG on one
//     keep-alive connection, each with a new state (the clock ticking, a new exercise name),
//     each paired with the same five renders done in-process (decode, views, layout, SVG,
//     findings: the request's path without HTTP and JSON), the two sides alternating.
//     Wall time per request (the work runs on the server's thread). Counters:
//       http_median_ms, http_p95_ms, inproc_median_ms, inproc_p95_ms
//       http/inproc        median of the pairs' ratios, with _min and _max
//       handler/inproc     the service's handler called directly (JSON, no HTTP), median ratio
//       http_cpu_median_ms, inproc_cpu_median_ms, cpu_http/inproc (_min, _max)   the same
//                          pairs in CPU time of the whole process (server and client threads),
//                          which a shared machine's waits for a core do not inflate
// concurrentClients   8 clients on connections of their own sending the same request:
//       req_per_s and the median latency under that load
// memoryOverRequests   the server's resident memory before and after a long run of requests
//     (renders of one presentation, pushes and samples in turn; MAVELO_SERVE_REQUESTS sets
//     how many, default 100,000): rss_before_MB, rss_after_MB, and after/before.
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <httplib.h>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "extension/LiveActivityBundle.hpp"
#include "platform/host/Output.hpp"
#include "platform/host/Server.hpp"
#include "platform/layout/Findings.hpp"
#include "platform/render/SvgIds.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using platform::host::HttpServer;
using platform::host::Service;

const platform::WidgetBundleBody bundle = [] { return mavelo::Live_ActivityBundle().body(); };
const std::string attributes = R"({"workoutTitle": "Upper Body A", "dayTitle": "Week 2, Day 3"})";
const char* const names[] = {"Bench Press", "Overhead Press", "Barbell Row", "Romanian Deadlift", "Squat"};

std::string state(size_t i) {
    return R"({"elapsedSeconds": )" + std::to_string(600 + i) +
           R"(, "restSecondsRemaining": 0, "currentExerciseName": ")" + names[(i / 50) % 5] + " " +
           std::to_string(i) +
           R"(", "currentSetInfo": "Set 2 of 4", "currentSetTarget": "8 reps, 60 kg", )"
           R"("currentExerciseThumbnailURL": "", "progressFraction": 0.35})";
}
std::string renderBody(size_t i, const char* presentation = nullptr) {
    std::string body = R"({"widget":"workout","attributes":)" + attributes + R"(,"state":)" + state(i);
    if (presentation)
        body += std::string(R"(,"presentation":")") + presentation + "\"";
    return body + "}";
}

struct Running {
    Service service{bundle, platform::RenderEnvironment::current()};
    HttpServer server{service};
    int port = 0;
    std::thread listener;
    Running() {
        port = server.bind("127.0.0.1", 0).value();
        listener = std::thread([this] { server.run(); });
    }
    ~Running() {
        server.stop();
        listener.join();
    }
};

Running& running() {
    static Running r;
    return r;
}

// CPU time of the whole process, every thread (the server's and the client's) included:
// what a request costs, without the waits for a core that a shared machine adds.
double processCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

double milliseconds(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

double quantile(std::vector<double> v, double q) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(q * double(v.size() - 1) + 0.5))];
}

// The five renders the request asks for, without HTTP and JSON.
size_t renderInProcess(const platform::AnyActivityConfiguration& workout, const std::string& stateText,
                       const platform::RenderEnvironment& environment) {
    auto a = workout.decodeAttributes(attributes);
    auto s = workout.decodeState(stateText);
    size_t bytes = 0;
    for (platform::ActivityPresentation which : platform::allActivityPresentations) {
        const auto presentation = platform::activityPresentation(workout, *a, *s, which);
        auto laidOut = platform::host::layoutPresentation(presentation, environment);
        auto svg = platform::host::drawPresentation(*laidOut, "svg", 3);
        bytes +=
            platform::render::prefixSvgIds(*svg, "p-").size() + platform::layout::findLosses(*laidOut).size();
    }
    return bytes;
}

platform::AnyActivityConfiguration workoutConfiguration() {
    const platform::TupleWidget widgets = bundle();
    const platform::AnyWidget* workout = platform::host::findWidget(widgets.widgets(), "workout");
    if (!workout)
        std::abort();
    return std::get<platform::AnyActivityConfiguration>(workout->body());
}

void editToResponse(benchmark::State& st) {
    Running& r = running();
    httplib::Client client("127.0.0.1", r.port);
    client.set_keep_alive(true);
    // As a browser does: a request's head and body are two writes, and Nagle's algorithm
    // would hold the body back for the server's delayed acknowledgement.
    client.set_tcp_nodelay(true);
    const auto workout = workoutConfiguration();
    const platform::RenderEnvironment environment = platform::RenderEnvironment::current();
    constexpr size_t requests = 1000;
    for (auto _ : st) {
        std::vector<double> http, inproc, handler, ratios, handlerRatios, httpCpu, inprocCpu, cpuRatios;
        // A few rounds first, so that fonts and caches are warm on both sides.
        for (size_t i = 0; i < 20; ++i) {
            renderInProcess(workout, state(i), environment);
            client.Post("/api/render", renderBody(i), "application/json");
        }
        for (size_t i = 0; i < requests; ++i) {
            const std::string body = renderBody(100 + i);
            const double c0 = processCpuMs();
            Clock::time_point t0 = Clock::now();
            benchmark::DoNotOptimize(renderInProcess(workout, state(100 + i), environment));
            Clock::time_point t1 = Clock::now();
            const double c1 = processCpuMs();
            auto res = client.Post("/api/render", body, "application/json");
            Clock::time_point t2 = Clock::now();
            const double c2 = processCpuMs();
            if (!res || res->status != 200) {
                st.SkipWithError("a render request failed");
                return;
            }
            platform::host::HttpRequest request{"POST", "/api/render", "application/json", {}, {}, body};
            Clock::time_point t3 = Clock::now();
            benchmark::DoNotOptimize(r.service.handle(request).body.size());
            Clock::time_point t4 = Clock::now();
            inproc.push_back(milliseconds(t1 - t0));
            http.push_back(milliseconds(t2 - t1));
            handler.push_back(milliseconds(t4 - t3));
            ratios.push_back(http.back() / inproc.back());
            inprocCpu.push_back(c1 - c0);
            httpCpu.push_back(c2 - c1);
            cpuRatios.push_back(httpCpu.back() / inprocCpu.back());
            handlerRatios.push_back(handler.back() / inproc.back());
        }
        st.counters["http_median_ms"] = quantile(http, 0.5);
        st.counters["http_p95_ms"] = quantile(http, 0.95);
        st.counters["inproc_median_ms"] = quantile(inproc, 0.5);
        st.counters["inproc_p95_ms"] = quantile(inproc, 0.95);
        st.counters["http/inproc"] = quantile(ratios, 0.5);
        st.counters["http/inproc_min"] = quantile(ratios, 0);
        st.counters["http/inproc_max"] = quantile(ratios, 1);
        st.counters["medians_http/inproc"] = quantile(http, 0.5) / quantile(inproc, 0.5);
        st.counters["handler/inproc"] = quantile(handlerRatios, 0.5);
        st.counters["http_cpu_median_ms"] = quantile(httpCpu, 0.5);
        st.counters["inproc_cpu_median_ms"] = quantile(inprocCpu, 0.5);
        st.counters["cpu_http/inproc"] = quantile(cpuRatios, 0.5);
        st.counters["cpu_http/inproc_min"] = quantile(cpuRatios, 0);
        st.counters["cpu_http/inproc_max"] = quantile(cpuRatios, 1);
    }
}
BENCHMARK(editToResponse)->Iterations(1)->Unit(benchmark::kMillisecond);

void concurrentClients(benchmark::State& st) {
    Running& r = running();
    constexpr int clients = 8;
    const size_t perClient = size_t(std::max(
        1L,
        std::strtol(std::getenv("MAVELO_SERVE_PER_CLIENT") ? std::getenv("MAVELO_SERVE_PER_CLIENT") : "40",
                    nullptr, 10)));
    for (auto _ : st) {
        std::vector<std::vector<double>> latencies(clients);
        std::vector<std::thread> threads;
        const Clock::time_point start = Clock::now();
        for (int c = 0; c < clients; ++c)
            threads.emplace_back([&, c] {
                httplib::Client client("127.0.0.1", r.port);
                client.set_tcp_nodelay(true);
                for (size_t i = 0; i < perClient; ++i) {
                    const Clock::time_point t0 = Clock::now();
                    auto res =
                        client.Post("/api/render", renderBody(size_t(c) * 100000 + i), "application/json");
                    if (res && res->status == 200)
                        latencies[size_t(c)].push_back(milliseconds(Clock::now() - t0));
                }
            });
        for (std::thread& t : threads)
            t.join();
        const double seconds = milliseconds(Clock::now() - start) / 1000;
        std::vector<double> all;
        for (const auto& l : latencies)
            all.insert(all.end(), l.begin(), l.end());
        if (all.size() != clients * perClient)
            st.SkipWithError("a request failed");
        st.counters["req_per_s"] = double(all.size()) / seconds;
        st.counters["latency_median_ms"] = quantile(all, 0.5);
        st.counters["latency_p95_ms"] = quantile(all, 0.95);
        st.counters["cores"] = double(std::thread::hardware_concurrency());
    }
}
BENCHMARK(concurrentClients)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

double residentMB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

void memoryOverRequests(benchmark::State& st) {
    Running& r = running();
    const char* given = std::getenv("MAVELO_SERVE_REQUESTS");
    const size_t requests = size_t(std::max(10L, std::strtol(given ? given : "100000", nullptr, 10)));
    const std::string push = R"({"aps":{"timestamp":1,"event":"update","content-state":)" + state(1) + "}}";
    for (auto _ : st) {
        httplib::Client client("127.0.0.1", r.port);
        client.set_tcp_nodelay(true);
        auto one = [&](size_t i) {
            switch (i % 4) {
            case 0:
                return client.Post("/api/render", renderBody(i, "minimal"), "application/json");
            case 1:
                return client.Post("/api/render", renderBody(i, "compact-trailing"), "application/json");
            case 2:
                return client.Post("/push/workout", push, "application/json");
            default:
                return client.Get("/api/samples");
            }
        };
        // The first thousand settle the allocator, the fonts and the caches.
        for (size_t i = 0; i < 1000; ++i)
            one(i);
        const double before = residentMB();
        size_t failed = 0;
        for (size_t i = 0; i < requests; ++i) {
            auto res = one(i);
            failed += !res || res->status != 200;
        }
        const double after = residentMB();
        if (failed)
            st.SkipWithError("requests failed");
        st.counters["requests"] = double(requests);
        st.counters["rss_before_MB"] = before;
        st.counters["rss_after_MB"] = after;
        st.counters["after/before"] = after / before;
    }
}
BENCHMARK(memoryOverRequests)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
