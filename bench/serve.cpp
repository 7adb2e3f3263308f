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
// soak   a whole `mavelo-widgets serve` process, its peak resident memory after a tenth of a
//     long run of mixed requests and after all of it (MAVELO_SERVE_REQUESTS sets how many,
//     default 200,000). 4 clients on keep-alive connections send, in turn: SVG renders of a
//     workout and of a plan download still downloading, a PNG render, pushes to both
//     activities, the samples, the page, a poll of the pushes, a state that does not decode,
//     an unknown path and a foreign Host; and every 500th request opens an event stream and
//     drops it. Counters: peak_tenth_MB, peak_all_MB, and all/tenth (held to at most 1.1).
#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <httplib.h>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "extension/LiveActivityBundle.hpp"
#include "host/io/Output.hpp"
#include "host/serve/Server.hpp"
#include "platform/layout/Findings.hpp"
#include "platform/render/SvgIds.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using host::HttpServer;
using host::Service;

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
        auto laidOut = host::layoutPresentation(presentation, environment);
        auto svg = host::drawPresentation(*laidOut, "svg", 3);
        bytes +=
            platform::render::prefixSvgIds(*svg, "p-").size() + platform::layout::findLosses(*laidOut).size();
    }
    return bytes;
}

platform::AnyActivityConfiguration workoutConfiguration() {
    const platform::TupleWidget widgets = bundle();
    const platform::AnyWidget* workout = host::findWidget(widgets.widgets(), "workout");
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
            host::HttpRequest request{"POST", "/api/render", "application/json", {}, {}, body};
            request.host = "127.0.0.1";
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

// A `mavelo-widgets serve` of its own, stopped with SIGTERM at the end.
struct ServeProcess {
    pid_t pid = -1;
    int port = 0;
    ServeProcess() {
        int out[2];
        if (::pipe(out) != 0)
            return;
        pid = ::fork();
        if (pid == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            ::close(out[0]);
            ::close(out[1]);
            ::execl(MAVELO_HOST, "mavelo-widgets", "serve", "--port", "0", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(out[1]);
        std::string line;
        char c;
        while (pid > 0 && ::read(out[0], &c, 1) == 1 && c != '\n')
            line += c;
        ::close(out[0]);
        const size_t colon = line.rfind(':');
        port = colon == std::string::npos ? 0 : std::atoi(line.c_str() + colon + 1);
    }
    ~ServeProcess() {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
    }
    ServeProcess(const ServeProcess&) = delete;
    ServeProcess& operator=(const ServeProcess&) = delete;
    // The process's peak resident memory so far (VmHWM).
    double peakMB() const {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.starts_with("VmHWM:"))
                return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
        return 0;
    }
};

void soak(benchmark::State& st) {
    const char* given = std::getenv("MAVELO_SERVE_REQUESTS");
    const size_t requests = size_t(std::max(100L, std::strtol(given ? given : "200000", nullptr, 10)));
    constexpr size_t clients = 4;
    const std::string workoutPush =
        R"({"aps":{"timestamp":1,"event":"update","content-state":)" + state(1) + "}}";
    auto planState = [](size_t i) {
        return R"({"progressPercent": )" + std::to_string(i % 100) + R"(, "completedCount": )" +
               std::to_string(i % 10) + R"(, "totalCount": 10, "isComplete": false})";
    };
    for (auto _ : st) {
        ServeProcess server;
        if (server.port <= 0) {
            st.SkipWithError("serve did not start");
            return;
        }
        std::atomic<size_t> failed{0};
        // Requests [from, to) spread over the clients, each on a keep-alive connection.
        auto run = [&](size_t from, size_t to) {
            std::vector<std::thread> threads;
            for (size_t c = 0; c < clients; ++c)
                threads.emplace_back([&, c] {
                    httplib::Client client("127.0.0.1", server.port);
                    client.set_tcp_nodelay(true);
                    client.set_keep_alive(true);
                    // The i-th request of the mix, and the status it should get.
                    auto send = [&](size_t i, int& expected) {
                        expected = 200;
                        switch (i % 11) {
                        case 0:
                            return client.Post("/api/render", renderBody(i, "lock-screen"),
                                               "application/json");
                        case 1:
                            return client.Post("/api/render",
                                               R"({"widget":"plan-download","state":)" + planState(i) + "}",
                                               "application/json");
                        case 2:
                            return client.Post(
                                "/api/render",
                                R"({"widget":"workout","format":"png","presentation":"minimal","state":)" +
                                    state(i) + "}",
                                "application/json");
                        case 3:
                            return client.Post("/push/workout", workoutPush, "application/json");
                        case 4:
                            return client.Post("/push/plan-download",
                                               R"({"aps":{"timestamp":)" + std::to_string(i) +
                                                   R"(,"event":"update","content-state":)" + planState(i) +
                                                   "}}",
                                               "application/json");
                        case 5:
                            return client.Get("/api/samples");
                        case 6:
                            return client.Get("/");
                        case 7:
                            return client.Get("/api/events?after=" + std::to_string(i / 2));
                        case 8:
                            expected = 422;
                            return client.Post("/api/render",
                                               R"({"widget":"workout","state":{"elapsedSeconds":"x"}})",
                                               "application/json");
                        case 9:
                            expected = 404;
                            return client.Get("/no/such/path");
                        default:
                            expected = 421;
                            return client.Get("/", {{"Host", "evil.example"}});
                        }
                    };
                    for (size_t i = from + c; i < to; i += clients) {
                        int expected = 200;
                        const httplib::Result res = send(i, expected);
                        if (!res || res->status != expected)
                            ++failed;
                        if (i % 500 == 0) {
                            httplib::Client events("127.0.0.1", server.port);
                            events.Get("/events", [](const char*, size_t) { return false; });
                        }
                    }
                });
            for (std::thread& t : threads)
                t.join();
        };
        run(0, requests / 10);
        const double tenth = server.peakMB();
        run(requests / 10, requests);
        const double all = server.peakMB();
        if (failed)
            st.SkipWithError("requests failed");
        st.counters["requests"] = double(requests);
        st.counters["failed"] = double(failed.load());
        st.counters["peak_tenth_MB"] = tenth;
        st.counters["peak_all_MB"] = all;
        st.counters["all/tenth"] = all / tenth;
    }
}
BENCHMARK(soak)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
