// The example batch as a host built from examples/host.cpp reads it: running a command line, the
// scans in batch order, and the check of the host's lines against the generator's truth.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include "../source_files.h"

namespace example_batch {

// Runs a shell command line: the lines of its standard output, and in `status` its exit status
// (-1 when it did not exit).
inline std::vector<std::string> run(const std::string& command, int& status) {
    std::vector<std::string> lines;
    status = -1;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return lines;
    std::string all;
    char buf[4096];
    size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) all.append(buf, n);
    const int st = ::pclose(pipe);
    status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    for (size_t at = 0, nl; (nl = all.find('\n', at)) != std::string::npos; at = nl + 1) lines.push_back(all.substr(at, nl - at));
    return lines;
}

// The text in single quotes for the shell, so that a path with spaces or quotes stays one word.
inline std::string shell_quoted(const std::string& text) {
    std::string q = "'";
    for (char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// " SCAN SCAN ...": the example scans in batch order, as full paths.
inline std::string scan_arguments() {
    std::string scans;
    std::ifstream list(quarn_test::source_path("examples/scans.txt"));
    for (std::string line; std::getline(list, line);) scans += " " + shell_quoted(quarn_test::source_path("examples/" + line));
    return scans;
}

// The lines of examples/host.cpp on the example batch: one per paper and nothing else, each with
// status 0 and the truth's student number, choices and score-box points.
inline void expect_truth(const std::vector<std::string>& lines) {
    rapidjson::Document truth;
    truth.Parse(quarn_test::read_source("examples/truth.json").c_str());
    ASSERT_TRUE(truth.IsObject());
    const auto& papers = truth["papers"];
    ASSERT_EQ(lines.size(), papers.Size());  // nothing but the host's own lines
    const std::regex score(R"((\d+)\]=([-0-9.]+))");
    for (rapidjson::SizeType i = 0; i < papers.Size(); ++i) {
        const std::string& line = lines[i];
        const auto& paper = papers[i];
        EXPECT_EQ(line.rfind("paper " + std::to_string(i + 1) + ": status 0, student " +
                                 paper["studentNumber"].GetString() + ", choices",
                             0),
                  0u)
            << line;
        for (const auto& c : paper["choices"].GetArray()) {
            const std::string marked = c["marked"].GetString();
            EXPECT_NE(line.find(" " + std::to_string(c["question"].GetInt()) + ":" + (marked.empty() ? "-" : marked) +
                                (c["question"].GetInt() < 20 ? " " : ",")),
                      std::string::npos)
                << line << "\nquestion " << c["question"].GetInt();
        }
        std::map<int, std::string> read;
        const size_t scoresAt = line.find(", scores");
        ASSERT_NE(scoresAt, std::string::npos) << line;
        const std::string scores = line.substr(scoresAt);
        for (std::sregex_iterator it(scores.begin(), scores.end(), score), end; it != end; ++it)
            read[std::stoi((*it)[1])] = (*it)[2];
        ASSERT_EQ(read.size(), paper["scores"].Size()) << line;
        for (const auto& s : paper["scores"].GetArray()) {
            const double points = s["score"].GetDouble();
            char expected[32];
            std::snprintf(expected, sizeof expected, "%g", points);
            EXPECT_EQ(read[s["nID"].GetInt()], points < 0 ? "-" : expected) << line << "\nbox " << s["nID"].GetInt();
        }
    }
}

}  // namespace example_batch
