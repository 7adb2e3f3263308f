#include "host/snapshot/Matrix.hpp"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iterator>
#include <malloc.h>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <set>
#include <sys/mman.h>
#include <system_error>
#include <thread>
#include <unistd.h>

#include "host/io/Output.hpp"
#include "platform/foundation/Date.hpp"
#include "platform/foundation/Locale.hpp"
#include "platform/ui/Appearance.hpp"
#include "platform/ui/Dump.hpp"

namespace host {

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
                    "text sizes: " + dynamicTypeSizeList() + " (default large)")
        ->delimiter(',');
    command
        .add_option("--devices", options.devices,
                    "phone classes by screen width in points: " + deviceClassList() +
                        ", e.g. 393,430 (default: the global --device)")
        ->delimiter(',');
    // Hidden: it is refused with a pointer to what replaced it.
    command.add_option("--widths", options.widths)->group("");
    command.add_option(
        "--now", options.now,
        std::string("the moment every render takes as now, ISO 8601 with an offset (default ") + defaultNow +
            ")");
    command
        .add_option("--scale", options.scale, "pixels per point (PNG, texts' grid): 1, 2 or 3 (default 3)")
        ->check(CLI::IsMember({1, 2, 3}));
    command.add_option("--shard", options.shard,
                       "K/N: render only the K-th of N equal shares of the matrix (for CI machines)");
    command
        .add_option("--jobs", options.jobs,
                    "pictures rendered at once, each on a thread (default: one per processor this process "
                    "may run on)")
        ->transform(wholeNumber(1, 256));
}

CLI::Validator wholeNumber(uint64_t least, uint64_t most) {
    return CLI::Validator(
        [least, most](std::string& input) -> std::string {
            uint64_t value = 0;
            const char* end = input.data() + input.size();
            auto [stop, error] = std::from_chars(input.data(), end, value);
            if (input.empty() || input.front() == '+' || error != std::errc() || stop != end ||
                value < least || value > most)
                return "'" + input + "' is not a whole number from " + std::to_string(least) + " to " +
                       std::to_string(most);
            // Passed on in the form read: the option's own conversion takes "010" as octal.
            input = std::to_string(value);
            return {};
        },
        "INT in [" + std::to_string(least) + " - " + std::to_string(most) + "]");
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

// The values in the order given, each once.
template <class T> std::vector<T> withoutRepeats(const std::vector<T>& values) {
    std::vector<T> once;
    for (const T& value : values)
        if (std::find(once.begin(), once.end(), value) == once.end())
            once.push_back(value);
    return once;
}

} // namespace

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
    RenderEnvironment shown = environmentFor(environment, point.locale, point.appearance, layoutDirection);
    shown.device = point.device;
    return shown;
}

Result<Matrix, HostError> buildMatrix(CommandContext& context, const MatrixOptions& options) {
    const WidgetBundleBody& body = context.body;
    const std::string nowText = options.now.empty() ? defaultNow : options.now;
    const auto now = parseISO8601(nowText);
    if (!now)
        return Failure{HostError{exitUsage, "--now: '" + nowText +
                                                "' is not an ISO 8601 date with an offset, such as "
                                                "2026-03-29T00:30:00+01:00"}};
    for (const std::string& locale : options.locales)
        if (!isLocaleIdentifier(locale) || !Locale::hasData(locale))
            return Failure{HostError{exitUsage, "--locales: no locale data for '" + locale + "'"}};
    for (const std::string& locale : withoutRepeats(options.locales))
        context.warnAboutLocale("--locales", locale);
    std::pair<size_t, size_t> shard{1, 1};
    if (!options.shard.empty()) {
        auto parsed = parseShard(options.shard);
        if (!parsed)
            return Failure{parsed.error()};
        shard = *parsed;
    }

    Matrix matrix;
    matrix.scale = options.scale > 0 ? options.scale : 3;
    matrix.environment = context.environment;
    matrix.environment.now = *now;
    matrix.environment.displayScale = matrix.scale;
    matrix.layoutDirection = context.layoutDirection;
    const TupleWidget bundle = body();
    // The home widget's timeline is the one it gives at the matrix's now.
    Result<std::vector<SnapshotCase>, HostError> cases = [&] {
        const RenderScope scope(matrix.environment);
        return options.casesFolder.empty() ? builtInCases(bundle.widgets())
                                           : loadCases(bundle.widgets(), options.casesFolder);
    }();
    if (!cases)
        return Failure{cases.error()};
    matrix.cases = std::move(cases).value();

    // Every combination, the locale varying slowest; a folder names the values that vary.
    // A value given twice counts once: it would draw the same pictures over themselves.
    std::vector<std::string> locales = withoutRepeats(options.locales);
    if (locales.empty())
        locales.push_back({});
    std::vector<ColorScheme> schemes;
    for (const std::string& name : options.appearances) {
        auto scheme = colorSchemeNamed(name);
        if (!scheme)
            return Failure{HostError{exitUsage, "--appearances: '" + name + "' is not dark or light"}};
        schemes.push_back(*scheme);
    }
    schemes = withoutRepeats(schemes);
    if (schemes.empty())
        schemes.push_back(ColorScheme::dark);
    std::vector<DynamicTypeSize> sizes;
    for (const std::string& name : options.textSizes) {
        auto size = dynamicTypeSizeNamed(name);
        if (!size)
            return Failure{
                HostError{exitUsage, "--text-sizes: '" + name + "' is not one of " + dynamicTypeSizeList()}};
        sizes.push_back(*size);
    }
    sizes = withoutRepeats(sizes);
    if (sizes.empty())
        sizes.push_back(DynamicTypeSize::large);
    if (!options.widths.empty())
        return Failure{
            HostError{exitUsage, "--widths: replaced by --devices: the Lock Screen is as wide as its "
                                 "device class shows it; name the classes by screen width in points (" +
                                     deviceClassList() + "), e.g. --devices 393,430"}};
    std::vector<DeviceClass> devices;
    for (const std::string& name : options.devices) {
        auto device = deviceClassNamed(name);
        if (!device)
            return Failure{HostError{exitUsage, "--devices: '" + name + "' is not a device class: " +
                                                    deviceClassList() + " (screen widths in points)"}};
        // A class named twice is rendered once: both would write the same folder.
        if (std::none_of(devices.begin(), devices.end(),
                         [&](const DeviceClass& d) { return d.screenWidth == device->screenWidth; }))
            devices.push_back(*device);
    }
    if (devices.empty())
        devices.push_back(context.environment.device);
    std::set<std::string> folders;
    for (const std::string& locale : locales)
        for (ColorScheme scheme : schemes)
            for (DynamicTypeSize size : sizes)
                for (const DeviceClass& device : devices) {
                    std::vector<std::string> parts;
                    if (locales.size() > 1)
                        parts.push_back(locale);
                    if (schemes.size() > 1)
                        parts.emplace_back(name(scheme));
                    if (sizes.size() > 1)
                        parts.emplace_back(name(size));
                    if (devices.size() > 1)
                        parts.push_back(std::to_string(device.screenWidth) + "pt");
                    std::string folder;
                    for (const std::string& part : parts)
                        folder += (folder.empty() ? "" : "-") + part;
                    // Points that share a folder would write the same files: the first counts.
                    if (!folders.insert(folder).second)
                        continue;
                    matrix.points.push_back({locale, {scheme, size}, device, folder});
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
    matrix.shard = shard.first;
    matrix.shards = shard.second;

    matrix.jobs = options.jobs > 0 ? options.jobs : usableProcessors();
    matrix.jobs = int(std::max<size_t>(1, std::min<size_t>(size_t(matrix.jobs), matrix.mine.size())));
    return matrix;
}

int usableProcessors() {
    // The processors this process may run on (taskset, a container's cpuset), not all
    // the machine has.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return CPU_COUNT(&set);
    const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? int(online) : 1;
}

Result<layout::CanvasLayout, HostError> ShotLayout::layOut(const Shot& shot) {
    const MatrixPoint& point = matrix_.points[shot.point];
    const RenderEnvironment environment = matrix_.environmentAt(point);
    if (shot.point != point_ || shot.caseIndex != case_) {
        const RenderScope scope(environment);
        presentations_ = matrix_.cases[shot.caseIndex].present();
        point_ = shot.point;
        case_ = shot.caseIndex;
    }
    if (shot.presentation >= presentations_.size())
        return Failure{
            HostError{exitSoftware, shot.where + ": the case built fewer presentations than listed"}};
    return layoutPresentation(presentations_[shot.presentation], environment);
}

namespace {

// Freed pixels stay in the heap for the next picture rather than going back to the
// system and being faulted in, zeroed, again: every picture would otherwise pay a
// page fault per 4 KiB of its canvas. The heap stays at the largest picture's size.
void keepPixelsInHeap() {
    constexpr int largestMapped = 32 << 20; // glibc's ceiling for the mmap threshold
    mallopt(M_MMAP_THRESHOLD, largestMapped);
    mallopt(M_TRIM_THRESHOLD, 2 * largestMapped);
}

// Faults a job's heap in with one call. Touched page by page, every first write to
// a canvas, the text engine's buffers or the compressor's tables is a fault of its
// own, and on a virtual machine each costs some 14 µs: at scale 3 a job's first
// thousands of them came to about a twentieth of its time.
void prefaultHeap(size_t bytes) {
    void* block = std::malloc(bytes);
    if (!block)
        return;
    const auto page = size_t(::sysconf(_SC_PAGESIZE));
    char* const start = static_cast<char*>(block);
    const size_t skip = (page - reinterpret_cast<uintptr_t>(start) % page) % page;
    // Before Linux 5.14 the kernel refuses the advice, and pages come in as touched.
    if (bytes > skip + page)
        ::madvise(start + skip, (bytes - skip) / page * page, MADV_POPULATE_WRITE);
    std::free(block); // kept by the heap (keepPixelsInHeap) for the pictures to come
}

// What each job is rendering, for a crash to name: a job that brings the process
// down says which shot it was on before it goes.
thread_local const char* shotInFlight = nullptr;
constexpr int crashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

void nameShotAndDie(int signal) {
    if (const char* where = shotInFlight) {
        constexpr char prefix[] = "mavelo-widgets: a job crashed while rendering ";
        [[maybe_unused]] ssize_t written = ::write(STDERR_FILENO, prefix, sizeof prefix - 1);
        written = ::write(STDERR_FILENO, where, std::strlen(where));
        written = ::write(STDERR_FILENO, "\n", 1);
    }
    // The handler was reset on entry: the signal now ends the process as it would have.
    std::raise(signal);
}

class CrashNaming {
  public:
    CrashNaming() {
        struct sigaction action {};
        action.sa_handler = nameShotAndDie;
        action.sa_flags = SA_RESETHAND | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        for (size_t i = 0; i < std::size(crashSignals); ++i)
            ::sigaction(crashSignals[i], &action, &previous_[i]);
    }
    ~CrashNaming() {
        for (size_t i = 0; i < std::size(crashSignals); ++i)
            ::sigaction(crashSignals[i], &previous_[i], nullptr);
    }
    CrashNaming(const CrashNaming&) = delete;
    CrashNaming& operator=(const CrashNaming&) = delete;

  private:
    struct sigaction previous_[std::size(crashSignals)]{};
};

} // namespace

Result<std::vector<ShotResult>, HostError>
runShots(const Matrix& matrix, const std::function<ShotResult(const Shot&, ShotLayout&)>& work,
         const std::function<void(const Shot&)>& progress) {
    keepPixelsInHeap();
    std::vector<ShotResult> results(matrix.mine.size());
    // Runs of shots of one case at one point: a job builds the case's views once per run.
    std::vector<size_t> runs; // where each run starts in the shard, then its end
    for (size_t i = 0; i < matrix.mine.size(); ++i) {
        const Shot& shot = matrix.shots[matrix.mine[i]];
        if (i == 0 || shot.point != matrix.shots[matrix.mine[i - 1]].point ||
            shot.caseIndex != matrix.shots[matrix.mine[i - 1]].caseIndex)
            runs.push_back(i);
    }
    runs.push_back(matrix.mine.size());
    const size_t runCount = runs.size() - 1;

    // Jobs are threads of this process: they share its fonts, caches and heap. Each
    // takes the next run from a shared counter, whichever job is free taking it, and
    // builds, lays out, draws, encodes and writes it side by side with the others: what
    // the views read as current is the job's own (ShotLayout).
    std::atomic<size_t> nextRun{0};
    std::mutex progressMutex;
    std::exception_ptr failure;
    auto job = [&] {
        // About what a job's heap grows to at the run's scale (4 MiB at 3x): faulted in
        // one call instead of page by page. More is memory no picture uses: 9 MiB per
        // job put 7 MiB on a 2-job gallery's peak for the same time.
        prefaultHeap(size_t(matrix.scale * matrix.scale) * (448 << 10));
        ShotLayout layouts(matrix);
        try {
            for (size_t run = nextRun++; run < runCount; run = nextRun++)
                for (size_t i = runs[run]; i < runs[run + 1]; ++i) {
                    const Shot& shot = matrix.shots[matrix.mine[i]];
                    shotInFlight = shot.where.c_str();
                    results[i] = work(shot, layouts);
                    shotInFlight = nullptr;
                    const std::lock_guard lock(progressMutex);
                    progress(shot);
                }
        } catch (...) {
            shotInFlight = nullptr;
            nextRun = runCount; // the others stop after the run they are on
            const std::lock_guard lock(progressMutex);
            if (!failure)
                failure = std::current_exception();
        }
    };
    const CrashNaming crashNaming;
    std::vector<std::thread> others;
    const size_t jobs = std::min(size_t(std::max(matrix.jobs, 1)), std::max<size_t>(runCount, 1));
    others.reserve(jobs - 1);
    try {
        for (size_t j = 1; j < jobs; ++j)
            others.emplace_back([&job] {
                ::pthread_setname_np(::pthread_self(), "mavelo-job");
                job();
            });
    } catch (const std::system_error& e) {
        nextRun = runCount;
        for (std::thread& t : others)
            t.join();
        return Failure{HostError{exitSoftware, std::string("cannot start a job: ") + e.what()}};
    }
    job();
    for (std::thread& t : others)
        t.join();
    if (failure)
        std::rethrow_exception(failure);
    return results;
}

} // namespace host
