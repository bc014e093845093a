// docs/tutorial.md as a user follows it: every ```sh block pasted in turn into one shell, from a
// folder laid out as the checkout's top folder (build/bin the programs' folder, examples/ the
// example batch). The shell runs with -e, so that a command that fails unshown (a folder that is
// not there, a program not found) ends the run where it happened. The ```text blocks after a
// block of commands are its whole output, line for line: "..." in a line stands for any text in
// it, and a line that is "..." alone for any number of lines, so that a line the document leaves
// out is as much a fault as one it shows wrongly. A shown output is updated by pasting the block's
// output that a failure prints.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include "../batch/temp_folder.h"
#include "../source_files.h"
#include "common/module_dir.h"

extern char** environ;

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

// Written on a line of its own before each block's commands; no command of the tutorial prints it.
std::string marker_of(size_t block) { return "@@ tutorial block " + std::to_string(block) + " @@"; }

// One script: the blocks in order, each after its marker.
std::string script_of(const std::vector<Block>& blocks) {
    std::string script = "set -e\n";
    for (size_t i = 0; i < blocks.size(); ++i) script += "echo '" + marker_of(i) + "'\n" + blocks[i].commands;
    return script;
}

struct ShellRun {
    int status = -1;                               // the shell's exit status; -1 when it did not exit
    std::vector<std::vector<std::string>> blocks;  // output lines of each block that started
};

// Runs the script with bash in `folder`, standard output and standard error in one pipe as a
// terminal shows them, standard input empty.
ShellRun run_script(const std::string& folder, const std::string& script, size_t blockCount) {
    ShellRun run;
    std::ofstream(folder + "/.tutorial.sh") << script;
    int fds[2];
    if (::pipe(fds) != 0) return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    char bash[] = "bash";
    char file[] = ".tutorial.sh";
    char* argv[] = {bash, file, nullptr};
    pid_t pid = -1;
    const int spawned = ::posix_spawnp(&pid, "bash", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    std::string all;
    char buf[1 << 16];
    for (ssize_t got; (got = ::read(fds[0], buf, sizeof buf)) != 0;) {
        if (got > 0) {
            all.append(buf, static_cast<size_t>(got));
        } else if (errno != EINTR) {
            break;
        }
    }
    ::close(fds[0]);
    if (spawned != 0) return run;
    int st = 0;
    while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
    run.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    for (size_t at = 0, nl; (nl = all.find('\n', at)) != std::string::npos; at = nl + 1) {
        const std::string line = all.substr(at, nl - at);
        if (run.blocks.size() < blockCount && line == marker_of(run.blocks.size())) {
            run.blocks.emplace_back();
        } else if (!run.blocks.empty()) {
            run.blocks.back().push_back(line);
        }
    }
    return run;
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

// Whether the shown lines are the output, line for line, a shown line "..." taking any number of
// output lines (none too).
bool shows_whole_output(const std::vector<std::string>& shown, const std::vector<std::string>& output) {
    std::vector<std::regex> patterns;
    for (const std::string& line : shown) patterns.push_back(pattern_of(line));
    // can[j]: the shown lines so far can stand for the first j output lines.
    std::vector<bool> can(output.size() + 1, false);
    can[0] = true;
    for (size_t i = 0; i < shown.size(); ++i) {
        std::vector<bool> next(output.size() + 1, false);
        for (size_t j = 0; j <= output.size(); ++j) {
            if (shown[i] == "...")
                next[j] = can[j] || (j > 0 && next[j - 1]);
            else
                next[j] = j > 0 && can[j - 1] && std::regex_match(output[j - 1], patterns[i]);
        }
        can.swap(next);
    }
    return can[output.size()];
}

TEST(Tutorial, TheBlocksRunInOneShellAndGiveTheOutputShown) {
    const std::vector<Block> blocks = blocks_of(quarn_test::source_path("docs/tutorial.md"));
    ASSERT_GE(blocks.size(), 10u);
    TempFolder root;
    fs::create_directories(root / "build");
    fs::create_directory_symlink(tvk::get_module_dir(), root / "build/bin");
    fs::create_directory_symlink(quarn_test::source_path("examples"), root / "examples");
    const ShellRun run = run_script(root.str(), script_of(blocks), blocks.size());
    ASSERT_FALSE(run.blocks.empty()) << "the shell did not start (status " << run.status << ")";
    EXPECT_EQ(run.status, 0) << "the shell ended with status " << run.status << " in the block at line "
                             << blocks[run.blocks.size() - 1].line << " of docs/tutorial.md";
    EXPECT_EQ(run.blocks.size(), blocks.size());
    for (size_t b = 0; b < run.blocks.size(); ++b) {
        const std::vector<std::string>& output = run.blocks[b];
        std::string all;
        std::vector<std::string> lines;  // the document shows no empty lines
        for (const std::string& line : output) {
            all += line + "\n";
            if (!line.empty()) lines.push_back(line);
        }
        EXPECT_TRUE(shows_whole_output(blocks[b].shown, lines))
            << "docs/tutorial.md, block at line " << blocks[b].line << ": the output shown is not what runs; it ran:\n"
            << all;
    }
}

}  // namespace
