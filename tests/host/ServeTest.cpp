// The preview server over HTTP, as the page and a push sender see it: a server in
// this process on a free loopback port for each test, and the whole command once.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <httplib.h>
#include <mutex>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "MaveloBuildPaths.hpp"
#include "extension/LiveActivityBundle.hpp"
#include "host/serve/Server.hpp"

using host::EventHub;
using host::HttpServer;
using host::Service;
using nlohmann::json;

namespace {

const platform::WidgetBundleBody bundle = [] { return mavelo::Live_ActivityBundle().body(); };

const char* const workoutAttributes = R"({"workoutTitle": "Upper Body A", "dayTitle": "Week 2, Day 3"})";
std::string workoutState(int elapsed = 754, const std::string& name = "Bench Press") {
    return R"({"elapsedSeconds": )" + std::to_string(elapsed) +
           R"(, "restSecondsRemaining": 0, "currentExerciseName": ")" + name +
           R"(", "currentSetInfo": "Set 2 of 4", "currentSetTarget": "8 reps, 60 kg", )"
           R"("currentExerciseThumbnailURL": "", "progressFraction": 0.35})";
}
const std::string planState =
    R"({"progressPercent": 40, "completedCount": 4, "totalCount": 10, "isComplete": false})";
std::string update(long timestamp, int elapsed, const char* event = "update") {
    return R"({"aps": {"timestamp": )" + std::to_string(timestamp) + R"(, "event": ")" + event +
           R"(", "content-state": )" + workoutState(elapsed) + "}}";
}

class Serve : public testing::Test {
  protected:
    void SetUp() override {
        auto bound = server.bind("127.0.0.1", 0);
        ASSERT_TRUE(bound) << bound.error().message;
        port = *bound;
        listener = std::thread([this] { server.run(); });
        client.emplace("127.0.0.1", port);
        client->set_read_timeout(std::chrono::seconds(30));
    }
    void TearDown() override {
        client.reset();
        server.stop();
        if (listener.joinable())
            listener.join();
    }

    httplib::Result post(const std::string& path, const std::string& body,
                         const httplib::Headers& headers = {}, const char* type = "application/json") {
        return client->Post(path.c_str(), headers, body, type);
    }
    json render(const json& request, int expectedStatus = 200) {
        auto res = post("/api/render", request.dump());
        EXPECT_TRUE(res);
        if (!res)
            return {};
        EXPECT_EQ(res->status, expectedStatus) << res->body;
        EXPECT_EQ(res->get_header_value("Content-Type"), "application/json");
        return json::parse(res->body);
    }
    std::string origin() const { return "http://127.0.0.1:" + std::to_string(port); }

    Service service{bundle, platform::RenderEnvironment::current()};
    HttpServer server{service};
    int port = 0;
    std::thread listener;
    std::optional<httplib::Client> client;
};

TEST_F(Serve, ThePageAndTheSamples) {
    auto page = client->Get("/");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(page->body, host::servePage());

    auto samples = client->Get("/api/samples");
    ASSERT_TRUE(samples);
    ASSERT_EQ(samples->status, 200);
    const json s = json::parse(samples->body);
    ASSERT_EQ(s["widgets"].size(), 2u);
    EXPECT_EQ(s["widgets"][0]["widget"], "workout");
    EXPECT_EQ(s["widgets"][1]["widget"], "plan-download");
    EXPECT_EQ(s["widgets"][0]["presentations"],
              json::parse(R"(["lock-screen","expanded","compact-leading","compact-trailing","minimal"])"));
    // Encoded again with the records' own coding.
    EXPECT_EQ(s["widgets"][0]["state"]["currentExerciseName"], "Bench Press");
    EXPECT_EQ(s["widgets"][0]["attributes"]["workoutTitle"], "Upper Body A");
    EXPECT_EQ(s["appearances"], json::parse(R"(["dark","light"])"));
    EXPECT_EQ(s["textSizes"].front(), "xSmall");
    EXPECT_EQ(s["textSizes"].back(), "AX5");
    EXPECT_NE(std::find(s["locales"].begin(), s["locales"].end(), "de_DE"), s["locales"].end());
}

TEST_F(Serve, RendersEveryPresentationWithWhatEachLoses) {
    const json answer = render({{"widget", "workout"},
                                {"attributes", json::parse(workoutAttributes)},
                                {"state", json::parse(workoutState())},
                                {"locale", "de_DE"},
                                {"appearance", "light"},
                                {"textSize", "xxxLarge"}});
    EXPECT_EQ(answer["widget"], "workout");
    const json& presentations = answer["presentations"];
    ASSERT_EQ(presentations.size(), 5u);
    const char* names[] = {"lock-screen", "expanded", "compact-leading", "compact-trailing", "minimal"};
    for (size_t i = 0; i < 5; ++i) {
        const json& p = presentations[i];
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(p["presentation"], names[i]);
        EXPECT_GT(p["width"].get<double>(), 0);
        EXPECT_GT(p["height"].get<double>(), 0);
        const std::string svg = p["svg"];
        EXPECT_NE(svg.find("<svg"), std::string::npos);
        // Every id is the picture's own, so five pictures on one page cannot clash.
        for (size_t at = svg.find(" id=\""); at != std::string::npos; at = svg.find(" id=\"", at + 1))
            EXPECT_EQ(svg.compare(at + 5, std::strlen(names[i]) + 1, std::string(names[i]) + "-"), 0)
                << svg.substr(at, 40);
    }
    // The Lock Screen is taller than the system shows: marked below its 160 points.
    const json& lockFindings = presentations[0]["findings"];
    ASSERT_FALSE(lockFindings.empty());
    EXPECT_EQ(lockFindings[0]["kind"], "overflow");
    // In the form every command tells a finding in.
    EXPECT_TRUE(lockFindings[0]["message"].get<std::string>().starts_with("overflow: workout lock-screen: "))
        << lockFindings[0]["message"];
    EXPECT_NE(lockFindings[0]["message"].get<std::string>().find("the system shows 160 pt"),
              std::string::npos);
    EXPECT_EQ(lockFindings[0]["frame"]["y"], 160);
    EXPECT_GT(lockFindings[0]["frame"]["height"].get<double>(), 0);

    // One presentation, as PNG.
    const json one = render({{"widget", "workout"},
                             {"attributes", json::parse(workoutAttributes)},
                             {"state", workoutState()}, // the editor's text, as a string
                             {"presentation", "minimal"},
                             {"format", "png"}});
    ASSERT_EQ(one["presentations"].size(), 1u);
    EXPECT_EQ(one["presentations"][0]["presentation"], "minimal");
    EXPECT_EQ(one["presentations"][0]["png"].get<std::string>().substr(0, 12), "iVBORw0KGgoA");
    EXPECT_FALSE(one["presentations"][0].contains("svg"));

    // Without attributes the sample's are used, so a state can be tried on its own.
    const json bare =
        render({{"widget", "workout"}, {"state", workoutState()}, {"presentation", "lock-screen"}});
    const json given = render({{"widget", "workout"},
                               {"attributes", json::parse(workoutAttributes)},
                               {"state", workoutState()},
                               {"presentation", "lock-screen"}});
    ASSERT_EQ(bare["presentations"].size(), 1u);
    EXPECT_EQ(bare["presentations"][0]["svg"], given["presentations"][0]["svg"]);
}

TEST_F(Serve, ARecordThatDoesNotDecodeNamesItsKeyAndPlace) {
    struct Case {
        const char* part;
        json record; // an object, or the editor's text as a string
        json error;
    };
    std::string wrongType = workoutState();
    wrongType.replace(wrongType.find("754"), 3, "\"754\"");
    const Case cases[] = {
        // The editor's text: the place is the value's, in the record's own lines.
        {"state",
         wrongType,
         {{"part", "state"},
          {"path", "elapsedSeconds"},
          {"kind", "wrong type"},
          {"line", 1},
          {"column", 20}}},
        {"state",
         "{\"elapsedSeconds\": 754,\n  \"restSecondsRemaining\": ,}",
         {{"part", "state"}, {"path", ""}, {"kind", "malformed"}, {"line", 2}, {"column", 27}}},
        // A key that is missing points at the object that lacks it.
        {"attributes",
         R"(  {"workoutTitle": "A"})",
         {{"part", "attributes"}, {"path", "dayTitle"}, {"kind", "key missing"}, {"line", 1}, {"column", 3}}},
        {"attributes",
         json::parse(R"({"workoutTitle": "A"})"),
         {{"part", "attributes"}, {"path", "dayTitle"}, {"kind", "key missing"}, {"line", 1}, {"column", 1}}},
    };
    for (const Case& c : cases) {
        json request = {{"widget", "workout"},
                        {"attributes", json::parse(workoutAttributes)},
                        {"state", json::parse(workoutState())}};
        request[c.part] = c.record;
        const json answer = render(request, 422);
        SCOPED_TRACE(answer.dump());
        for (const auto& [key, value] : c.error.items())
            EXPECT_EQ(answer["error"][key], value) << key;
        EXPECT_FALSE(answer["error"]["message"].get<std::string>().empty());
    }
}

TEST_F(Serve, ABadRequestShapeIs400) {
    const json good = {{"widget", "workout"},
                       {"attributes", json::parse(workoutAttributes)},
                       {"state", json::parse(workoutState())}};
    const std::pair<json, std::string> cases[] = {
        {{{"widget", "home"}}, "widget: 'home' is not one of workout, plan-download"},
        {{{"widget", 3}}, "widget: expected a string"},
        {{{"presentation", "lock"}},
         "presentation: 'lock' is not one of lock-screen, expanded, "
         "compact-leading, compact-trailing or minimal"},
        {{{"locale", "qq_ZZ_nowhere"}}, "locale: no locale data for 'qq_ZZ_nowhere'"},
        {{{"appearance", "dim"}}, "appearance: 'dim' is not dark or light"},
        {{{"textSize", "huge"}},
         "textSize: 'huge' is not one of xSmall, small, medium, large, xLarge, "
         "xxLarge, xxxLarge, AX1, AX2, AX3, AX4, AX5"},
        {{{"format", "gif"}}, "format: 'gif' is not svg or png"},
        {{{"state", 5}}, "state: expected an object (or its JSON text as a string)"},
    };
    for (const auto& [change, message] : cases) {
        json request = good;
        request.update(change);
        const json answer = render(request, 400);
        EXPECT_EQ(answer, (json{{"error", {{"kind", "bad request"}, {"message", message}}}})) << change;
    }
    json noState = good;
    noState.erase("state");
    EXPECT_EQ(render(noState, 400)["error"]["message"], "state: missing");
}

// The request line and headers only, over a socket of its own: what the server
// answers before (and without) the body.
std::string rawExchange(int port, const std::string& head) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::send(fd, head.data(), head.size(), MSG_NOSIGNAL) == ssize_t(head.size())) {
        timeval timeout{10, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        char buffer[4096];
        // Until the answer's body is complete; the body that was announced never comes.
        for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) {
            answer.append(buffer, size_t(n));
            if (answer.find("}}") != std::string::npos)
                break;
        }
    }
    ::close(fd);
    return answer;
}

// A connection of its own, for what a library client would not send, or not that slowly.
class RawClient {
  public:
    struct Answer {
        int status = 0; // 0: the connection closed (or nothing came in 10 s) first
        std::string head, body;
    };

    explicit RawClient(int port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        timeval timeout{10, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    }
    ~RawClient() { ::close(fd_); }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool send(std::string_view text) {
        return connected_ && ::send(fd_, text.data(), text.size(), MSG_NOSIGNAL) == ssize_t(text.size());
    }
    // The next answer, its body read by its Content-Length.
    Answer read() {
        Answer answer;
        size_t end;
        while ((end = buffer_.find("\r\n\r\n")) == std::string::npos)
            if (!fill())
                return answer;
        answer.head = buffer_.substr(0, end + 2);
        buffer_.erase(0, end + 4);
        answer.status = std::atoi(answer.head.c_str() + 9);
        const size_t at = answer.head.find("Content-Length: ");
        const size_t length = at == std::string::npos ? 0 : std::stoul(answer.head.substr(at + 16));
        while (buffer_.size() < length)
            if (!fill())
                return {};
        answer.body = buffer_.substr(0, length);
        buffer_.erase(0, length);
        return answer;
    }
    // True when the server closes the connection within `wait`, whatever it sent before.
    bool closedWithin(std::chrono::milliseconds wait) {
        const auto until = std::chrono::steady_clock::now() + wait;
        while (std::chrono::steady_clock::now() < until) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 20) == 1 && !fill())
                return true;
        }
        return false;
    }

  private:
    bool fill() {
        char block[4096];
        const ssize_t n = ::recv(fd_, block, sizeof block, 0);
        if (n <= 0)
            return false;
        buffer_.append(block, size_t(n));
        return true;
    }
    int fd_;
    bool connected_ = false;
    std::string buffer_;
};

TEST_F(Serve, RefusesWhatItShouldNotRead) {
    // A body announced over 64 KiB is refused before any of it is sent.
    const std::string tooLarge = rawExchange(port, "POST /api/render HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                                   "Content-Type: application/json\r\n"
                                                   "Content-Length: 65537\r\n\r\n");
    EXPECT_TRUE(tooLarge.starts_with("HTTP/1.1 413")) << tooLarge;
    EXPECT_NE(tooLarge.find(R"({"error":{"kind":"too large")"), std::string::npos) << tooLarge;

    const std::string state = workoutState();
    const json request = {
        {"widget", "workout"}, {"attributes", json::parse(workoutAttributes)}, {"state", json::parse(state)}};
    struct Case {
        const char* what;
        std::function<httplib::Result()> send;
        int status;
        const char* kind;
    };
    const Case cases[] = {
        {"not JSON by its type", [&] { return post("/api/render", request.dump(), {}, "text/plain"); }, 415,
         "unsupported media type"},
        {"no type", [&] { return post("/push/workout", state, {}, ""); }, 415, "unsupported media type"},
        {"not JSON in its body", [&] { return post("/push/workout", "{\"aps\": "); }, 400, "bad request"},
        {"a chunked body over the limit",
         [&] {
             return client->Post(
                 "/api/render",
                 [](size_t offset, httplib::DataSink& sink) {
                     const std::string block(8192, ' ');
                     if (offset >= 2 * host::maxRequestBytes)
                         sink.done();
                     else
                         sink.write(block.data(), block.size());
                     return true;
                 },
                 "application/json");
         },
         413, "too large"},
        {"unknown path", [&] { return client->Get("/etc/passwd"); }, 404, "not found"},
        {"unknown activity", [&] { return post("/push/home", state); }, 404, "not found"},
        {"GET of a POST", [&] { return client->Get("/api/render"); }, 405, "method not allowed"},
        {"another page's origin",
         [&] {
             return post("/api/render", request.dump(), {{"Origin", "http://evil.example"}});
         },
         403, "forbidden"},
        {"another port's origin",
         [&] {
             return post("/push/workout", state, {{"Origin", "http://127.0.0.1:1"}});
         },
         403, "forbidden"},
        {"its own origin",
         [&] {
             return post("/api/render", request.dump(), {{"Origin", origin()}});
         },
         200, nullptr},
        {"no origin (a push sender)", [&] { return post("/push/workout", update(1000, 10)); }, 200, nullptr},
        {"a reset from another page",
         [&] {
             return client->Delete("/push/workout", {{"Origin", "http://evil.example"}});
         },
         403, "forbidden"},
        {"GET of a push endpoint", [&] { return client->Get("/push/workout"); }, 405, "method not allowed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto res = c.send();
        ASSERT_TRUE(res) << httplib::to_string(res.error());
        EXPECT_EQ(res->status, c.status) << res->body;
        EXPECT_EQ(res->get_header_value("Content-Type"), "application/json");
        if (c.kind) {
            EXPECT_EQ(json::parse(res->body)["error"]["kind"], c.kind) << res->body;
        }
        client.emplace("127.0.0.1", port); // a refused body may end the connection
    }
}

// What the head of a request may carry: a Host that names this server, at most so many
// headers, one length.
TEST_F(Serve, ReadsOnlyHeadsItCanTrust) {
    const std::string here = "127.0.0.1:" + std::to_string(port);
    const std::string push = update(1000, 10);
    auto postHead = [&](const std::string& headers, size_t length) {
        return "POST /push/workout HTTP/1.1\r\nHost: " + here + "\r\nContent-Type: application/json\r\n" +
               headers + "Content-Length: " + std::to_string(length) + "\r\n\r\n";
    };
    struct Case {
        const char* what;
        std::string request;
        int status;
        const char* message; // the start of the error's message
    };
    const Case cases[] = {
        {"101 headers",
         "GET / HTTP/1.1\r\nHost: " + here + "\r\n" +
             [] {
                 std::string many;
                 for (int i = 0; i < 100; ++i)
                     many += "X-" + std::to_string(i) + ": 1\r\n";
                 return many;
             }() +
             "\r\n",
         431, "the request has over 100 headers"},
        {"17 KiB of headers",
         "GET / HTTP/1.1\r\nHost: " + here + "\r\nX-Long: " + std::string(17 * 1024, 'a') + "\r\n\r\n", 431,
         "the request line and headers are over 16384 bytes"},
        {"two lengths that differ", postHead("Content-Length: 5\r\n", push.size()) + push, 400,
         "the request has two Content-Length headers that differ ('5' and '"},
        {"a length and chunks", postHead("Transfer-Encoding: chunked\r\n", push.size()) + push, 400,
         "the request has both Content-Length and Transfer-Encoding"},
        {"no Host", "GET / HTTP/1.0\r\n\r\n", 400, "the request has no Host header"},
        {"a request line that is not one", "GET\r\nHost: " + here + "\r\n\r\n", 400,
         "the request line is not 'METHOD /path HTTP/1.1'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RawClient raw(port);
        ASSERT_TRUE(raw.send(c.request));
        const RawClient::Answer answer = raw.read();
        EXPECT_EQ(answer.status, c.status) << answer.head;
        EXPECT_TRUE(json::parse(answer.body)["error"]["message"].get<std::string>().starts_with(c.message))
            << answer.body;
        // What came after a refused head cannot be trusted: the connection ends, with no Keep-Alive.
        EXPECT_NE(answer.head.find("\r\nConnection: close\r\n"), std::string::npos) << answer.head;
        EXPECT_EQ(answer.head.find("Keep-Alive"), std::string::npos) << answer.head;
        EXPECT_TRUE(raw.closedWithin(std::chrono::seconds(5)));
    }

    // The same length twice is one length; and requests one after another on one connection.
    RawClient raw(port);
    ASSERT_TRUE(raw.send(postHead("Content-Length: " + std::to_string(push.size()) + "\r\n", push.size()) +
                         push + "GET /api/samples HTTP/1.1\r\nHost: " + here + "\r\n\r\n"));
    EXPECT_EQ(raw.read().status, 200);
    EXPECT_EQ(raw.read().status, 200);
    // An HTTP/1.0 client keeps its connection only when it asks to, and is told it may.
    ASSERT_TRUE(
        raw.send("GET /api/samples HTTP/1.0\r\nHost: " + here + "\r\nConnection: keep-alive\r\n\r\n"));
    const RawClient::Answer kept = raw.read();
    EXPECT_EQ(kept.status, 200);
    EXPECT_NE(kept.head.find("\r\nConnection: keep-alive\r\n"), std::string::npos) << kept.head;
    ASSERT_TRUE(raw.send("GET /api/samples HTTP/1.0\r\nHost: " + here + "\r\n\r\n"));
    EXPECT_EQ(raw.read().status, 200);
    EXPECT_TRUE(raw.closedWithin(std::chrono::seconds(5)));

    // A million headers are not read, let alone kept: the answer comes after the first 16 KiB.
    RawClient flood(port);
    ASSERT_TRUE(flood.send("GET / HTTP/1.1\r\nHost: " + here + "\r\n"));
    const std::string block = [] {
        std::string lines;
        for (int i = 0; i < 1000; ++i)
            lines += "X: 1\r\n";
        return lines;
    }();
    for (int i = 0; i < 1000 && flood.send(block); ++i) {
    }
    EXPECT_EQ(flood.read().status, 431);
}

// A page on another site may reach the server by a name of its own for this address (DNS
// rebinding) or open its event stream without reading it (a no-cors fetch): neither gets
// an answer. A push sender, which names no origin, and the page itself do.
TEST_F(Serve, AnswersOnlyItsOwnHostAndOrigin) {
    service.allowHost("Mavelo.LAN");
    const std::string p = std::to_string(port);
    struct Case {
        const char* what;
        std::string method, path, headers;
        int status;
    };
    const Case cases[] = {
        {"the page by its address", "GET", "/", "Host: 127.0.0.1:" + p, 200},
        {"the page by localhost", "GET", "/api/samples", "Host: localhost:" + p, 200},
        {"the page by IPv6 loopback", "GET", "/api/samples", "Host: [::1]:" + p, 200},
        {"an address without the port", "GET", "/api/samples", "Host: 127.0.0.1", 200},
        {"a name allowed", "GET", "/", "Host: mavelo.lan:" + p, 200},
        {"a rebound name, the page", "GET", "/", "Host: evil.example:" + p, 421},
        {"a rebound name, the samples", "GET", "/api/samples", "Host: evil.example:" + p, 421},
        {"a rebound name, the events", "GET", "/events",
         "Host: evil.example:" + p + "\r\nOrigin: http://evil.example:" + p, 421},
        {"a rebound name, an unknown path", "GET", "/nothing", "Host: evil.example:" + p, 421},
        {"a rebound name, a push", "POST", "/push/workout", "Host: evil.example:" + p, 421},
        {"another port of this address", "GET", "/", "Host: 127.0.0.1:1", 421},
        {"events from another page", "GET", "/events",
         "Host: 127.0.0.1:" + p + "\r\nOrigin: http://evil.example", 403},
        {"events fetched no-cors by another site", "GET", "/events",
         "Host: 127.0.0.1:" + p + "\r\nSec-Fetch-Site: cross-site", 403},
        {"events from a page of this site on another port", "GET", "/api/events",
         "Host: localhost:" + p + "\r\nSec-Fetch-Site: same-site", 403},
        {"a push from another page", "POST", "/push/workout",
         "Host: 127.0.0.1:" + p + "\r\nOrigin: http://evil.example", 403},
        {"a push from this address on port 80", "POST", "/push/workout",
         "Host: 127.0.0.1:" + p + "\r\nOrigin: http://127.0.0.1", 403},
        {"a push from the page opened at localhost", "POST", "/push/workout",
         "Host: localhost:" + p + "\r\nOrigin: http://localhost:" + p + "\r\nSec-Fetch-Site: same-origin",
         200},
        {"a push from the page opened by an allowed name", "POST", "/push/workout",
         "Host: mavelo.lan:" + p + "\r\nOrigin: http://mavelo.lan:" + p, 200},
        {"a push sender", "POST", "/push/workout", "Host: 127.0.0.1:" + p, 200},
        {"the page polling", "GET", "/api/events", "Host: 127.0.0.1:" + p + "\r\nSec-Fetch-Site: same-origin",
         200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string body = c.method == "POST" ? update(1000, 10) : "";
        RawClient raw(port);
        ASSERT_TRUE(raw.send(c.method + " " + c.path + " HTTP/1.1\r\n" + c.headers +
                             "\r\nContent-Type: application/json\r\nContent-Length: " +
                             std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body));
        const RawClient::Answer answer = raw.read();
        EXPECT_EQ(answer.status, c.status) << answer.body;
        if (c.status == 421) {
            const std::string host = c.headers.substr(6, c.headers.find('\r') - 6);
            EXPECT_EQ(json::parse(answer.body)["error"],
                      json({{"kind", "misdirected request"},
                            {"message", "Host '" + host + "' is not this server's (it answers to 127.0.0.1:" +
                                            p + ", localhost:" + p + ", [::1]:" + p + ", mavelo.lan:" + p +
                                            "; serve --allow-host NAME adds a name)"}}));
        }
        if (c.status == 403) {
            EXPECT_EQ(json::parse(answer.body)["error"]["kind"], "forbidden");
        }
    }
}

// The page's origins follow the address bound: a wildcard is reached at any of this
// machine's addresses, and the loopback address by any of its names.
TEST(ServiceOrigins, FollowTheAddressBound) {
    struct Case {
        const char* bound;
        const char* origin;
        bool admitted;
    };
    const Case cases[] = {
        {"0.0.0.0", "http://127.0.0.1:8080", true},    {"0.0.0.0", "http://localhost:8080", true},
        {"0.0.0.0", "http://[::1]:8080", true},        {"0.0.0.0", "http://evil.example:8080", false},
        {"localhost", "http://127.0.0.1:8080", true},  {"localhost", "http://[::1]:8080", true},
        {"localhost", "http://localhost:8080", true},  {"::1", "http://localhost:8080", true},
        {"127.0.0.1", "http://localhost:8081", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.bound) + " " + c.origin);
        Service service{bundle, platform::RenderEnvironment::current()};
        service.setOrigin(c.bound, 8080);
        host::HttpRequest request;
        request.method = "POST";
        request.path = "/push/workout";
        request.contentType = "application/json";
        request.origin = c.origin;
        request.host = std::string(c.origin).substr(7);
        request.fetchSite = "same-origin";
        const auto refused = service.admit(request);
        EXPECT_EQ(!refused, c.admitted) << (refused ? refused->body : "");
        if (refused) {
            EXPECT_EQ(refused->status, 421);
        }
    }
}

// The status follows the verdict, so a sender that checks only the status sees each
// mistake; the body says which verdict it was.
TEST_F(Serve, PushesFollowTheStreamRules) {
    auto verdict = [this](const std::string& path, const std::string& body, int status) {
        auto res = post(path, body);
        EXPECT_TRUE(res);
        EXPECT_EQ(res ? res->status : 0, status) << (res ? res->body : "");
        return res ? json::parse(res->body) : json();
    };
    const json first = verdict("/push/workout", update(1000, 10), 200);
    EXPECT_EQ(first["widget"], "workout");
    EXPECT_EQ(first["activity"], 1);
    EXPECT_EQ(first["line"], 1);
    EXPECT_EQ(first["status"], "applied");
    EXPECT_EQ(first["timestamp"], 1000);
    EXPECT_EQ(first["state"]["elapsedSeconds"], 10);

    const json older = verdict("/push/workout", update(900, 20), 200);
    EXPECT_EQ(older["status"], "ignored");
    EXPECT_EQ(older["lastTimestamp"], 1000);
    EXPECT_EQ(older["lastTimestampLine"], 1);

    // Each activity has its own stream: an older timestamp there is its first.
    const json other = verdict("/push/plan-download",
                               R"({"aps": {"timestamp": 5, "event": "update", )"
                               R"("content-state": )" +
                                   planState + "}}",
                               200);
    EXPECT_EQ(other["widget"], "plan-download");
    EXPECT_EQ(other["line"], 3);
    EXPECT_NE(other["status"], "ignored");

    // A bare state is the mistake decode has a hint for.
    const json bare = verdict("/push/workout", workoutState(), 422);
    EXPECT_EQ(bare["status"], "rejected");
    EXPECT_EQ(bare["error"]["path"], "aps");
    EXPECT_EQ(bare["error"]["kind"], "key missing");
    EXPECT_EQ(bare["hint"],
              "this looks like a bare content state; send it as aps.content-state of a push payload");

    const json tooLarge = verdict("/push/workout", update(1100, 30, "update") + std::string(4096, ' '), 413);
    EXPECT_EQ(tooLarge["error"]["kind"], "too large");
    const json invalid = verdict("/push/workout", update(1100, 30, "finish"), 422);
    EXPECT_EQ(invalid["error"]["path"], "aps.event");
    EXPECT_FALSE(invalid.contains("hint"));

    const json ended = verdict("/push/workout", update(1200, 40, "end"), 200);
    EXPECT_EQ(ended["status"], "ended");
    EXPECT_EQ(ended["state"]["elapsedSeconds"], 40);
    const size_t endLine = ended["line"];

    const json after = verdict("/push/workout", update(1300, 50), 409);
    EXPECT_EQ(after["status"], "rejected");
    EXPECT_EQ(after["error"]["kind"], "ended");
    EXPECT_EQ(after["error"]["message"], "the activity has ended (line " + std::to_string(endLine) + ")");
    // After the end, a payload that does not decode says why.
    const json badAfter = verdict("/push/workout",
                                  R"({"aps": {"timestamp": 1300, "event": "update", )"
                                  R"("content-state": {"elapsedSeconds": "x"}}})",
                                  422);
    EXPECT_EQ(badAfter["error"]["path"], "aps.content-state.elapsedSeconds");
    EXPECT_EQ(badAfter["error"]["kind"], "wrong type");

    // A new start begins a new activity, whose timestamps start afresh.
    const std::string start =
        R"({"aps": {"timestamp": 500, "event": "start", "attributes-type": "WorkoutAttributes", )"
        R"("attributes": )" +
        std::string(workoutAttributes) + R"(, "content-state": )" + workoutState(1) + "}}";
    const json restarted = verdict("/push/workout", start, 200);
    EXPECT_EQ(restarted["activity"], 2);
    EXPECT_EQ(restarted["status"], "applied");
    EXPECT_EQ(verdict("/push/workout", update(600, 2), 200)["status"], "applied");

    // DELETE resets the activity without a start: the next update is its first.
    auto reset = client->Delete("/push/workout");
    ASSERT_TRUE(reset);
    EXPECT_EQ(reset->status, 200) << reset->body;
    EXPECT_EQ(json::parse(reset->body)["status"], "reset");
    EXPECT_EQ(json::parse(reset->body)["activity"], 3);
    const json afterReset = verdict("/push/workout", update(100, 3), 200);
    EXPECT_EQ(afterReset["activity"], 3);
    EXPECT_EQ(afterReset["status"], "applied");
    EXPECT_FALSE(afterReset.contains("lastTimestamp"));
    // The other activity's stream is its own.
    EXPECT_EQ(verdict("/push/plan-download",
                      R"({"aps": {"timestamp": 4, "event": "update", )"
                      R"("content-state": )" +
                          planState + "}}",
                      200)["status"],
              "ignored");
}

TEST_F(Serve, EventsCarryEveryPushInOrder) {
    server.setKeepAliveInterval(std::chrono::milliseconds(100));
    std::mutex mutex;
    std::condition_variable arrived;
    std::string received;
    std::atomic<bool> done{false};
    std::thread reader([&] {
        httplib::Client events("127.0.0.1", port);
        events.set_read_timeout(std::chrono::seconds(30));
        auto res = events.Get("/events", [&](const char* data, size_t length) {
            std::lock_guard lock(mutex);
            received.append(data, length);
            arrived.notify_all();
            return !done.load();
        });
    });
    auto waitFor = [&](const std::string& text) {
        std::unique_lock lock(mutex);
        return arrived.wait_for(lock, std::chrono::seconds(30),
                                [&] { return received.find(text) != std::string::npos; });
    };
    ASSERT_TRUE(waitFor(": subscribed\n\n"));
    const auto applied = post("/push/workout", update(1000, 10));
    const auto ignored = post("/push/workout", update(900, 20));
    ASSERT_TRUE(applied && ignored);
    EXPECT_TRUE(
        waitFor("event: push\ndata: " + applied->body + "\n\nevent: push\ndata: " + ignored->body + "\n\n"))
        << received;
    EXPECT_TRUE(waitFor(": keep-alive\n\n"));
    done = true;
    post("/push/workout", update(1100, 30)); // wakes the reader to notice it is done
    reader.join();
}

TEST_F(Serve, APageThatPollsGetsThePushesSinceItsLast) {
    auto poll = [this](const std::string& query) {
        auto res = client->Get("/api/events" + query);
        EXPECT_TRUE(res && res->status == 200) << (res ? res->body : "");
        return res ? json::parse(res->body) : json();
    };
    EXPECT_EQ(poll(""), json::parse(R"({"last":0,"events":[]})"));
    const auto first = post("/push/workout", update(1000, 10));
    const auto second = post("/push/workout", update(900, 20));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(poll(""), json::parse(R"({"last":2,"events":[]})"));
    EXPECT_EQ(poll("?after=0")["events"], json::array({json::parse(first->body), json::parse(second->body)}));
    EXPECT_EQ(poll("?after=1")["events"], json::array({json::parse(second->body)}));
    EXPECT_EQ(poll("?after=7"), json::parse(R"({"last":2,"events":[]})"));
    auto bad = client->Get("/api/events?after=x");
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->status, 400);
    EXPECT_EQ(json::parse(bad->body)["error"]["message"], "after: 'x' is not a whole number");
}

// A request must arrive whole within its deadline, and a connection that sends nothing
// is closed when its idle time is up: neither holds anything of the server's for longer.
TEST_F(Serve, SlowAndIdleConnectionsRunOutOfTime) {
    server.setTimeouts(std::chrono::milliseconds(300), std::chrono::milliseconds(600));
    const std::string head = "GET /api/samples HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    RawClient idle(port), slow(port);
    const auto start = std::chrono::steady_clock::now();
    RawClient::Answer late;
    std::thread trickle([&] {
        for (size_t i = 0; i < head.size() && slow.send(head.substr(i, 1)); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    });
    late = slow.read();
    const auto lateAfter = std::chrono::steady_clock::now() - start;
    trickle.join();
    EXPECT_EQ(late.status, 408);
    EXPECT_EQ(json::parse(late.body)["error"]["message"], "the request did not arrive whole within 600 ms");
    EXPECT_GE(lateAfter, std::chrono::milliseconds(600));
    EXPECT_LT(lateAfter, std::chrono::milliseconds(3000));
    EXPECT_TRUE(idle.closedWithin(std::chrono::seconds(3)));
    // A client that keeps up is answered, and idles out between requests the same way.
    RawClient prompt(port);
    ASSERT_TRUE(prompt.send(head));
    EXPECT_EQ(prompt.read().status, 200);
    EXPECT_TRUE(prompt.closedWithin(std::chrono::seconds(3)));
}

TEST_F(Serve, APortInUseOrNoAddressIsRefused) {
    Service other{bundle, platform::RenderEnvironment::current()};
    HttpServer second{other};
    for (const auto& [host, taken] : {std::pair<std::string, int>{"127.0.0.1", port}, {"256.0.0.1", 0}}) {
        auto bound = second.bind(host, taken);
        ASSERT_FALSE(bound) << host;
        EXPECT_EQ(bound.error().status, host::exitUnavailable);
        EXPECT_TRUE(
            bound.error().message.starts_with("cannot listen on " + host + ":" + std::to_string(taken)))
            << bound.error().message;
    }
}

// A stop that comes before the server runs, or while it starts, ends it all the same.
TEST(HttpServer, AStopAtAnyPointOfStartingEndsTheRun) {
    for (int round = 0; round < 40; ++round) {
        Service service{bundle, platform::RenderEnvironment::current()};
        HttpServer server{service};
        ASSERT_TRUE(server.bind("127.0.0.1", 0));
        if (round == 0)
            server.stop(); // before run() has begun
        std::promise<bool> ran;
        std::future<bool> done = ran.get_future();
        std::thread listener([&] { ran.set_value(server.run()); });
        if (round > 0) {
            // While it starts, a little later each round.
            std::this_thread::sleep_for(std::chrono::microseconds(50 * (round - 1)));
            server.stop();
        }
        if (done.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            ADD_FAILURE() << "round " << round << ": the server still runs after stop()";
            std::_Exit(1); // the listener cannot be joined
        }
        listener.join();
        if (round == 0) {
            EXPECT_FALSE(done.get());
        }
    }
}

TEST(EventHub, ASubscriberThatFallsBehindIsDropped) {
    EventHub hub;
    auto slow = hub.subscribe();
    auto keeping = hub.subscribe();
    ASSERT_TRUE(slow && keeping);
    for (size_t i = 0; i <= EventHub::queueLimit; ++i) {
        hub.publish("event " + std::to_string(i));
        EXPECT_EQ(keeping->next(std::chrono::milliseconds(0)), "event " + std::to_string(i));
    }
    EXPECT_TRUE(slow->ended());
    EXPECT_FALSE(slow->next(std::chrono::milliseconds(0)));
    EXPECT_FALSE(keeping->ended());
    EXPECT_EQ(hub.subscribers(), 1u);
    // There are only so many streams, and none once the hub is closed.
    std::vector<std::shared_ptr<EventHub::Subscription>> more;
    while (auto s = hub.subscribe())
        more.push_back(s);
    EXPECT_EQ(hub.subscribers(), EventHub::subscriberLimit);
    hub.close();
    EXPECT_TRUE(keeping->ended());
    EXPECT_FALSE(hub.subscribe());
}

// `mavelo-widgets serve --port 0` in a process of its own: its pid and port, or a pid
// of -1 when it did not print where it listens.
std::pair<pid_t, int> startServe() {
    const std::filesystem::path program = std::filesystem::path(MAVELO_BINARY_DIR) / "mavelo-widgets";
    int out[2];
    if (!std::filesystem::exists(program) || ::pipe(out) != 0)
        return {-1, 0};
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        ::execl(program.c_str(), "mavelo-widgets", "serve", "--port", "0", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    std::string line;
    char c;
    while (child > 0 && ::read(out[0], &c, 1) == 1 && c != '\n')
        line += c;
    ::close(out[0]);
    const std::string prefix = "listening on http://127.0.0.1:";
    if (child < 0 || !line.starts_with(prefix)) {
        ADD_FAILURE() << "serve printed: " << line;
        return {-1, 0};
    }
    return {child, std::stoi(line.substr(prefix.size()))};
}

// Waits up to `limit` for the child to end: its wait status, or none (and it is killed).
std::optional<int> exitWithin(pid_t child, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > until) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return status;
}

TEST(ServeCommand, ListensOnAFreePortAndStopsOnSigterm) {
    const auto [child, port] = startServe();
    ASSERT_GT(child, 0);
    EXPECT_GT(port, 0);
    httplib::Client client("127.0.0.1", port);
    auto page = client.Get("/");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    ::kill(child, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// 32 clients sending their requests a byte a second, 16 that connect and say nothing, and
// every event stream open and unread: the server still answers at once, and stops at once.
TEST(ServeCommand, SlowClientsNeitherStallItNorKeepItFromStopping) {
    const auto [child, port] = startServe();
    ASSERT_GT(child, 0);
    std::vector<std::unique_ptr<RawClient>> slow, idle, streams;
    const std::string head = "POST /api/render HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    for (int i = 0; i < 32; ++i)
        slow.push_back(std::make_unique<RawClient>(port));
    for (int i = 0; i < 16; ++i)
        idle.push_back(std::make_unique<RawClient>(port));
    for (size_t i = 0; i < EventHub::subscriberLimit; ++i) {
        streams.push_back(std::make_unique<RawClient>(port));
        ASSERT_TRUE(streams.back()->send("GET /events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    }
    for (size_t second = 0; second < 3; ++second) {
        for (auto& c : slow)
            EXPECT_TRUE(c->send(head.substr(second, 1)));
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    httplib::Client client("127.0.0.1", port);
    const auto asked = std::chrono::steady_clock::now();
    auto samples = client.Get("/api/samples");
    const auto answeredAfter = std::chrono::steady_clock::now() - asked;
    ASSERT_TRUE(samples);
    EXPECT_EQ(samples->status, 200);
    EXPECT_LT(answeredAfter, std::chrono::seconds(1));

    const auto signalled = std::chrono::steady_clock::now();
    ::kill(child, SIGTERM);
    const std::optional<int> status = exitWithin(child, std::chrono::seconds(5));
    ASSERT_TRUE(status) << "serve still runs 5 s after SIGTERM";
    EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::seconds(1));
    ASSERT_TRUE(WIFEXITED(*status)) << *status;
    EXPECT_EQ(WEXITSTATUS(*status), 0);
}

} // namespace
