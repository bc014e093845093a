// Runs the host program, which sees the library only through libquarncore.so, on the full
// generated sheet template.
#include <cstdio>
#include <string>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "common/module_dir.h"
#include "../template/template_fixture.h"

namespace {

struct HostRun {
    int status = -1;
    std::string output;
};

HostRun run(const std::string& args) {
    HostRun r;
    const std::string command = tvk::get_module_dir() + "quarnhost " + args + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return r;
    char buffer[4096];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) r.output.append(buffer, n);
    const int status = pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

TEST(QuarnHost, PrintsWhatTheReaderUnderstood) {
    quarn_test::TempFolder folder;
    const std::string path = folder.write("sheet.json", quarn_test::to_text(quarn_test::full_document()));
    const HostRun r = run("--template '" + path + "' --card-type 6");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("api_param_json returned 0"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("pages: 2"), std::string::npos);
    EXPECT_NE(r.output.find("page 0: 1000 x 1400, image \"" + folder.path() + "/p1.jpg\""), std::string::npos);
    EXPECT_NE(r.output.find("merged optional-question groups: 3"), std::string::npos);
    EXPECT_NE(r.output.find("score boxes: 12"), std::string::npos);
}

TEST(QuarnHost, ReadFailureAndUsage) {
    EXPECT_EQ(run("--template /nonexistent/sheet.json --card-type 5").status, 1);
    const HostRun help = run("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.output.find("usage:"), std::string::npos);
    EXPECT_EQ(run("--card-type 5").status, 2);
}

}  // namespace
