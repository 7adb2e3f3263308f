// The preview service on a socket, built as a module of its own that `serve` loads.
// One thread waits on every socket with epoll: it reads each request whole, within its
// deadline, and writes each answer and every event stream. A few workers run the
// handlers on whole requests only. So a client that sends a byte a second, idles
// between requests or keeps an event stream open holds a socket and a buffer, never a
// worker, and stop() ends the loop at once whatever the clients are doing. It uses
// nothing of the program's but the interfaces it is handed.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/serve/HttpTransport.hpp"

namespace host {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Sockets open at once; past it, the connection that has waited longest for a request
// gives way to the new one.
constexpr size_t maxConnections = 512;
constexpr size_t maxRequestLine = size_t{8} * 1024;
constexpr size_t maxChunkLine = 1024;
// Events written to a stream and not yet taken by its reader: past it, the stream ends.
constexpr size_t maxStreamBacklog = size_t{256} * 1024;
// After an answer that ends a connection, what the client still sends (a body refused
// unread) is read and dropped for this long, so that closing does not reset the
// connection before the client has read the answer.
constexpr milliseconds lingerTime{1000};
constexpr size_t lingerBytes = size_t{1} << 20;
constexpr size_t readBlock = size_t{16} * 1024;

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

bool isToken(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) {
        return std::isalnum(c) || std::strchr("!#$%&'*+-.^_`|~", c);
    });
}

const char* reason(int status) {
    switch (status) {
    case 100:
        return "Continue";
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 413:
        return "Content Too Large";
    case 414:
        return "URI Too Long";
    case 415:
        return "Unsupported Media Type";
    case 421:
        return "Misdirected Request";
    case 422:
        return "Unprocessable Content";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 503:
        return "Service Unavailable";
    case 505:
        return "HTTP Version Not Supported";
    default:
        return "Unknown";
    }
}

enum class Phase {
    waiting, // for a request's first byte
    head,    // its line and headers
    body,
    working, // a worker has it
    writing, // the answer
    stream,  // an event stream, until either side ends it
    closing, // the answer written, the input read and dropped until the client closes
};

struct Connection {
    int fd = -1;
    uint64_t id = 0;
    Phase phase = Phase::waiting;
    Clock::time_point deadline;
    std::string in;  // read and not yet used
    std::string out; // to write, from outAt on
    size_t outAt = 0;
    uint32_t armed = 0; // the epoll events asked for
    bool closeAfter = false;
    bool http10 = false; // keeps the connection only when it asks to, and is told so
    size_t dropped = 0;  // bytes read and dropped while closing

    // The request being read.
    HttpRequest request;
    bool headOnly = false; // HEAD: the answer without its body
    bool chunked = false;
    size_t bodyLeft = 0; // bytes of a Content-Length body still to come
    enum class Chunk { size, data, dataEnd, trailer } chunk = Chunk::size;

    std::unique_ptr<HttpHandlers::Events> events;
    Clock::time_point nextKeepAlive;

    bool pending() const { return outAt < out.size(); }
};

struct Job {
    uint64_t connection;
    HttpRequest request;
};

struct Done {
    uint64_t connection;
    HttpResponse response;
};

class EpollTransport final : public HttpTransport {
  public:
    explicit EpollTransport(HttpHandlers& handlers) : service(handlers) {
        wake_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
        if (wake_ < 0 || epoll_ < 0)
            throw std::runtime_error("cannot create the server's event loop");
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.u64 = wakeKey;
        ::epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_, &event);
    }
    ~EpollTransport() override {
        stop();
        for (int fd : listeners_)
            ::close(fd);
        for (int fd : {wake_, epoll_})
            if (fd >= 0)
                ::close(fd);
    }
    EpollTransport(const EpollTransport&) = delete;
    EpollTransport& operator=(const EpollTransport&) = delete;

    int bind(const std::string& host, int port) override {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
        addrinfo* found = nullptr;
        const std::string service = std::to_string(port);
        if (::getaddrinfo(host.empty() ? nullptr : host.c_str(), service.c_str(), &hints, &found) != 0)
            return -1;
        // Every address the name has (127.0.0.1 and ::1 for localhost), on one port.
        int bound = -1;
        for (addrinfo* a = found; a; a = a->ai_next) {
            if (bound > 0) {
                if (a->ai_family == AF_INET6)
                    reinterpret_cast<sockaddr_in6*>(a->ai_addr)->sin6_port = htons(uint16_t(bound));
                else if (a->ai_family == AF_INET)
                    reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_port = htons(uint16_t(bound));
            }
            const int fd =
                ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
            if (fd < 0)
                continue;
            // Not SO_REUSEPORT, with which a second server on a port in use binds too and
            // takes a share of its requests: only a restart over connections in TIME_WAIT.
            const int yes = 1;
            ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
            sockaddr_storage address{};
            socklen_t length = sizeof address;
            if (::bind(fd, a->ai_addr, a->ai_addrlen) != 0 || ::listen(fd, SOMAXCONN) != 0 ||
                ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
                ::close(fd);
                continue;
            }
            listeners_.push_back(fd);
            bound = ntohs(address.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&address)->sin6_port
                                                        : reinterpret_cast<sockaddr_in*>(&address)->sin_port);
        }
        ::freeaddrinfo(found);
        return bound;
    }

    bool run() override {
        if (listeners_.empty() || stopped_)
            return false;
        for (size_t i = 0; i < listeners_.size(); ++i) {
            epoll_event event{};
            event.events = EPOLLIN;
            event.data.u64 = listenKey + i;
            if (::epoll_ctl(epoll_, EPOLL_CTL_ADD, listeners_[i], &event) != 0)
                return false;
        }
        const unsigned cores = std::max(2u, std::min(8u, std::thread::hardware_concurrency()));
        std::vector<std::thread> workers;
        for (unsigned i = 0; i < cores; ++i)
            workers.emplace_back([this] { work(); });
        loop();
        {
            const std::lock_guard lock(mutex_);
            jobs_.clear();
            done_.clear();
        }
        ready_.notify_all();
        for (std::thread& worker : workers)
            worker.join();
        for (auto& [fd, connection] : connections_)
            ::close(fd);
        connections_.clear(); // and with them, their event streams
        for (int fd : listeners_)
            ::close(fd);
        listeners_.clear();
        return true;
    }

    void stop() override {
        {
            // Under the workers' lock, so that none can miss it between its look and its wait.
            const std::lock_guard lock(mutex_);
            stopped_ = true;
        }
        ready_.notify_all();
        wake();
    }

    void setKeepAliveInterval(milliseconds interval) override { keepAlive_ = interval.count(); }
    void setTimeouts(milliseconds idle, milliseconds request) override {
        idle_ = idle.count();
        request_ = request.count();
    }

  private:
    // epoll's keys: a connection's is its descriptor.
    static constexpr uint64_t wakeKey = uint64_t{1} << 33;
    static constexpr uint64_t listenKey = uint64_t{1} << 32; // and on, one for each address

    void wake() const {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(wake_, &one, sizeof one);
    }

    // ---- Workers -----------------------------------------------------------------------

    void work() {
        for (;;) {
            Job job;
            {
                std::unique_lock lock(mutex_);
                ready_.wait(lock, [this] { return stopped_ || !jobs_.empty(); });
                if (stopped_)
                    return;
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            HttpResponse response;
            try {
                response = service.handle(job.request);
            } catch (const std::exception& e) {
                response = service.error(500, "internal", e.what());
            } catch (...) {
                response = service.error(500, "internal", "an internal failure");
            }
            {
                const std::lock_guard lock(mutex_);
                done_.push_back({job.connection, std::move(response)});
            }
            wake();
        }
    }

    // ---- The loop ----------------------------------------------------------------------

    void loop() {
        std::vector<epoll_event> events(64);
        while (!stopped_) {
            // Deadlines are looked at every tenth of a second, so one passes at most that late.
            const int n = ::epoll_wait(epoll_, events.data(), int(events.size()), 100);
            if (n < 0 && errno != EINTR)
                return;
            // New connections after the others' events: a descriptor closed in this round and
            // given to a new connection would get the old one's events.
            std::vector<int> acceptFrom;
            for (int i = 0; i < n && !stopped_; ++i) {
                const uint64_t key = events[size_t(i)].data.u64;
                if (key == wakeKey) {
                    uint64_t count = 0;
                    [[maybe_unused]] const ssize_t r = ::read(wake_, &count, sizeof count);
                    continue;
                }
                if (key >= listenKey) {
                    acceptFrom.push_back(listeners_[key - listenKey]);
                    continue;
                }
                auto found = connections_.find(int(key));
                if (found == connections_.end())
                    continue;
                Connection& c = found->second;
                const uint32_t what = events[size_t(i)].events;
                if (what & (EPOLLERR | EPOLLHUP)) {
                    close(c);
                    continue;
                }
                if ((what & EPOLLOUT) && !flush(c))
                    continue;
                if (what & EPOLLIN)
                    receive(c);
                resume(int(key));
            }
            if (stopped_)
                return;
            for (int listener : acceptFrom)
                accept(listener);
            answerDone();
            feedStreams();
            sweep();
        }
    }

    void accept(int listener) {
        for (;;) {
            const int fd = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0)
                return; // EAGAIN, or out of descriptors until one closes
            if (connections_.size() >= maxConnections && !evictOne()) {
                ::close(fd);
                continue;
            }
            const int yes = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
            Connection& c = connections_[fd];
            c.fd = fd;
            c.id = ++lastId_;
            c.deadline = Clock::now() + milliseconds(idle_.load());
            epoll_event event{};
            event.events = c.armed = EPOLLIN;
            event.data.u64 = uint64_t(fd);
            ::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event);
        }
    }

    // The connection that has waited longest for a request makes room for a new one.
    bool evictOne() {
        Connection* oldest = nullptr;
        for (auto& [fd, c] : connections_)
            if ((c.phase == Phase::waiting || c.phase == Phase::head || c.phase == Phase::body) &&
                (!oldest || c.id < oldest->id))
                oldest = &c;
        if (oldest)
            close(*oldest);
        return oldest != nullptr;
    }

    void close(Connection& c) {
        ::epoll_ctl(epoll_, EPOLL_CTL_DEL, c.fd, nullptr);
        ::close(c.fd);
        connections_.erase(c.fd); // c is gone
    }

    // Asks epoll for what the connection waits on: input while a request is being read
    // (or, on a stream, its end), output while there is some to write.
    void arm(Connection& c) {
        const bool reading = c.phase != Phase::working && c.phase != Phase::writing;
        const uint32_t wanted = (reading ? uint32_t(EPOLLIN) : 0u) | (c.pending() ? uint32_t(EPOLLOUT) : 0u);
        if (wanted == c.armed)
            return;
        epoll_event event{};
        event.events = c.armed = wanted;
        event.data.u64 = uint64_t(c.fd);
        ::epoll_ctl(epoll_, EPOLL_CTL_MOD, c.fd, &event);
    }

    // Writes what it can; false when the connection has been closed.
    bool flush(Connection& c) {
        while (c.pending()) {
            const ssize_t n = ::send(c.fd, c.out.data() + c.outAt, c.out.size() - c.outAt, MSG_NOSIGNAL);
            if (n > 0) {
                c.outAt += size_t(n);
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                break;
            if (n < 0 && errno == EINTR)
                continue;
            close(c);
            return false;
        }
        if (!c.pending()) {
            std::string().swap(c.out); // an answer may have been a megabyte
            c.outAt = 0;
            if (c.phase == Phase::writing && c.closeAfter) {
                c.phase = Phase::closing;
                c.in.clear();
                c.deadline = Clock::now() + lingerTime;
                ::shutdown(c.fd, SHUT_WR);
            } else if (c.phase == Phase::writing) {
                // The next request; any of it already here is taken by resume().
                c.phase = Phase::waiting;
                c.deadline = Clock::now() + milliseconds(idle_.load());
                if (c.in.empty())
                    std::string().swap(c.in);
            }
        }
        arm(c);
        return true;
    }

    // Goes on with requests that arrived behind the one just answered.
    void resume(int fd) {
        for (;;) {
            auto found = connections_.find(fd);
            if (found == connections_.end())
                return;
            Connection& c = found->second;
            if (c.phase != Phase::waiting || c.in.empty())
                return;
            if (parse(c))
                return; // waits for more input, a worker or the client
        }
    }

    void receive(Connection& c) {
        char block[readBlock];
        for (;;) {
            const ssize_t n = ::recv(c.fd, block, sizeof block, 0);
            if (n == 0) {
                close(c);
                return;
            }
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                if (errno != EAGAIN && errno != EWOULDBLOCK)
                    close(c);
                break;
            }
            if (c.phase == Phase::stream)
                continue; // a stream's reader has nothing more to say: what it sends is dropped
            if (c.phase == Phase::closing) {
                c.dropped += size_t(n);
                if (c.dropped > lingerBytes) {
                    close(c);
                    return;
                }
                continue;
            }
            if (c.phase == Phase::waiting) {
                c.phase = Phase::head;
                c.deadline = Clock::now() + milliseconds(request_.load());
            }
            c.in.append(block, size_t(n));
            if (!parse(c))
                return;
            // Nothing more is read while a worker has the request or its answer is written.
            if (c.phase != Phase::head && c.phase != Phase::body)
                return;
        }
    }

    // Takes what the input holds of the request; false when the connection has been closed.
    bool parse(Connection& c) {
        if (c.phase == Phase::waiting && !c.in.empty()) {
            c.phase = Phase::head;
            c.deadline = Clock::now() + milliseconds(request_.load());
        }
        if (c.phase == Phase::head) {
            size_t end = c.in.find("\r\n\r\n");
            size_t skip = 4;
            if (const size_t bare = c.in.find("\n\n"); bare < end) {
                end = bare;
                skip = 2;
            }
            if (end == std::string::npos) {
                if (c.in.find('\n') == std::string::npos && c.in.size() > maxRequestLine)
                    return refuse(c, 414, "too long",
                                  "the request line is over " + std::to_string(maxRequestLine) + " bytes");
                if (c.in.size() > maxHeadBytes)
                    return refuse(c, 431, "headers too large",
                                  "the request line and headers are over " + std::to_string(maxHeadBytes) +
                                      " bytes");
                arm(c);
                return true;
            }
            if (end + skip > maxHeadBytes)
                return refuse(c, 431, "headers too large",
                              "the request line and headers are over " + std::to_string(maxHeadBytes) +
                                  " bytes");
            const std::string head = c.in.substr(0, end);
            c.in.erase(0, end + skip);
            if (!readHead(c, head))
                return false;
            if (c.phase == Phase::head)
                return true;
        }
        if (c.phase == Phase::body && !readBody(c))
            return false;
        if (c.phase == Phase::body)
            arm(c);
        return true;
    }

    // An error answered now; the connection closes after it, since what follows in its
    // input cannot be told from what was left unread.
    bool refuse(Connection& c, int status, std::string_view kind, const std::string& message) {
        c.in.clear();
        answer(c, service.error(status, kind, message), true);
        return false;
    }

    bool readHead(Connection& c, const std::string& head) {
        HttpRequest request;
        size_t lineEnd = head.find('\n');
        const std::string_view requestLine = trim(std::string_view(head).substr(0, lineEnd));
        const size_t firstSpace = requestLine.find(' ');
        const size_t lastSpace = requestLine.rfind(' ');
        if (firstSpace == std::string_view::npos || firstSpace == lastSpace)
            return refuse(c, 400, "bad request", "the request line is not 'METHOD /path HTTP/1.1'");
        request.method = std::string(requestLine.substr(0, firstSpace));
        const std::string_view target = requestLine.substr(firstSpace + 1, lastSpace - firstSpace - 1);
        const std::string_view version = requestLine.substr(lastSpace + 1);
        if (!isToken(request.method) || target.empty() || target.front() != '/' ||
            target.find(' ') != std::string_view::npos || !version.starts_with("HTTP/1."))
            return refuse(c, version.starts_with("HTTP/") && !version.starts_with("HTTP/1.") ? 505 : 400,
                          "bad request", "the request line is not 'METHOD /path HTTP/1.1'");
        const size_t question = target.find('?');
        request.path = std::string(target.substr(0, question));
        if (question != std::string_view::npos)
            request.query = std::string(target.substr(question + 1));
        bool keepAlive = version != "HTTP/1.0";
        bool expectContinue = false;
        std::optional<std::string> transferEncoding;
        size_t headers = 0;
        while (lineEnd != std::string::npos) {
            const size_t start = lineEnd + 1;
            lineEnd = head.find('\n', start);
            std::string_view line = std::string_view(head).substr(
                start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            if (++headers > maxHeaderCount)
                return refuse(c, 431, "headers too large",
                              "the request has over " + std::to_string(maxHeaderCount) + " headers");
            const size_t colon = line.find(':');
            if (colon == std::string_view::npos || !isToken(line.substr(0, colon)))
                return refuse(c, 400, "bad request", "a header line is not 'Name: value'");
            const std::string name = lower(line.substr(0, colon));
            const std::string value(trim(line.substr(colon + 1)));
            auto once = [&](std::optional<std::string>& field) {
                // A header that decides how the request is read, given twice with two values,
                // could be read one way here and another by a proxy in front.
                if (field && *field != value)
                    return false;
                field = value;
                return true;
            };
            if (name == "host" && !once(request.host))
                return refuse(c, 400, "bad request", "the request has two Host headers");
            if (name == "content-length" && !once(request.contentLength))
                return refuse(c, 400, "bad request",
                              "the request has two Content-Length headers that differ ('" +
                                  *request.contentLength + "' and '" + value + "')");
            if (name == "transfer-encoding" && !once(transferEncoding))
                return refuse(c, 400, "bad request", "the request has two Transfer-Encoding headers");
            if (name == "content-type")
                request.contentType = value;
            else if (name == "origin")
                request.origin = value;
            else if (name == "sec-fetch-site")
                request.fetchSite = value;
            else if (name == "connection") {
                const std::string v = lower(value);
                if (v.find("close") != std::string::npos)
                    keepAlive = false;
                else if (v.find("keep-alive") != std::string::npos)
                    keepAlive = true;
            } else if (name == "expect")
                expectContinue = lower(value) == "100-continue";
        }
        c.closeAfter = !keepAlive;
        c.http10 = version == "HTTP/1.0";
        c.headOnly = request.method == "HEAD";
        c.chunked = false;
        c.bodyLeft = 0;
        if (transferEncoding) {
            if (lower(*transferEncoding) != "chunked")
                return refuse(c, 501, "not implemented",
                              "Transfer-Encoding: '" + *transferEncoding + "' (only chunked is read)");
            if (request.contentLength)
                return refuse(c, 400, "bad request",
                              "the request has both Content-Length and Transfer-Encoding");
            c.chunked = true;
            c.chunk = Connection::Chunk::size;
        }
        if (auto refused = service.admit(request)) {
            // The body, if any, was not read: the connection cannot go on after it.
            const bool bodyUnread = c.chunked || (request.contentLength && *request.contentLength != "0");
            if (bodyUnread)
                c.in.clear();
            answer(c, *refused, bodyUnread);
            return false;
        }
        if (request.contentLength) {
            const std::string& text = *request.contentLength;
            size_t length = 0;
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), length);
            if (error != std::errc() || end != text.data() + text.size())
                return refuse(c, 400, "bad request", "Content-Length: '" + text + "' is not a number");
            if (length > maxRequestBytes)
                return refuse(c, 413, "too large",
                              "the body is " + text + " bytes, over the limit of " +
                                  std::to_string(maxRequestBytes));
            c.bodyLeft = length;
        }
        c.request = std::move(request);
        if (c.chunked || c.bodyLeft > 0) {
            c.phase = Phase::body;
            if (expectContinue) {
                c.out += "HTTP/1.1 100 Continue\r\n\r\n";
                return flush(c);
            }
            return true;
        }
        return dispatch(c);
    }

    // Takes what the input holds of the body; at its end, hands the request on.
    bool readBody(Connection& c) {
        std::string& body = c.request.body;
        if (!c.chunked) {
            const size_t take = std::min(c.bodyLeft, c.in.size());
            body.append(c.in, 0, take);
            c.in.erase(0, take);
            c.bodyLeft -= take;
            return c.bodyLeft > 0 || dispatch(c);
        }
        size_t at = 0;
        for (;;) {
            const size_t lineEnd = c.in.find('\n', at);
            if (c.chunk == Connection::Chunk::data) {
                const size_t take = std::min(c.bodyLeft, c.in.size() - at);
                body.append(c.in, at, take);
                at += take;
                c.bodyLeft -= take;
                if (c.bodyLeft > 0)
                    break;
                c.chunk = Connection::Chunk::dataEnd;
                continue;
            }
            if (lineEnd == std::string::npos) {
                if (c.in.size() - at > maxChunkLine)
                    return refuse(c, 400, "bad request",
                                  "a chunk's size line is over " + std::to_string(maxChunkLine) + " bytes");
                break;
            }
            const std::string_view line = trim(std::string_view(c.in).substr(at, lineEnd - at));
            at = lineEnd + 1;
            if (c.chunk == Connection::Chunk::dataEnd) {
                if (!line.empty())
                    return refuse(c, 400, "bad request", "a chunk does not end where its size says");
                c.chunk = Connection::Chunk::size;
            } else if (c.chunk == Connection::Chunk::size) {
                const std::string_view digits = line.substr(0, line.find(';'));
                size_t size = 0;
                const auto [end, error] =
                    std::from_chars(digits.data(), digits.data() + digits.size(), size, 16);
                if (digits.empty() || end != digits.data() + digits.size() ||
                    (error != std::errc() && error != std::errc::result_out_of_range))
                    return refuse(c, 400, "bad request", "a chunk's size is not a hexadecimal number");
                if (error == std::errc::result_out_of_range || size > maxRequestBytes - body.size())
                    return refuse(c, 413, "too large",
                                  "the body is over the limit of " + std::to_string(maxRequestBytes) +
                                      " bytes");
                c.bodyLeft = size;
                c.chunk = size == 0 ? Connection::Chunk::trailer : Connection::Chunk::data;
            } else if (line.empty()) { // the blank line after the trailers: the end
                c.in.erase(0, at);
                return dispatch(c);
            } else if (at > maxHeadBytes) {
                return refuse(c, 431, "headers too large", "the chunked body's trailers are too large");
            }
        }
        c.in.erase(0, at);
        return true;
    }

    // Hands a whole request on; false when the connection has been closed.
    bool dispatch(Connection& c) {
        if (c.request.path == "/events" && (c.request.method == "GET" || c.request.method == "HEAD"))
            return openStream(c);
        c.phase = Phase::working;
        arm(c);
        {
            const std::lock_guard lock(mutex_);
            jobs_.push_back({c.id, std::move(c.request)});
        }
        c.request = {};
        ready_.notify_one();
        return true;
    }

    bool openStream(Connection& c) {
        c.request = {};
        if (c.headOnly)
            return answer(c, {200, "text/event-stream", {}}, false);
        std::unique_ptr<HttpHandlers::Events> events = service.subscribe([this] { wake(); });
        if (!events)
            return answer(c, service.error(503, "unavailable", "too many event streams are open"), false);
        c.events = std::move(events);
        c.phase = Phase::stream;
        c.out += "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-cache\r\n"
                 "X-Content-Type-Options: nosniff\r\nTransfer-Encoding: chunked\r\n\r\n";
        // Sent at once, so that the reader knows it is subscribed.
        appendChunk(c, ": subscribed\n\n");
        c.nextKeepAlive = Clock::now() + milliseconds(keepAlive_.load());
        return flush(c);
    }

    static void appendChunk(Connection& c, std::string_view text) {
        char size[20];
        const auto [end, error] = std::to_chars(size, size + sizeof size, text.size(), 16);
        c.out.append(size, end);
        c.out += "\r\n";
        c.out += text;
        c.out += "\r\n";
    }

    // Queues the answer and writes what it can; false when the connection has been closed.
    bool answer(Connection& c, const HttpResponse& response, bool closeAfter) {
        c.closeAfter = c.closeAfter || closeAfter;
        c.phase = Phase::writing;
        c.deadline = Clock::now() + milliseconds(request_.load());
        std::string& out = c.out;
        out += "HTTP/1.1 ";
        out += std::to_string(response.status);
        out += ' ';
        out += reason(response.status);
        out += "\r\nContent-Type: ";
        out += response.contentType;
        out += "\r\nContent-Length: ";
        out += std::to_string(response.body.size());
        out += "\r\nX-Content-Type-Options: nosniff\r\nCache-Control: no-store\r\n";
        if (c.closeAfter)
            out += "Connection: close\r\n";
        else if (c.http10)
            out += "Connection: keep-alive\r\n";
        out += "\r\n";
        if (!c.headOnly)
            out += response.body;
        return flush(c);
    }

    void answerDone() {
        std::deque<Done> done;
        {
            const std::lock_guard lock(mutex_);
            done.swap(done_);
        }
        for (Done& d : done) {
            // By id: the connection may have closed, and its descriptor gone to another.
            const auto found =
                std::find_if(connections_.begin(), connections_.end(),
                             [&d](const auto& entry) { return entry.second.id == d.connection; });
            if (found == connections_.end() || found->second.phase != Phase::working)
                continue;
            const int fd = found->first;
            if (answer(found->second, d.response, false))
                resume(fd);
        }
    }

    void feedStreams() {
        const Clock::time_point now = Clock::now();
        std::vector<int> fds;
        for (auto& [fd, c] : connections_)
            if (c.phase == Phase::stream)
                fds.push_back(fd);
        for (int fd : fds) {
            Connection& c = connections_.at(fd);
            bool wrote = false;
            while (auto event = c.events->next(milliseconds(0))) {
                appendChunk(c, "event: push\ndata: " + *event + "\n\n");
                wrote = true;
            }
            if (c.events->ended()) {
                c.out += "0\r\n\r\n";
                c.phase = Phase::writing;
                c.closeAfter = true;
                c.deadline = now + milliseconds(request_.load());
                c.events.reset();
                flush(c);
                continue;
            }
            if (!wrote && now >= c.nextKeepAlive) {
                appendChunk(c, ": keep-alive\n\n");
                wrote = true;
            }
            if (wrote) {
                c.nextKeepAlive = now + milliseconds(keepAlive_.load());
                // A reader this far behind would only fall further: its stream ends.
                if (c.out.size() - c.outAt > maxStreamBacklog)
                    close(c);
                else
                    flush(c);
            }
        }
    }

    // Connections past their deadline: a request that did not arrive whole in time is
    // answered 408; an idle one, or an answer its client does not take, is closed.
    void sweep() {
        const Clock::time_point now = Clock::now();
        std::vector<int> late;
        for (auto& [fd, c] : connections_)
            if (c.phase != Phase::working && c.phase != Phase::stream && now >= c.deadline)
                late.push_back(fd);
        for (int fd : late) {
            Connection& c = connections_.at(fd);
            if (c.phase == Phase::head || c.phase == Phase::body)
                refuse(c, 408, "timeout",
                       "the request did not arrive whole within " + std::to_string(request_.load()) + " ms");
            else
                close(c);
        }
    }

    HttpHandlers& service;
    std::vector<int> listeners_;
    int wake_ = -1, epoll_ = -1;
    std::unordered_map<int, Connection> connections_; // by descriptor; the loop's alone
    uint64_t lastId_ = 0;
    std::atomic<bool> stopped_{false};
    std::atomic<milliseconds::rep> keepAlive_{15000}, idle_{5000}, request_{10000};

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Job> jobs_;
    std::deque<Done> done_;
};

} // namespace

} // namespace host

extern "C" __attribute__((visibility("default"))) host::HttpTransport*
mavelo_new_http_transport(host::HttpHandlers& handlers) {
    try {
        return new host::EpollTransport(handlers);
    } catch (...) {
        return nullptr;
    }
}
