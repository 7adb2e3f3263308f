// The stream reader play reads its updates with.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/host/LineReader.hpp"

using platform::host::LineReader;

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
