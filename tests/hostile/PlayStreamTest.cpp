// play as a process, with the standard streams a careless or hostile caller gives it:
// unreadable input, outputs that fail or go away, endless streams.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "MaveloBuildPaths.hpp"
#include "tests/support/Files.hpp"

namespace fs = std::filesystem;
using testing_support::TemporaryFolder;

namespace {

const std::string program = MAVELO_BINARY_DIR "/mavelo-widgets";
const std::string planState =
    R"({"progressPercent": 40, "completedCount": 4, "totalCount": 10, "isComplete": false})";

struct Finished {
    int status = -1; // exit status, or -1 when ended by a signal
    int signal = 0;
    std::string err;
    long maxResidentKb = 0;
    double cpuSeconds = 0; // user and system
};

std::string readAll(int fd) {
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<size_t>(n));
    return text;
}

// Runs the program; `prepare` arranges standard input and output in the child.
// Standard error is captured. `killAfterMs` > 0 ends it with SIGKILL then.
Finished runProgram(const std::vector<std::string>& arguments, const std::function<void()>& prepare,
                    int killAfterMs = 0) {
    int errPipe[2];
    EXPECT_EQ(::pipe(errPipe), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(errPipe[1], STDERR_FILENO);
        ::close(errPipe[0]);
        ::close(errPipe[1]);
        prepare();
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& a : arguments)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(errPipe[1]);
    if (killAfterMs > 0) {
        ::usleep(killAfterMs * 1000);
        ::kill(child, SIGKILL);
    }
    Finished f;
    f.err = readAll(errPipe[0]);
    ::close(errPipe[0]);
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    f.maxResidentKb = usage.ru_maxrss;
    f.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    if (WIFEXITED(status))
        f.status = WEXITSTATUS(status);
    else
        f.signal = WTERMSIG(status);
    return f;
}

void redirect(int fd, const std::string& path, int flags) {
    const int opened = ::open(path.c_str(), flags);
    ::dup2(opened, fd);
    ::close(opened);
}

} // namespace

TEST(PlayStream, UnreadableInputsFailingOutputsAndEndlessStreams) {
    if (!fs::exists(program))
        GTEST_SKIP() << program << " is not built";
    TemporaryFolder dir;
    const std::string updates = (dir.path / "updates.jsonl").string();
    {
        std::ofstream out(updates);
        for (int i = 0; i < 200'000; ++i)
            out << planState << "\n";
    }
    const std::string folder = dir.path.string();
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::function<void()> prepare;
        int status;      // -1: ended by SIGPIPE
        std::string err; // exactly
    } cases[] = {
        {"standard input is a folder",
         {"play", "plan-download"},
         [&] { redirect(STDIN_FILENO, folder, O_RDONLY | O_DIRECTORY); },
         66,
         "error: cannot read standard input: Is a directory\n"},
        {"standard input is closed",
         {"play", "plan-download"},
         [] { ::close(STDIN_FILENO); },
         66,
         "error: cannot read standard input: Bad file descriptor\n"},
        {"the updates are a folder",
         {"play", "plan-download", folder},
         [] {},
         66,
         "error: cannot read '" + folder + "': Is a directory\n"},
        {"attributes and updates both on standard input",
         {"play", "workout", "--attributes", "-"},
         [] {},
         64,
         "error: only one of --attributes and UPDATES can read standard input\n"},
        {"standard output is full",
         {"play", "plan-download", updates},
         [] { redirect(STDOUT_FILENO, "/dev/full", O_WRONLY); },
         74,
         "error: cannot write to standard output: No space left on device\n"},
        {"the reader went away",
         {"play", "plan-download", updates},
         [] {
             int p[2];
             (void)::pipe(p);
             ::close(p[0]);
             ::dup2(p[1], STDOUT_FILENO);
         },
         -1,
         ""},
        {"the reader went away, SIGPIPE ignored",
         {"play", "plan-download", updates},
         [] {
             std::signal(SIGPIPE, SIG_IGN);
             int p[2];
             (void)::pipe(p);
             ::close(p[0]);
             ::dup2(p[1], STDOUT_FILENO);
         },
         74,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto start = std::chrono::steady_clock::now();
        const Finished f = runProgram(c.arguments, c.prepare);
        if (c.status == -1) {
            EXPECT_EQ(f.signal, SIGPIPE);
        } else {
            EXPECT_EQ(f.status, c.status);
        }
        EXPECT_EQ(f.err, c.err);
        // Stopping at the first failed write, not after 200,000 lines.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    }
}

TEST(PlayStream, MemoryStaysFlatOnAnEndlessLine) {
    if (!fs::exists(program))
        GTEST_SKIP() << program << " is not built";
    const Finished f = runProgram(
        {"play", "plan-download", "/dev/zero"}, [] { redirect(STDOUT_FILENO, "/dev/null", O_WRONLY); }, 1500);
    EXPECT_EQ(f.signal, SIGKILL) << "it read until killed";
    // Reading the whole stream first grew by hundreds of megabytes a second.
#if defined(__SANITIZE_ADDRESS__)
    const long capKb = 160 * 1024; // AddressSanitizer's shadow and quarantine come on top
#else
    const long capKb = 64 * 1024;
#endif
    EXPECT_LT(f.maxResidentKb, capKb);
}

TEST(PlayStream, EachUpdateIsAnsweredBeforeTheNextArrives) {
    if (!fs::exists(program))
        GTEST_SKIP() << program << " is not built";
    int in[2], out[2];
    ASSERT_EQ(::pipe(in), 0);
    ASSERT_EQ(::pipe(out), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        for (int fd : {in[0], in[1], out[0], out[1]})
            ::close(fd);
        ::execl(program.c_str(), program.c_str(), "play", "plan-download", nullptr);
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    auto answer = [&] {
        pollfd p{out[0], POLLIN, 0};
        if (::poll(&p, 1, 10'000) != 1)
            return std::string("(no answer within 10 s)");
        char buffer[4096];
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        return std::string(buffer, n > 0 ? size_t(n) : 0);
    };
    const std::string line = planState + "\n";
    ASSERT_EQ(::write(in[1], line.data(), line.size()), ssize_t(line.size()));
    EXPECT_EQ(answer().rfind("line 1 applied: ", 0), 0u);
    ASSERT_EQ(::write(in[1], "{}\n", 3), 3);
    ASSERT_EQ(::write(in[1], line.data(), line.size()), ssize_t(line.size()));
    EXPECT_EQ(answer().rfind("line 3 unchanged\n", 0), 0u);
    ::close(in[1]);
    EXPECT_EQ(readAll(out[0]), "1 applied, 1 unchanged, 0 ignored, 1 rejected, 0 stale, not ended\n");
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 65);
}

// A stream given as one JSON array costs time in proportion to its size: each element's
// line number is counted on from the last one's, not from the start of the text.
TEST(PlayStream, AnArrayPlaysInLinearTime) {
    if (!fs::exists(program))
        GTEST_SKIP() << program << " is not built";
    TemporaryFolder dir;
    auto cpu = [&](int elements) {
        const std::string path = (dir.path / ("array-" + std::to_string(elements) + ".json")).string();
        {
            std::ofstream out(path);
            out << "[\n";
            for (int i = 0; i < elements; ++i)
                out << (i ? ",\n" : "") << R"({"progressPercent": )" << i % 100
                    << R"(, "completedCount": 4, "totalCount": 10, "isComplete": false})";
            out << "\n]\n";
        }
        double best = 1e9;
        for (int run = 0; run < 3; ++run) {
            const Finished f = runProgram({"play", "plan-download", path, "--format", "json"},
                                          [] { redirect(STDOUT_FILENO, "/dev/null", O_WRONLY); });
            EXPECT_EQ(f.status, 0) << f.err;
            best = std::min(best, f.cpuSeconds);
        }
        return best;
    };
    const double small = cpu(1000), large = cpu(8000);
    EXPECT_LT(large, 12 * std::max(small, 0.001))
        << small << " s for 1,000 elements, " << large << " s for 8,000";
}
