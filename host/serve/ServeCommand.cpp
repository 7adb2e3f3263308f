// serve: the live preview page and the push endpoints, until SIGINT or SIGTERM.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <arpa/inet.h>
#include <csignal>
#include <pthread.h>
#include <thread>

#include "host/cli/Commands.hpp"
#include "host/io/Terminal.hpp"
#include "host/serve/Server.hpp"
#include "host/snapshot/Matrix.hpp"

namespace host {

namespace {

struct ServeArguments {
    int port = 8080;
    std::string bind = "127.0.0.1";
    std::vector<std::string> allowHosts;
};

// A name as a Host header gives it without its port: letters, digits, dots and dashes,
// or an IPv6 address (in brackets or not).
bool isHostName(std::string name) {
    if (name.size() > 2 && name.front() == '[' && name.back() == ']')
        name = name.substr(1, name.size() - 2);
    in6_addr v6{};
    if (name.find(':') != std::string::npos)
        return ::inet_pton(AF_INET6, name.c_str(), &v6) == 1;
    return !name.empty() && name.size() <= 253 && std::all_of(name.begin(), name.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '.' || c == '-' || c == '_';
    });
}

// The signals that stop the server are taken from every thread and waited for by
// this one: no handler runs in the middle of a request.
class StopSignals {
  public:
    StopSignals() {
        sigemptyset(&set_);
        sigaddset(&set_, SIGINT);
        sigaddset(&set_, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &set_, &previous_);
    }
    ~StopSignals() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // True when a stop signal came within `wait`.
    bool arrived(std::chrono::milliseconds wait) const {
        const timespec timeout{static_cast<time_t>(wait.count() / 1000),
                               static_cast<long>(wait.count() % 1000) * 1000000};
        return sigtimedwait(&set_, nullptr, &timeout) > 0;
    }

  private:
    sigset_t set_{}, previous_{};
};

int serve(CommandContext& context, const ServeArguments& args) {
    Service service(context.body, context.environment, context.layoutDirection);
    for (const std::string& name : args.allowHosts)
        service.allowHost(name);
    HttpServer server(service);
    const StopSignals signals; // before the server's threads start, so they inherit the mask
    auto port = server.bind(args.bind, args.port);
    if (!port)
        return report(context.io, port.error());
    std::atomic<bool> listening{true};
    std::thread listener([&server, &listening] {
        server.run();
        listening = false;
    });
    context.io.out << "listening on " << httpOrigin(args.bind, *port) << std::endl;
    while (listening && !signals.arrived(std::chrono::milliseconds(200))) {
    }
    const bool stoppedBySignal = listening;
    server.stop();
    listener.join();
    if (!stoppedBySignal)
        return report(context.io, {exitSoftware, "the server stopped listening"});
    return exitOk;
}

} // namespace

Command addServeCommand(CLI::App& app, CommandContext& context) {
    CLI::App* sub = app.add_subcommand(
        "serve",
        "Serve the live preview page: edit an activity's state and see every presentation at once, and "
        "post push payloads to /push/workout or /push/plan-download to watch them arrive (200 when taken, "
        "422 when a payload does not decode, 409 after the end; DELETE resets the activity). Stops on "
        "SIGINT or SIGTERM.");
    auto args = std::make_shared<ServeArguments>();
    sub->add_option("--port", args->port, "port to listen on; 0 for any free one (default 8080)")
        ->transform(wholeNumber(0, 65535));
    sub->add_option("--bind", args->bind,
                    "address to listen on (default 127.0.0.1: only this machine can reach it)");
    sub->add_option("--allow-host", args->allowHosts,
                    "a name requests may give as their Host besides the addresses it listens on (a name of "
                    "this machine's that a browser elsewhere opens it by); may be given more than once")
        ->delimiter(',')
        ->check(
            [](const std::string& name) -> std::string {
                return isHostName(name)
                           ? std::string()
                           : "'" + printable(name) +
                                 "' is not a host name or address (without a port: the server's own "
                                 "is added)";
            },
            "NAME");
    return {sub, [&context, args] { return serve(context, *args); }};
}

} // namespace host
