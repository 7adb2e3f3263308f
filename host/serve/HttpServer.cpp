// The service on a socket: the HTTP module is loaded on first use, and answers with
// the service through the plain interfaces of HttpTransport.hpp.
#include <dlfcn.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "host/serve/Server.hpp"

namespace host {

namespace {

struct LoadedModule {
    NewHttpTransport create = nullptr;
    std::string error;
};

// Found only from the program's own real path: beside it (where the build puts both),
// then in ../lib/mavelo-widgets/ (where an installation keeps it). Never a path fixed at
// build time nor the current folder, where someone else may have put a library whose
// constructors would run in this process. It stays loaded for the life of the process.
const LoadedModule& httpModule() {
    static LoadedModule module;
    static std::once_flag once;
    std::call_once(once, [] {
        std::error_code ec;
        const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
        if (ec) {
            module.error = "cannot find the HTTP module " + std::string(httpModuleFile) +
                           ": the program's own path is unknown (/proc/self/exe: " + ec.message() + ")";
            return;
        }
        const std::filesystem::path candidates[] = {program.parent_path() / httpModuleFile,
                                                    program.parent_path().parent_path() /
                                                        "lib/mavelo-widgets" / httpModuleFile};
        std::string tried;
        for (const std::filesystem::path& candidate : candidates) {
            if (!std::filesystem::is_regular_file(candidate, ec)) {
                tried += (tried.empty() ? "" : ", ") + candidate.string();
                continue;
            }
            void* handle = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!handle) {
                module.error = "cannot load the HTTP server '" + candidate.string() + "': " + ::dlerror();
                return;
            }
            // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): dlsym answers a function as a
            // pointer to void
            module.create = reinterpret_cast<NewHttpTransport>(::dlsym(handle, newHttpTransportSymbol));
            if (!module.create)
                module.error = "cannot load the HTTP server '" + candidate.string() + "': it has no " +
                               newHttpTransportSymbol;
            return;
        }
        module.error = std::string("cannot find the HTTP module ") + httpModuleFile + " (looked for " +
                       tried + "): serve needs it beside the program or in ../lib/mavelo-widgets/";
    });
    return module;
}

class ServiceEvents final : public HttpHandlers::Events {
  public:
    ServiceEvents(EventHub& hub, std::shared_ptr<EventHub::Subscription> subscription)
        : hub_(hub), subscription_(std::move(subscription)) {}
    ~ServiceEvents() override { hub_.unsubscribe(subscription_); }
    ServiceEvents(const ServiceEvents&) = delete;
    ServiceEvents& operator=(const ServiceEvents&) = delete;
    std::optional<std::string> next(std::chrono::milliseconds wait) override {
        return subscription_->next(wait);
    }
    bool ended() const override { return subscription_->ended(); }

  private:
    EventHub& hub_;
    std::shared_ptr<EventHub::Subscription> subscription_;
};

} // namespace

struct HttpServer::Impl final : HttpHandlers {
    Service& service;
    std::unique_ptr<HttpTransport> transport;
    std::optional<std::chrono::milliseconds> keepAlive;
    std::optional<std::pair<std::chrono::milliseconds, std::chrono::milliseconds>> timeouts;

    explicit Impl(Service& s) : service(s) {}
    std::optional<HttpResponse> admit(const HttpRequest& request) override { return service.admit(request); }
    HttpResponse handle(const HttpRequest& request) override { return service.handle(request); }
    HttpResponse error(int status, std::string_view kind, std::string_view message) override {
        return errorResponse(status, kind, message);
    }
    std::unique_ptr<Events> subscribe(std::function<void()> ready) override {
        std::shared_ptr<EventHub::Subscription> subscription = service.events().subscribe(std::move(ready));
        if (!subscription)
            return nullptr;
        return std::make_unique<ServiceEvents>(service.events(), std::move(subscription));
    }
};

HttpServer::HttpServer(Service& service) : impl_(std::make_unique<Impl>(service)) {}

HttpServer::~HttpServer() {
    stop();
}

Result<int, HostError> HttpServer::bind(const std::string& host, int port) {
    if (!impl_->transport) {
        const LoadedModule& module = httpModule();
        if (!module.create)
            return Failure{HostError{exitUnavailable, module.error}};
        impl_->transport.reset(module.create(*impl_));
        if (!impl_->transport)
            return Failure{HostError{exitSoftware, "cannot start the HTTP server"}};
        if (impl_->keepAlive)
            impl_->transport->setKeepAliveInterval(*impl_->keepAlive);
        if (impl_->timeouts)
            impl_->transport->setTimeouts(impl_->timeouts->first, impl_->timeouts->second);
    }
    const int bound = impl_->transport->bind(host, port);
    if (bound < 0)
        return Failure{
            HostError{exitUnavailable, "cannot listen on " + httpOrigin(host, port).substr(7) +
                                           " (the port is taken, or the address is not this machine's)"}};
    impl_->service.setOrigin(host, bound);
    return bound;
}

bool HttpServer::run() {
    return impl_->transport && impl_->transport->run();
}

void HttpServer::stop() {
    impl_->service.events().close();
    if (impl_->transport)
        impl_->transport->stop();
}

void HttpServer::setKeepAliveInterval(std::chrono::milliseconds interval) {
    impl_->keepAlive = interval; // for a transport bind() has yet to make
    if (impl_->transport)
        impl_->transport->setKeepAliveInterval(interval);
}

void HttpServer::setTimeouts(std::chrono::milliseconds idle, std::chrono::milliseconds request) {
    impl_->timeouts.emplace(idle, request);
    if (impl_->transport)
        impl_->transport->setTimeouts(idle, request);
}

} // namespace host
