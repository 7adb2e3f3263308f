// Unicode's own normalisation test data: on every line, c1, c2 and c3 are canonically
// equivalent, and so are c4 and c5. States that differ only in such texts are equal and
// hash alike.
#include <cstdio>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

#include "ContractTestSupport.hpp"
#include "contracts/WorkoutActivity.hpp"

using State = mavelo::WorkoutActivityAttributes::ContentState;

namespace {

// "0044 0323 0307" as UTF-8.
std::string codePoints(const std::string& column) {
    std::istringstream in(column);
    std::string out;
    for (std::string hex; in >> hex;)
        contract_test::appendUtf8(out, uint32_t(std::stoul(hex, nullptr, 16)));
    return out;
}

State named(std::string name) {
    return State{812, 45, std::move(name), "Set 2 of 4", "—", "", 0.4};
}

} // namespace

TEST(CanonicalEquivalence, StatesWithEquivalentNamesFromUnicodesTestDataAreEqualAndHashAlike) {
    const char* path = "/usr/share/unicode/NormalizationTest.txt.bz2";
    FILE* data = popen((std::string("bzcat ") + path + " 2>/dev/null").c_str(), "r");
    ASSERT_NE(data, nullptr) << path;
    std::vector<std::string> mismatches;
    size_t lines = 0;
    char buffer[4096];
    while (fgets(buffer, sizeof buffer, data)) {
        const std::string line(buffer);
        if (line.empty() || line[0] == '#' || line[0] == '@')
            continue;
        std::vector<std::string> columns;
        std::istringstream in(line.substr(0, line.find('#')));
        for (std::string column; std::getline(in, column, ';') && columns.size() < 5;)
            columns.push_back(codePoints(column));
        if (columns.size() < 5)
            continue;
        ++lines;
        for (const char* pair : {"12", "13", "23", "45"}) {
            const State a = named(columns[pair[0] - '1']), b = named(columns[pair[1] - '1']);
            if (!(a == b) || !(b == a) || a.hashValue() != b.hashValue())
                mismatches.push_back(std::string("columns ") + pair + ": " + line);
        }
    }
    const int status = pclose(data);
    ASSERT_EQ(status, 0) << "bzcat " << path;
    EXPECT_GT(lines, 10000u) << "the test data looks truncated";
    for (size_t i = 0; i < mismatches.size() && i < 20; ++i)
        ADD_FAILURE() << mismatches[i];
    EXPECT_TRUE(mismatches.empty()) << mismatches.size() << " pairs differ";
}
