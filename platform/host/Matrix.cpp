#include "platform/host/Matrix.hpp"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <malloc.h>
#include <new>
#include <poll.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/foundation/Date.hpp"
#include "platform/foundation/Locale.hpp"
#include "platform/host/Output.hpp"
#include "platform/ui/Appearance.hpp"
#include "platform/ui/Dump.hpp"

namespace platform::host {

void addMatrixOptions(CLI::App& command, MatrixOptions& options) {
    command.add_option("--cases", options.casesFolder,
                       "cases folder: workout/, plan-download/ and home/ with one JSON record per case "
                       "(default: the built-in samples)");
    command
        .add_option("--locales", options.locales,
                    "locales to render in, e.g. en_US,de_DE,ar (default: the current)")
        ->delimiter(',');
    command
        .add_option("--appearances", options.appearances, "dark, light or both: dark,light (default dark)")
        ->delimiter(',');
    command
        .add_option("--text-sizes", options.textSizes,
                    "text sizes: xSmall, small, medium, large, xLarge, xxLarge, xxxLarge, AX1 ... AX5 "
                    "(default large)")
        ->delimiter(',');
    command
        .add_option("--widths", options.widths,
                    "Lock Screen widths in points, e.g. 343,364,398 (default 364)")
        ->delimiter(',')
        ->check(CLI::Range(100.0, 2000.0));
    command.add_option(
        "--now", options.now,
        std::string("the moment every render takes as now, ISO 8601 with an offset (default ") + defaultNow +
            ")");
    command.add_option("--scale", options.scale, "pixels per point for the PNG files: 1, 2 or 3 (default 3)")
        ->check(CLI::IsMember({1, 2, 3}));
    command.add_option("--shard", options.shard,
                       "K/N: render only the K-th of N equal shares of the matrix (for CI machines)");
    command.add_option("--jobs", options.jobs, "worker processes (default: one per core)")
        ->check(CLI::Range(1, 256));
}

namespace {

Result<std::pair<size_t, size_t>, HostError> parseShard(const std::string& text) {
    const auto usage =
        Failure{HostError{exitUsage, "--shard: '" + text + "' is not K/N with 1 <= K <= N, such as 2/4"}};
    const size_t slash = text.find('/');
    if (slash == std::string::npos)
        return usage;
    size_t k = 0, n = 0;
    const char* end = text.data() + text.size();
    auto [kEnd, kError] = std::from_chars(text.data(), text.data() + slash, k);
    auto [nEnd, nError] = std::from_chars(text.data() + slash + 1, end, n);
    if (kError != std::errc() || nError != std::errc() || kEnd != text.data() + slash || nEnd != end ||
        k < 1 || n < 1 || k > n || slash == 0)
        return usage;
    return std::pair{k, n};
}

} // namespace

LocaleRestorer::LocaleRestorer() : identifier_(Locale::current().identifier()) {}
LocaleRestorer::~LocaleRestorer() {
    Locale::setCurrentOverride(identifier_);
}

RenderEnvironment environmentFor(const RenderEnvironment& base, const std::string& locale,
                                 const layout::SystemAppearance& appearance,
                                 std::optional<LayoutDirection> layoutDirection) {
    RenderEnvironment shown = locale.empty() ? base : base.in(Locale(locale));
    if (layoutDirection)
        shown.layoutDirection = *layoutDirection;
    shown.colorScheme = appearance.colorScheme;
    shown.dynamicTypeSize = appearance.textSize;
    return shown;
}

RenderEnvironment Matrix::environmentAt(const MatrixPoint& point) const {
    return environmentFor(environment, point.locale, point.appearance, layoutDirection);
}

Result<Matrix, HostError> buildMatrix(const CommandContext& context, const MatrixOptions& options) {
    const WidgetBundleBody& body = context.body;
    const std::string nowText = options.now.empty() ? defaultNow : options.now;
    const auto now = parseISO8601(nowText);
    if (!now)
        return Failure{HostError{exitUsage, "--now: '" + nowText +
                                                "' is not an ISO 8601 date with an offset, such as "
                                                "2026-03-29T00:30:00+01:00"}};
    setClockOverride(*now);
    for (const std::string& locale : options.locales)
        if (!Locale::hasData(locale))
            return Failure{HostError{exitUsage, "--locales: no locale data for '" + locale + "'"}};
    std::pair<size_t, size_t> shard{1, 1};
    if (!options.shard.empty()) {
        auto parsed = parseShard(options.shard);
        if (!parsed)
            return Failure{parsed.error()};
        shard = *parsed;
    }

    Matrix matrix;
    matrix.scale = options.scale;
    matrix.environment = context.environment;
    matrix.environment.now = *now;
    matrix.layoutDirection = context.layoutDirection;
    const TupleWidget bundle = body();
    auto cases = options.casesFolder.empty() ? builtInCases(bundle.widgets())
                                             : loadCases(bundle.widgets(), options.casesFolder);
    if (!cases)
        return Failure{cases.error()};
    matrix.cases = std::move(cases).value();

    // Every combination, the locale varying slowest; a folder names the values that vary.
    std::vector<std::string> locales = options.locales;
    if (locales.empty())
        locales.push_back({});
    std::vector<ColorScheme> schemes;
    for (const std::string& name : options.appearances) {
        auto scheme = colorSchemeNamed(name);
        if (!scheme)
            return Failure{HostError{exitUsage, "--appearances: '" + name + "' is not dark or light"}};
        schemes.push_back(*scheme);
    }
    if (schemes.empty())
        schemes.push_back(ColorScheme::dark);
    std::vector<DynamicTypeSize> sizes;
    for (const std::string& name : options.textSizes) {
        auto size = dynamicTypeSizeNamed(name);
        if (!size)
            return Failure{HostError{exitUsage, "--text-sizes: '" + name +
                                                    "' is not one of xSmall, small, medium, large, xLarge, "
                                                    "xxLarge, xxxLarge, AX1, AX2, AX3, AX4, AX5"}};
        sizes.push_back(*size);
    }
    if (sizes.empty())
        sizes.push_back(DynamicTypeSize::large);
    std::vector<double> widths = options.widths;
    if (widths.empty())
        widths.push_back(layout::canvas::lockScreenWidth);
    for (const std::string& locale : locales)
        for (ColorScheme scheme : schemes)
            for (DynamicTypeSize size : sizes)
                for (double width : widths) {
                    std::vector<std::string> parts;
                    if (locales.size() > 1)
                        parts.push_back(locale);
                    if (schemes.size() > 1)
                        parts.emplace_back(name(scheme));
                    if (sizes.size() > 1)
                        parts.emplace_back(name(size));
                    if (widths.size() > 1)
                        parts.push_back(formatNumber(width) + "pt");
                    std::string folder;
                    for (const std::string& part : parts)
                        folder += (folder.empty() ? "" : "-") + part;
                    matrix.points.push_back({locale, {scheme, size}, width, folder});
                }

    for (size_t p = 0; p < matrix.points.size(); ++p) {
        const std::string& folder = matrix.points[p].folder;
        for (size_t c = 0; c < matrix.cases.size(); ++c) {
            const SnapshotCase& sc = matrix.cases[c];
            for (size_t k = 0; k < sc.kinds.size(); ++k) {
                const std::string kind(presentationKindName(sc.kinds[k]));
                std::string path = folder;
                if (!path.empty())
                    path += '/';
                path.append(sc.widget).append("/").append(sc.slug).append("-").append(kind);
                std::string where = sc.widget;
                where.append(" ").append(sc.slug).append(" ").append(kind);
                if (!folder.empty())
                    where.append(" (").append(folder).append(")");
                Shot shot{p, c, k, std::move(path), std::move(where)};
                matrix.shots.push_back(std::move(shot));
            }
        }
    }
    // Every N-th shot from the K-th on: the shards' union is the matrix, without overlap.
    for (size_t i = shard.first - 1; i < matrix.shots.size(); i += shard.second)
        matrix.mine.push_back(i);

    const long cores = ::sysconf(_SC_NPROCESSORS_ONLN);
    matrix.jobs = options.jobs > 0 ? options.jobs : int(cores > 0 ? cores : 1);
    matrix.jobs = int(std::max<size_t>(1, std::min<size_t>(size_t(matrix.jobs), matrix.mine.size())));
    return matrix;
}

Result<layout::CanvasLayout, HostError> ShotLayout::layOut(const Shot& shot) {
    if (shot.point != point_) {
        const std::string& locale = matrix_.points[shot.point].locale;
        if (!locale.empty())
            Locale::setCurrentOverride(locale);
        point_ = shot.point;
        case_ = size_t(-1);
    }
    if (shot.caseIndex != case_) {
        presentations_ = matrix_.cases[shot.caseIndex].present();
        case_ = shot.caseIndex;
    }
    if (shot.presentation >= presentations_.size())
        return Failure{
            HostError{exitSoftware, shot.where + ": the case built fewer presentations than listed"}};
    const MatrixPoint& point = matrix_.points[shot.point];
    return layoutPresentation(presentations_[shot.presentation], matrix_.environmentAt(point),
                              point.lockScreenWidth);
}

namespace {

// Results travel from a worker as length-prefixed fields: "<bytes>:<text>".
void put(std::string& out, std::string_view text) {
    out += std::to_string(text.size());
    out += ':';
    out += text;
}
void putNumber(std::string& out, double value) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.17g", value);
    put(out, buffer);
}

std::string encodeResult(size_t index, const ShotResult& r) {
    std::string message;
    putNumber(message, double(index));
    putNumber(message, r.status);
    put(message, r.error);
    for (double v : {r.width, r.height, r.shown.x, r.shown.y, r.shown.width, r.shown.height})
        putNumber(message, v);
    putNumber(message, double(r.findings.size()));
    for (const std::string& f : r.findings)
        put(message, f);
    putNumber(message, r.outcome);
    putNumber(message, double(r.differingPixels));
    putNumber(message, r.largestDifference);
    putNumber(message, r.sameSize ? 1 : 0);
    putNumber(message, double(r.files.size()));
    for (const std::string& f : r.files)
        put(message, f);
    std::string framed;
    put(framed, message);
    return framed;
}

// Takes one field off the front of `in`; nullopt when it is not all there yet.
std::optional<std::string> take(std::string_view& in) {
    const size_t colon = in.find(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    size_t length = 0;
    auto [end, error] = std::from_chars(in.data(), in.data() + colon, length);
    if (error != std::errc() || end != in.data() + colon || in.size() - colon - 1 < length)
        return std::nullopt;
    std::string field(in.substr(colon + 1, length));
    in.remove_prefix(colon + 1 + length);
    return field;
}

std::optional<std::pair<size_t, ShotResult>> decodeResult(std::string_view in) {
    ShotResult r;
    auto number = [&]() -> double {
        auto field = take(in);
        return field ? std::strtod(field->c_str(), nullptr) : -1;
    };
    auto text = [&]() { return take(in).value_or(std::string()); };
    const auto index = size_t(number());
    r.status = static_cast<ExitStatus>(int(number()));
    r.error = text();
    r.width = number();
    r.height = number();
    r.shown = {number(), number(), number(), number()};
    for (auto n = size_t(number()); n > 0 && !in.empty(); --n)
        r.findings.push_back(text());
    r.outcome = int(number());
    r.differingPixels = size_t(number());
    r.largestDifference = int(number());
    r.sameSize = number() != 0;
    for (auto n = size_t(number()); n > 0 && !in.empty(); --n)
        r.files.push_back(text());
    return std::pair{index, std::move(r)};
}

bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data.remove_prefix(size_t(n));
    }
    return true;
}

// Freed pixels stay in the heap for the next picture rather than going back to the
// system and being faulted in, zeroed, again: every picture would otherwise pay a
// page fault per 4 KiB of its canvas. The heap stays at the largest picture's size.
void keepPixelsInHeap() {
    constexpr int largestMapped = 32 << 20; // glibc's ceiling for the mmap threshold
    mallopt(M_MMAP_THRESHOLD, largestMapped);
    mallopt(M_TRIM_THRESHOLD, 2 * largestMapped);
}

// The index of the shard's next shot to render, shared by every process of a run.
class SharedCounter {
  public:
    SharedCounter() {
        void* page =
            ::mmap(nullptr, sizeof(Counter), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (page != MAP_FAILED)
            next_ = new (page) Counter(0);
    }
    ~SharedCounter() {
        if (next_)
            ::munmap(next_, sizeof(Counter));
    }
    SharedCounter(const SharedCounter&) = delete;
    SharedCounter& operator=(const SharedCounter&) = delete;
    explicit operator bool() const { return next_ != nullptr; }
    size_t take() { return next_->fetch_add(1, std::memory_order_relaxed); }

  private:
    using Counter = std::atomic<size_t>;
    static_assert(Counter::is_always_lock_free, "the counter is shared between processes");
    Counter* next_ = nullptr;
};

} // namespace

Result<std::vector<ShotResult>, HostError>
runShots(const Matrix& matrix, const std::function<ShotResult(const Shot&, ShotLayout&)>& work,
         const std::function<void(const Shot&)>& progress) {
    keepPixelsInHeap();
    std::vector<ShotResult> results(matrix.mine.size());
    ShotLayout layouts(matrix);
    if (matrix.jobs <= 1 || matrix.mine.size() < 2) {
        for (size_t i = 0; i < matrix.mine.size(); ++i) {
            const Shot& shot = matrix.shots[matrix.mine[i]];
            results[i] = work(shot, layouts);
            progress(shot);
        }
        return results;
    }

    // Rendering shares one text measurer and the process's locale, so each job is a
    // process of its own. This process is one of them: it renders the first shot
    // before starting the others, so that they inherit its fonts, caches and heap
    // rather than each building them again. Every job then takes the next run of
    // shots of one case at one point from a shared counter (the case's views are
    // built once per run), whichever job is free taking it; the others send back
    // what they found through a pipe each.
    std::vector<size_t> runs; // where each run starts in the shard, then its end
    for (size_t i = 0; i < matrix.mine.size(); ++i) {
        const Shot& shot = matrix.shots[matrix.mine[i]];
        if (i == 0 || shot.point != matrix.shots[matrix.mine[i - 1]].point ||
            shot.caseIndex != matrix.shots[matrix.mine[i - 1]].caseIndex)
            runs.push_back(i);
    }
    runs.push_back(matrix.mine.size());
    const size_t runCount = runs.size() - 1;
    SharedCounter next;
    if (!next)
        return Failure{HostError{exitSoftware, std::string("cannot start a job: ") + std::strerror(errno)}};
    std::vector<bool> received(results.size(), false);
    auto renderHere = [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            const Shot& shot = matrix.shots[matrix.mine[i]];
            results[i] = work(shot, layouts);
            received[i] = true;
            progress(shot);
        }
    };
    // The first run is this process's: its first shot now, the rest once the
    // others are started.
    next.take();
    renderHere(0, 1);

    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    struct Worker {
        pid_t pid = -1;
        int fd = -1;
        std::string buffer;
    };
    std::vector<Worker> workers;
    workers.reserve(size_t(matrix.jobs - 1));
    auto stopWorkers = [&] {
        for (Worker& w : workers) {
            if (w.fd >= 0)
                ::close(w.fd);
            ::kill(w.pid, SIGTERM);
            while (::waitpid(w.pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
    };
    for (int j = 1; j < matrix.jobs; ++j) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            const int e = errno;
            stopWorkers();
            return Failure{HostError{exitSoftware, std::string("cannot start a job: ") + std::strerror(e)}};
        }
        const pid_t pid = ::fork();
        if (pid < 0) {
            const int e = errno;
            ::close(fds[0]);
            ::close(fds[1]);
            stopWorkers();
            return Failure{HostError{exitSoftware, std::string("cannot start a job: ") + std::strerror(e)}};
        }
        if (pid == 0) {
            ::close(fds[0]);
            for (const Worker& w : workers)
                ::close(w.fd);
            int status = 0;
            try {
                for (size_t run = next.take(); run < runCount && status == 0; run = next.take())
                    for (size_t i = runs[run]; i < runs[run + 1]; ++i)
                        if (!writeAll(fds[1], encodeResult(i, work(matrix.shots[matrix.mine[i]], layouts)))) {
                            status = exitSoftware;
                            break;
                        }
            } catch (...) {
                status = exitSoftware;
            }
            ::_exit(status);
        }
        ::close(fds[1]);
        workers.push_back({pid, fds[0], {}});
    }

    // Reads what the others sent; waits for it only when `wait` says so. False when
    // the pipes cannot be watched any more.
    size_t open = workers.size();
    auto collect = [&](bool wait) {
        std::vector<pollfd> polls;
        polls.reserve(workers.size());
        for (const Worker& w : workers)
            polls.push_back({w.fd, POLLIN, 0});
        if (const int ready = ::poll(polls.data(), polls.size(), wait ? -1 : 0); ready <= 0)
            return ready == 0 || errno == EINTR;
        for (size_t j = 0; j < workers.size(); ++j) {
            Worker& w = workers[j];
            if (w.fd < 0 || polls[j].revents == 0)
                continue;
            char chunk[65536];
            const ssize_t n = ::read(w.fd, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                ::close(w.fd);
                w.fd = -1;
                --open;
                continue;
            }
            w.buffer.append(chunk, size_t(n));
            std::string_view rest(w.buffer);
            while (auto message = take(rest)) {
                if (auto decoded = decodeResult(*message); decoded && decoded->first < results.size()) {
                    results[decoded->first] = std::move(decoded->second);
                    received[decoded->first] = true;
                    progress(matrix.shots[matrix.mine[decoded->first]]);
                }
            }
            w.buffer.erase(0, w.buffer.size() - rest.size());
        }
        return true;
    };
    try {
        renderHere(1, runs[1]);
        for (size_t run = next.take(); run < runCount; run = next.take()) {
            renderHere(runs[run], runs[run + 1]);
            collect(false);
        }
    } catch (...) {
        stopWorkers();
        throw;
    }
    while (open > 0 && collect(true)) {
    }

    bool allEnded = true;
    for (Worker& w : workers) {
        int status = 0;
        while (::waitpid(w.pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            allEnded = false;
    }
    for (size_t i = 0; i < received.size(); ++i)
        if (!received[i])
            return Failure{HostError{exitSoftware,
                                     "a job ended before it rendered " + matrix.shots[matrix.mine[i]].where}};
    if (!allEnded)
        return Failure{HostError{exitSoftware, "a job failed after it sent every picture"}};
    return results;
}

} // namespace platform::host
