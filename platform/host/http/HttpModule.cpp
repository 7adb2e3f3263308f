// The preview service on a socket, built as a module of its own that `serve` loads.
// cpp-httplib stays in this file: the service answers requests as plain values, and
// this file carries them to and from HTTP. It uses nothing of the program's but the
// interfaces it is handed.
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <sys/socket.h>
#include <thread>
#include <utility>

#include "platform/host/HttpTransport.hpp"

namespace platform::host {

namespace {

// Requests in flight at once, event streams included (the service takes at most 8 of them).
constexpr size_t workerThreads = 16;

HttpRequest requestHead(const httplib::Request& req) {
    HttpRequest request;
    request.method = req.method;
    request.path = req.path;
    auto header = [&req](const char* name) -> std::optional<std::string> {
        if (!req.has_header(name))
            return std::nullopt;
        return req.get_header_value(name);
    };
    request.contentType = header("Content-Type");
    request.origin = header("Origin");
    request.contentLength = header("Content-Length");
    return request;
}

void put(httplib::Response& res, const HttpResponse& response) {
    res.status = response.status;
    res.set_content(response.body, response.contentType);
}

class HttplibTransport final : public HttpTransport {
  public:
    explicit HttplibTransport(HttpHandlers& handlers) : service(handlers) {
        server.new_task_queue = [] { return new httplib::ThreadPool(workerThreads); };
        // One page keeps its connection for every edit it renders.
        server.set_keep_alive_max_count(size_t{1} << 30);
        server.set_tcp_nodelay(true);
        // The library's default also sets SO_REUSEPORT, with which a second server on a port
        // in use binds too and takes a share of its requests (and pushes): only a restart
        // over connections still in TIME_WAIT is let through.
        server.set_socket_options([](socket_t socket) {
            const int yes = 1;
            ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        });
        // A body over the limit is refused without being read: by its Content-Length
        // before routing, and a chunked one once it has come that far.
        server.set_payload_max_length(maxRequestBytes);
        server.set_expect_100_continue_handler([this](const httplib::Request& req, httplib::Response& res) {
            if (auto refused = service.admit(requestHead(req))) {
                put(res, *refused);
                return refused->status;
            }
            return 100;
        });
        server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
            if (auto refused = service.admit(requestHead(req))) {
                put(res, *refused);
                // What the body held was not read: the connection cannot go on after it.
                if (refused->status == 413)
                    res.set_header("Connection", "close");
                return httplib::Server::HandlerResponse::Handled;
            }
            return httplib::Server::HandlerResponse::Unhandled;
        });
        // What httplib answers itself (a body too large while read, a malformed request)
        // gets a JSON body like every other error.
        server.set_error_handler(
            httplib::Server::HandlerWithResponse([this](const httplib::Request&, httplib::Response& res) {
                if (!res.body.empty())
                    return httplib::Server::HandlerResponse::Unhandled;
                if (res.status == 413)
                    put(res, service.error(413, "too large",
                                           "the body is over the limit of " +
                                               std::to_string(maxRequestBytes) + " bytes"));
                else if (res.status == 404)
                    put(res, service.error(404, "not found", "no such path"));
                else
                    put(res, service.error(res.status, "bad request",
                                           "the request could not be read (HTTP status " +
                                               std::to_string(res.status) + ")"));
                return httplib::Server::HandlerResponse::Handled;
            }));
        server.set_exception_handler(
            [this](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
                std::string what = "an internal failure";
                try {
                    std::rethrow_exception(std::move(ep));
                } catch (const std::exception& e) {
                    what = e.what();
                } catch (...) {
                }
                put(res, service.error(500, "internal", what));
            });
        auto answer = [this](const httplib::Request& req, httplib::Response& res) {
            HttpRequest request = requestHead(req);
            request.body = req.body;
            put(res, service.handle(request));
        };
        server.Get("/", answer);
        server.Get("/api/samples", answer);
        server.Post("/api/render", answer);
        server.Post(R"(/push/[a-z-]+)", answer);
        server.Get("/events", [this](const httplib::Request&, httplib::Response& res) { events(res); });
    }

    void events(httplib::Response& res) {
        std::shared_ptr<HttpHandlers::Events> subscription = service.subscribe();
        if (!subscription) {
            put(res, service.error(503, "unavailable", "too many event streams are open"));
            return;
        }
        res.set_header("Cache-Control", "no-cache");
        auto opened = std::make_shared<bool>(false);
        res.set_chunked_content_provider(
            "text/event-stream",
            [this, subscription, opened](size_t, httplib::DataSink& sink) {
                if (!*opened) {
                    // Sent at once, so that the reader knows it is subscribed.
                    *opened = true;
                    return sink.write(": subscribed\n\n", 14);
                }
                const auto wait = std::chrono::milliseconds(keepAliveMs.load());
                std::optional<std::string> event = subscription->next(wait);
                if (subscription->ended())
                    return false;
                const std::string text = event ? "event: push\ndata: " + *event + "\n\n" : ": keep-alive\n\n";
                return sink.write(text.data(), text.size());
            },
            // Ending the stream ends the subscription with it.
            [subscription](bool) mutable { subscription.reset(); });
    }
    int bind(const std::string& host, int port) override {
        if (port == 0)
            return server.bind_to_any_port(host);
        return server.bind_to_port(host, port) ? port : -1;
    }
    bool run() override {
        {
            const std::lock_guard lock(runMutex);
            if (stopped)
                return false;
            running = true;
        }
        const bool listened = server.listen_after_bind();
        running = false;
        return listened;
    }
    // The library's own stop does nothing until its loop has begun, and a run that
    // begins after it would listen for ever: a stop before run() keeps it from
    // starting, and one while it starts waits until there is a loop to stop.
    void stop() override {
        {
            const std::lock_guard lock(runMutex);
            stopped = true;
            if (!running)
                return;
        }
        while (running && !server.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        server.stop();
    }
    void setKeepAliveInterval(std::chrono::milliseconds interval) override { keepAliveMs = interval.count(); }

  private:
    HttpHandlers& service;
    httplib::Server server;
    std::atomic<std::chrono::milliseconds::rep> keepAliveMs{15000};
    std::mutex runMutex;
    bool stopped = false;
    std::atomic<bool> running{false};
};

} // namespace

} // namespace platform::host

extern "C" __attribute__((visibility("default"))) platform::host::HttpTransport*
mavelo_new_http_transport(platform::host::HttpHandlers& handlers) {
    try {
        return new platform::host::HttplibTransport(handlers);
    } catch (...) {
        return nullptr;
    }
}
