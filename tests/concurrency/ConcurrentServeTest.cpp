// The preview server's workers answer render requests side by side: each builds, lays
// out and draws in a scope of its request's locale, and every answer must be the one
// the same request gets alone.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "MaveloBuildPaths.hpp"
#include "extension/LiveActivityBundle.hpp"
#include "host/serve/Server.hpp"

namespace {

std::string readExample(const char* name) {
    std::ifstream in(std::string(MAVELO_SOURCE_DIR "/examples/") + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

host::HttpRequest renderRequest(const std::string& body) {
    host::HttpRequest request;
    request.method = "POST";
    request.path = "/api/render";
    request.contentType = "application/json";
    request.origin = "http://127.0.0.1:8080";
    request.host = "127.0.0.1:8080";
    request.fetchSite = "same-origin";
    request.contentLength = std::to_string(body.size());
    request.body = body;
    return request;
}

} // namespace

TEST(ConcurrentServe, RequestsInOtherLocalesAnswerWhatEachGetsAlone) {
    const platform::WidgetBundleBody bundle = [] { return mavelo::Live_ActivityBundle().body(); };
    platform::RenderEnvironment environment;
    environment.timeZone = *platform::TimeZone::named("Europe/Berlin");
    host::Service service{bundle, environment.in(platform::Locale("en_US"))};
    service.setOrigin("127.0.0.1", 8080);
    const std::string workout = readExample("workout-state.json"),
                      plan = readExample("plan-download-state.json");
    std::vector<std::string> requests;
    for (const char* locale : {"en_US", "de_DE", "ar_EG", "ja_JP"})
        for (const auto& [widget, state] :
             {std::pair{"workout", &workout}, std::pair{"plan-download", &plan}})
            requests.push_back(std::string(R"({"widget": ")") + widget + R"(", "locale": ")" + locale +
                               R"(", "format": "png", "state": )" + *state + "}");
    // A request renders at the moment it arrives: the clock is pinned on every thread.
    const platform::Date moment = *platform::parseISO8601("2026-03-29T09:41:00+02:00");
    auto answer = [&](size_t i) {
        const platform::CurrentScope at(moment);
        const host::HttpResponse response = service.handle(renderRequest(requests[i]));
        return std::to_string(response.status) + " " + response.body;
    };
    std::vector<std::string> alone;
    for (size_t i = 0; i < requests.size(); ++i) {
        alone.push_back(answer(i));
        ASSERT_EQ(alone.back().rfind("200 ", 0), 0u) << alone.back().substr(0, 300);
    }
    EXPECT_NE(alone[1], alone[3]); // the locale reaches the plan download's labels

    constexpr size_t threadCount = 4;
    std::vector<std::vector<std::string>> answers(threadCount, std::vector<std::string>(requests.size()));
    std::vector<std::thread> threads;
    for (size_t t = 0; t < threadCount; ++t)
        threads.emplace_back([&, t] {
            for (size_t k = 0; k < 2 * requests.size(); ++k) {
                const size_t i = (t * requests.size() / threadCount + k) % requests.size();
                answers[t][i] = answer(i);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    for (size_t t = 0; t < threadCount; ++t)
        for (size_t i = 0; i < requests.size(); ++i)
            EXPECT_TRUE(answers[t][i] == alone[i]) << "thread " << t << ", request " << i << " differs";
}
