// The stream reader play reads its updates with.
#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "host/stream/LineReader.hpp"

using host::LineReader;

namespace {

// A source that hands out `pieces` one read at a time, as a pipe would.
struct Pieces {
    std::vector<std::string> pieces;
    size_t next = 0;
    int reads = 0;
    LineReader::Source source() {
        return [this](char* buffer, size_t size) -> long {
            ++reads;
            if (next == pieces.size())
                return 0;
            const std::string& p = pieces[next++];
            const size_t n = std::min(size, p.size());
            std::memcpy(buffer, p.data(), n);
            return static_cast<long>(n);
        };
    }
};

} // namespace

TEST(LineReader, LinesAcrossReadsTooLongLinesAndTheLastLine) {
    Pieces input{{"one\ntw", "o\n\n", "a line too long\nthr", "ee"}};
    LineReader reader(input.source(), 8);
    int hooks = 0;
    reader.beforeEachRead([&] { ++hooks; });
    struct Expected {
        std::string text;
        size_t length;
        int readsSoFar;
    };
    const Expected expected[] = {
        {"one", 3, 1}, {"two", 3, 2}, {"", 0, 2}, {"a line t", 15, 3}, {"three", 5, 5},
    };
    size_t number = 0;
    for (const Expected& e : expected) {
        auto line = reader.next();
        ASSERT_TRUE(line.ok());
        ASSERT_TRUE(line->has_value()) << e.text;
        EXPECT_EQ((*line)->text, e.text);
        EXPECT_EQ((*line)->length, e.length);
        EXPECT_EQ((*line)->number, ++number);
        // Lines already read are handed out without asking the source again, and the
        // hook runs before each read only.
        EXPECT_EQ(input.reads, e.readsSoFar) << e.text;
        EXPECT_EQ(hooks, input.reads);
    }
    auto end = reader.next();
    ASSERT_TRUE(end.ok());
    EXPECT_FALSE(end->has_value());
}

TEST(LineReader, TheHookRunsOnlyBeforeAReadThatMayWait) {
    // Whether the source has bytes ready before each of the four reads.
    for (const std::vector<bool>& ready : {std::vector<bool>{true, true, true, true},
                                           {false, false, false, false},
                                           {true, false, true, false}}) {
        Pieces input{{"one\n", "two\n", "three\n"}};
        size_t probes = 0;
        LineReader reader(input.source(), 64, [&] { return ready.at(probes++); });
        std::vector<int> hookedBeforeRead;
        reader.beforeEachRead([&] { hookedBeforeRead.push_back(input.reads + 1); });
        while (true) {
            auto line = reader.next();
            ASSERT_TRUE(line.ok());
            if (!line->has_value())
                break;
        }
        std::vector<int> expected;
        for (size_t i = 0; i < ready.size(); ++i)
            if (!ready[i])
                expected.push_back(int(i) + 1);
        EXPECT_EQ(hookedBeforeRead, expected);
        EXPECT_EQ(probes, 4u);
    }
}

TEST(LineReader, APipeGrowsAndLinesAlreadyInItAreReadWithoutTheHook) {
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    const std::string lines = "{\"a\": 1}\n{\"a\": 2}\n";
    ASSERT_EQ(::write(fds[1], lines.data(), lines.size()), ssize_t(lines.size()));
    LineReader reader = LineReader::fromDescriptor(fds[0], 64);
    // As large as a read's chunk, or as large as the system lets a pipe grow.
    size_t limit = 1 << 20;
    std::ifstream("/proc/sys/fs/pipe-max-size") >> limit;
    EXPECT_GE(size_t(::fcntl(fds[0], F_GETPIPE_SZ)), std::min<size_t>(limit, 1 << 20));
    int hooks = 0;
    reader.beforeEachRead([&] { ++hooks; });
    auto first = reader.next();
    ASSERT_TRUE(first.ok() && first->has_value());
    EXPECT_EQ((*first)->text, "{\"a\": 1}");
    auto second = reader.next();
    ASSERT_TRUE(second.ok() && second->has_value());
    EXPECT_EQ((*second)->text, "{\"a\": 2}");
    ::close(fds[1]); // the end is there at once too
    auto end = reader.next();
    ASSERT_TRUE(end.ok());
    EXPECT_FALSE(end->has_value());
    EXPECT_EQ(hooks, 0);
    ::close(fds[0]);
}
