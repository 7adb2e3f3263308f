#pragma once
// What the preview service and the socket say to each other. The socket side lives in
// a module of its own that only `serve` loads: every other command starts without it.
// So this side of the line is plain values and interfaces, and nothing of the module's
// is linked in.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "host/io/Vocabulary.hpp"

namespace host {

inline constexpr size_t maxRequestBytes = size_t{64} * 1024;
// A request's line and headers: past these, 431 (and the connection closes).
inline constexpr size_t maxHeaderCount = 100;
inline constexpr size_t maxHeadBytes = size_t{16} * 1024;

struct HttpRequest {
    std::string method; // "GET", "POST", ...
    std::string path;   // without the query
    std::optional<std::string> contentType, origin;
    std::optional<std::string> contentLength; // as the header gives it
    std::string body;
    std::optional<std::string> host;
    // Sec-Fetch-Site, which a browser sends with every request: "same-origin", "cross-site", ...
    std::optional<std::string> fetchSite;
    std::string query; // after the '?', as given
};

struct HttpResponse {
    int status = 200;
    std::string contentType = "application/json";
    std::string body;
};

// What answers the requests.
class HttpHandlers {
  public:
    // One subscriber's event stream.
    class Events {
      public:
        virtual ~Events() = default;
        // The next event; none when `wait` passed without one.
        virtual std::optional<std::string> next(std::chrono::milliseconds wait) = 0;
        // True once the stream is over: the server closing, or the subscriber dropped.
        virtual bool ended() const = 0;
    };

    virtual ~HttpHandlers() = default;
    // Before the body is read; none: go on.
    virtual std::optional<HttpResponse> admit(const HttpRequest& request) = 0;
    virtual HttpResponse handle(const HttpRequest& request) = 0;
    // An error with its JSON body.
    virtual HttpResponse error(int status, std::string_view kind, std::string_view message) = 0;
    // A new subscriber's stream; none when no more are taken. `ready` is called (from
    // any thread) whenever next() may have something or the stream has ended.
    virtual std::unique_ptr<Events> subscribe(std::function<void()> ready) = 0;
};

// The socket.
class HttpTransport {
  public:
    virtual ~HttpTransport() = default;
    // Binds `host` at `port` (0: any free port); the port bound, or -1.
    virtual int bind(const std::string& host, int port) = 0;
    // Answers requests until stop(); false when it could not listen.
    virtual bool run() = 0;
    // From any thread.
    virtual void stop() = 0;
    // How often an idle event stream gets a comment line.
    virtual void setKeepAliveInterval(std::chrono::milliseconds interval) = 0;
    // How long a connection may wait for its next request's first byte, and how long a
    // request (or an answer, once written) may take from then on to pass whole.
    virtual void setTimeouts(std::chrono::milliseconds idle, std::chrono::milliseconds request) = 0;
};

// The module's one entry point, by this name: a transport answering with `handlers`,
// which must outlive it.
using NewHttpTransport = HttpTransport* (*)(HttpHandlers& handlers);
inline constexpr const char* newHttpTransportSymbol = "mavelo_new_http_transport";
inline constexpr const char* httpModuleFile = "mavelo-widgets-http.so";

} // namespace host
