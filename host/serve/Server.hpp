#pragma once
// The live preview server: a page that renders every presentation of a state as it
// is edited, and push endpoints a backend's sender can be pointed at. The requests
// are answered by Service as plain functions; HttpServer puts it on a socket.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/cli/Host.hpp"
#include "host/serve/HttpTransport.hpp"
#include "host/stream/ActivityStream.hpp"

namespace host {

// The page, as built into the program.
std::string_view servePage();

// {"error":{"kind":…,"message":…}} with the status it goes with.
HttpResponse errorResponse(int status, std::string_view kind, std::string_view message);

// The pushes answered, for the page's event stream. Each subscriber has a queue of
// its own, bounded: one that does not keep up is dropped rather than let it grow.
class EventHub {
  public:
    static constexpr size_t queueLimit = 256;
    static constexpr size_t subscriberLimit = 8;

    class Subscription {
      public:
        // The next event; none when `wait` passed without one. Ends (ended() true)
        // when the hub closes or dropped this subscriber.
        std::optional<std::string> next(std::chrono::milliseconds wait);
        bool ended() const;

      private:
        friend class EventHub;
        void notify();
        mutable std::mutex mutex_;
        std::condition_variable ready_;
        std::deque<std::string> queue_;
        bool ended_ = false;
        std::function<void()> onReady_;
    };

    // None when the hub is closed or has as many subscribers as it takes. `ready`, if
    // given, is called whenever next() may have something new or the stream has ended.
    std::shared_ptr<Subscription> subscribe(std::function<void()> ready = {});
    void unsubscribe(const std::shared_ptr<Subscription>& subscription);
    void publish(const std::string& event);
    // Ends every subscription, and refuses new ones.
    void close();
    size_t subscribers() const;

    // For a reader that polls: the number of the last event published (1 for the first),
    // and those after `after` of the last queueLimit.
    struct Recent {
        uint64_t last = 0;
        std::vector<std::string> events;
    };
    Recent since(std::optional<uint64_t> after) const;

  private:
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<Subscription>> subscriptions_;
    std::deque<std::string> recent_;
    uint64_t published_ = 0;
    bool closed_ = false;
};

class Service {
  public:
    // `environment` is what every render starts from (the strings, the time zone);
    // a request names its locale, appearance and text size, and renders at the moment it arrives.
    Service(const WidgetBundleBody& body, RenderEnvironment environment,
            std::optional<LayoutDirection> layoutDirection = std::nullopt);
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;
    ~Service();

    // Where the server listens: `host` as bound ("127.0.0.1", "localhost", "0.0.0.0").
    // A request must name one of its addresses in its Host (any name of the loopback
    // address for loopback, every address of this machine's for a wildcard), and a POST
    // or event stream from a page must come from one of those origins.
    void setOrigin(const std::string& host, int port);
    // A name a request may give in its Host besides those (a name of this machine's).
    void allowHost(const std::string& name);
    // The origin a page served from here has by the address bound ("http://127.0.0.1:8080").
    const std::string& origin() const { return origin_; }

    // What can be said from the request line and headers alone, before the body is
    // read: an unknown path, a foreign origin, a body too large, not JSON. None: go on.
    std::optional<HttpResponse> admit(const HttpRequest& request) const;
    // The whole answer (admit's included); GET /events is the socket's to stream.
    HttpResponse handle(const HttpRequest& request);

    EventHub& events() { return events_; }

  private:
    struct Activity;
    HttpResponse samples() const;
    HttpResponse recentEvents(std::string_view query) const;
    HttpResponse render(const std::string& body);
    HttpResponse push(Activity& activity, const std::string& body);
    HttpResponse resetActivity(Activity& activity);
    bool isOwnOrigin(const std::string& origin) const;
    bool isOwnHost(const std::string& host) const;
    void listAuthorities();

    const WidgetBundleBody& body_;
    RenderEnvironment environment_;
    std::optional<LayoutDirection> layoutDirection_;
    std::string origin_, boundHost_;
    int port_ = 0;
    std::vector<std::string> allowedHosts_;
    std::vector<std::string> authorities_; // "127.0.0.1:8080", "[::1]:8080": what a Host may be
    std::list<Activity> activities_;       // in the bundle's order; their lives refer to them
    std::mutex pushMutex_;
    size_t pushes_ = 0;
    EventHub events_;
};

// The service on a socket, with cpp-httplib, from the module beside the program (or,
// for a program run from elsewhere in the build, the build's own folder).
class HttpServer {
  public:
    explicit HttpServer(Service& service);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Binds `host` at `port` (0: any free port) and answers the port bound.
    Result<int, HostError> bind(const std::string& host, int port);
    // Answers requests until stop(); false when it could not listen.
    bool run();
    // From any thread: ends the event streams and stops listening.
    void stop();
    // How often an idle event stream gets a comment line.
    void setKeepAliveInterval(std::chrono::milliseconds interval);
    // How long a connection may wait for its next request's first byte, and how long a
    // request (or an answer) may take from then on to pass whole.
    void setTimeouts(std::chrono::milliseconds idle, std::chrono::milliseconds request);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// "http://127.0.0.1:8080", "http://[::1]:8080".
std::string httpOrigin(const std::string& host, int port);

} // namespace host
