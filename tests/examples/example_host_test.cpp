// The example host, built from examples/host.cpp against the shared library alone, read on the
// example batch: its standard output holds its own lines only (the library's console lines kept
// off), and each paper's student number, choices and score-box points are the generator's truth,
// so that the points rule of docs/records.md is the one the sheets are marked by.
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include "../batch/batch_log.h"
#include "../batch/temp_folder.h"
#include "../host/host_run.h"
#include "../source_files.h"
#include "common/module_dir.h"

namespace {

const std::string kExamples = quarn_test::source_path("examples");

std::vector<std::string> run(const std::string& command, int& status) {
    std::vector<std::string> lines;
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

TEST(ExampleHost, ReadsTheExampleBatchAsItsTruthHasIt) {
    TempFolder out;
    std::string scans;
    std::ifstream list(kExamples + "/scans.txt");
    for (std::string line; std::getline(list, line);) scans += " " + kExamples + "/" + line;
    int status = -1;
    const std::vector<std::string> lines =
        run(tvk::get_module_dir() + "example_host " + kExamples + "/template.json 6 " + out.str() + " " +
                batchtest::unique_batch("examplehost") + scans + " 2>/dev/null",
            status);
    EXPECT_EQ(status, 0);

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
        const std::string scores = line.substr(line.find(", scores"));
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

// Under a file-size limit well below the example's page images and answer areas (ulimit -f), the
// example host is not killed by the first write past it: every paper comes back, with status 7.
TEST(ExampleHost, UnderAFileSizeLimitEveryPaperComesBack) {
    constexpr rlim_t kTinyFileSize = 4096;
    TempFolder out;
    std::vector<std::string> args = {kExamples + "/template.json", "6", out.str(), batchtest::unique_batch("examplefsize")};
    std::ifstream list(kExamples + "/scans.txt");
    for (std::string line; std::getline(list, line);) args.push_back(kExamples + "/" + line);
    const quarnhost_test::LimitedRun r =
        quarnhost_test::run_under_file_limit(tvk::get_module_dir() + "example_host", args, kTinyFileSize);
    std::string said;
    int papers = 0;
    for (const std::string& line : r.lines) {
        said += line + "\n";
        if (line.rfind("paper ", 0) != 0) continue;
        ++papers;
        EXPECT_EQ(line.rfind("paper " + std::to_string(papers) + ": status 7, ", 0), 0u) << line;
    }
    ASSERT_TRUE(r.exited) << "ended by signal " << r.signal << "\n" << said;
    EXPECT_EQ(r.status, 0) << said;
    EXPECT_EQ(papers, 3) << said;
}

}  // namespace
