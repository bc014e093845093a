// docs/tutorial.md as a user follows it: every ```sh block runs in turn, from a folder laid out
// as the repository (build/bin the programs' folder, examples/ the example batch), and each
// ```text block after it must appear in that block's output, line by line in order, "..."
// standing for any text.
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include "../batch/temp_folder.h"
#include "../source_files.h"
#include "common/module_dir.h"

namespace fs = boost::filesystem;

namespace {


struct Block {
    std::string commands;
    std::vector<std::string> shown;  // the output lines shown after it
    size_t line = 0;                 // where the commands start in the document
};

std::vector<Block> blocks_of(const std::string& path) {
    std::ifstream in(path);
    std::vector<Block> blocks;
    enum class In { Prose, Commands, Output, Other } at = In::Prose;
    size_t n = 0;
    for (std::string line; std::getline(in, line);) {
        ++n;
        if (at == In::Prose) {
            if (line == "```sh") {
                blocks.push_back({"", {}, n + 1});
                at = In::Commands;
            } else if (line == "```text") {
                at = blocks.empty() ? In::Other : In::Output;
            } else if (line.rfind("```", 0) == 0) {
                at = In::Other;
            }
        } else if (line == "```") {
            at = In::Prose;
        } else if (at == In::Commands) {
            blocks.back().commands += line + "\n";
        } else if (at == In::Output && !line.empty()) {
            blocks.back().shown.push_back(line);
        }
    }
    return blocks;
}

std::vector<std::string> run_in(const std::string& folder, const std::string& commands) {
    const std::string script = folder + "/.block.sh";
    std::ofstream(script) << commands;
    FILE* pipe = ::popen(("cd '" + folder + "' && bash .block.sh 2>&1").c_str(), "r");
    std::vector<std::string> lines;
    if (pipe == nullptr) return lines;
    std::string all;
    char buf[4096];
    size_t got = 0;
    while ((got = std::fread(buf, 1, sizeof buf, pipe)) > 0) all.append(buf, got);
    ::pclose(pipe);
    for (size_t at = 0, nl; (nl = all.find('\n', at)) != std::string::npos; at = nl + 1) lines.push_back(all.substr(at, nl - at));
    return lines;
}

std::regex pattern_of(const std::string& shown) {
    std::string re;
    for (size_t i = 0; i < shown.size(); ++i) {
        if (shown.compare(i, 3, "...") == 0) {
            re += ".*";
            i += 2;
        } else if (std::string("\\^$.|?*+()[]{}").find(shown[i]) != std::string::npos) {
            re += std::string("\\") + shown[i];
        } else {
            re += shown[i];
        }
    }
    return std::regex(re);
}

TEST(Tutorial, EveryCommandGivesTheOutputShown) {
    const std::vector<Block> blocks = blocks_of(quarn_test::source_path("docs/tutorial.md"));
    ASSERT_GE(blocks.size(), 10u);
    TempFolder root;
    fs::create_directories(root / "build");
    fs::create_directory_symlink(tvk::get_module_dir(), root / "build/bin");
    fs::create_directory_symlink(quarn_test::source_path("examples"), root / "examples");
    for (const Block& block : blocks) {
        const std::vector<std::string> output = run_in(root.str(), block.commands);
        std::string all;
        for (const std::string& line : output) all += line + "\n";
        size_t next = 0;
        for (const std::string& shown : block.shown) {
            const std::regex re = pattern_of(shown);
            while (next < output.size() && !std::regex_match(output[next], re)) ++next;
            EXPECT_LT(next, output.size()) << "docs/tutorial.md, block at line " << block.line << ": not shown in order:\n"
                                           << shown << "\noutput:\n" << all;
            if (next == output.size()) break;
            ++next;
        }
    }
}

}  // namespace
