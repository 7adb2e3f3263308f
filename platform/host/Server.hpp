#pragma once
// The live preview server: a page that renders every presentation of a state as it
// is edited, and push endpoints a backend's sender can be pointed at. The requests
// are answered by Service as plain functions; HttpServer puts it on a socket.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/ActivityStream.hpp"
#include "platform/host/Host.hpp"
#include "platform/host/HttpTransport.hpp"

namespace platform::host {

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
        mutable std::mutex mutex_;
        std::condition_variable ready_;
        std::deque<std::string> queue_;
        bool ended_ = false;
    };

    // None when the hub is closed or has as many subscribers as it takes.
    std::shared_ptr<Subscription> subscribe();
    void unsubscribe(const std::shared_ptr<Subscription>& subscription);
    void publish(const std::string& event);
    // Ends every subscription, and refuses new ones.
    void close();
    size_t subscribers() const;

  private:
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<Subscription>> subscriptions_;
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

    // The origin a page served from here has ("http://127.0.0.1:8080"): a POST with
    // any other Origin is refused.
    void setOrigin(const std::string& host, int port);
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
    HttpResponse render(const std::string& body);
    HttpResponse push(Activity& activity, const std::string& body);
    bool isOwnOrigin(const std::string& origin) const;

    const WidgetBundleBody& body_;
    RenderEnvironment environment_;
    std::optional<LayoutDirection> layoutDirection_;
    std::string origin_;
    std::vector<std::string> originAliases_;
    std::list<Activity> activities_; // in the bundle's order; their lives refer to them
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

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// "http://127.0.0.1:8080", "http://[::1]:8080".
std::string httpOrigin(const std::string& host, int port);

} // namespace platform::host
