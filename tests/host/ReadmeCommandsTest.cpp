// Every command the README shows runs as written from the checkout's root, with its
// outputs (and the snapshots verify reads) in a temporary folder, and ends with the status its
// comment gives; the README's table of exit statuses is the host's own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <sys/wait.h>
#include <utility>
#include <vector>

#include "MaveloBuildPaths.hpp"
#include "host/cli/Host.hpp"
#include "host/cli/Records.hpp"

namespace fs = std::filesystem;

TEST(Readme, EveryCommandRunsAsWritten) {
    const fs::path program = fs::path(MAVELO_BINARY_DIR) / "mavelo-widgets";
    if (!fs::exists(program))
        GTEST_SKIP() << program << " is not built";
    std::string pattern = (fs::temp_directory_path() / "mavelo-readme-XXXXXX").string();
    const fs::path out = ::mkdtemp(pattern.data());
    std::ifstream readme(fs::path(MAVELO_SOURCE_DIR) / "README.md");
    const std::regex comment(R"(\s+#\s.*$)"), exitStatus(R"(#\s+exit (\d+))"),
        outOption(R"(--(out|against|report|into) (\S+))");
    int commands = 0;
    for (std::string line; std::getline(readme, line);) {
        if (!line.starts_with("mavelo-widgets "))
            continue;
        ++commands;
        std::smatch status;
        const int expected = std::regex_search(line, status, exitStatus) ? std::stoi(status[1]) : 0;
        std::string command = std::regex_replace(line, comment, "");
        command = std::regex_replace(command, outOption, "--$1 '" + out.string() + "/$2'");
        const std::string shell = "cd '" + std::string(MAVELO_SOURCE_DIR) + "' && PATH='" +
                                  MAVELO_BINARY_DIR + "':\"$PATH\" " + command + " > '" +
                                  (out / "stdout").string() + "' 2>&1";
        const int raw = std::system(shell.c_str());
        EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, expected) << command;
    }
    EXPECT_GE(commands, 10);
    fs::remove_all(out);
}

TEST(Readme, ExitStatusTableIsTheHosts) {
    std::ifstream readme(fs::path(MAVELO_SOURCE_DIR) / "README.md");
    ASSERT_TRUE(readme);
    const std::regex row(R"(^\|\s*(\d+)\s*\|\s*(.*?)\s*\|$)");
    std::vector<std::pair<int, std::string>> readmeRows;
    bool inTable = false;
    for (std::string line; std::getline(readme, line);) {
        if (line.starts_with("Exit statuses")) {
            inTable = true;
            continue;
        }
        std::smatch m;
        if (inTable && std::regex_match(line, m, row)) {
            std::string meaning = m[2];
            std::erase(meaning, '`');
            readmeRows.emplace_back(std::stoi(m[1]), meaning);
        } else if (inTable && !readmeRows.empty() && !line.starts_with("|")) {
            break;
        }
    }
    std::vector<std::pair<int, std::string>> hostRows;
    for (const host::ExitStatusRow& r : host::exitStatuses)
        hostRows.emplace_back(int(r.status), std::string(r.meaning));
    EXPECT_EQ(readmeRows, hostRows);
}

// The kinds of error the README lists are the host's one table, which decode's help shows.
TEST(Readme, ErrorKindsAreTheHostsTable) {
    std::ifstream readme(fs::path(MAVELO_SOURCE_DIR) / "README.md");
    const std::string text((std::istreambuf_iterator<char>(readme)), std::istreambuf_iterator<char>());
    const size_t from = text.find("`kind` is `");
    ASSERT_NE(from, std::string::npos);
    const std::string sentence = text.substr(from + 6, text.find(';', from) - from - 6);
    std::vector<std::string> listed;
    const std::regex quoted("`([^`]+)`");
    for (auto it = std::sregex_iterator(sentence.begin(), sentence.end(), quoted);
         it != std::sregex_iterator(); ++it) {
        const std::string name = (*it)[1];
        if (name != "play" && name != "decode --help")
            listed.push_back(name);
    }
    std::vector<std::string> table;
    for (const host::ErrorKindMeaning& kind : host::errorKindMeanings)
        table.emplace_back(platform::errorKindName(kind.kind));
    EXPECT_EQ(listed, table);
    const std::string help = host::errorKindList();
    for (const std::string& name : table)
        EXPECT_NE(help.find(name + " ("), std::string::npos) << name;
}
