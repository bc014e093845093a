/*
 * Checks the exact lines, and their order, that the anchor logging functions write. Each test
 * passes its logging call to capture, which sends the log to a file, and compares what
 * logged_lines makes of that file with the expected list. Only severity and message are compared,
 * since time, thread and source line vary.
 */
#include "common/anchor_log.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/logger.h"

namespace {

// "[time tid] [Severity] [function:line] message" -> "Severity message".
std::vector<std::string> logged_lines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        // In "[t 1] [Info] [f:9] size 2" the first "] [" is at 4, so the severity starts at 7 and
        // ends before 11. Searching on from 12 finds the bracket at 17, and the message starts at
        // 19.
        const size_t sevStart = line.find("] [") + 3;
        const size_t sevEnd = line.find(']', sevStart);
        const size_t msgStart = line.find("] ", sevEnd + 1) + 2;
        lines.push_back(line.substr(sevStart, sevEnd - sevStart) + " " + line.substr(msgStart));
    }
    return lines;
}

// Captures what fn logs into the lines of a file of its own.
template <typename Fn>
std::vector<std::string> capture(const std::string& path, Fn fn) {
    // Lines left in the file by an interrupted run must not mix with the new ones.
    std::remove(path.c_str());
    quarn::install_log_sinks({quarn::make_file_sink(path)});
    fn();
    quarn::install_log_sinks({quarn::make_console_sink()});
    std::vector<std::string> lines = logged_lines(path);
    std::remove(path.c_str());
    return lines;
}

TEST(AnchorLog, ListEntryByEntry) {
    analysis::LocationResult first;
    preinfo::LocationPoint point;
    point.box.centerx = 120.5;
    point.box.centery = 80;
    point.box.width = 30;
    point.box.height = 1.0 / 3.0;  // default stream format: six significant digits
    first.vecLocationPoint.push_back(point);
    preinfo::LocationArea area;
    area.box.centerx = 500;
    area.box.centery = 600;
    area.box.width = 200;
    area.box.height = 100;
    first.vecLocationArea.push_back(area);
    preinfo::LocationCrossPoint cross;
    cross.box.centerx = 900;
    cross.box.centery = 1200;
    cross.sign = 13;
    first.vecLocationCrossPoint.push_back(cross);
    // The second entry is empty, to show that the headings lcpt, lcas and lccs appear only for
    // lists that hold something. Of the three "end" lines expected below, the first two close the
    // entries and the last closes the whole list.
    const std::vector<analysis::LocationResult> list = {first, analysis::LocationResult()};

    const std::vector<std::string> lines = capture("anchor_log_test.log", [&] { tvk::log_eapi2_info(list, 1); });
    const std::vector<std::string> expected = {
        "Debug tvk::log_eapi2_info get in!",
        "Info 1",
        "Info size 2",
        "Info start 0",
        "Info lcpt",
        "Info 120.5 80 30 0.333333",
        "Info lcas",
        "Info 500 600 200 100",
        "Info lccs",
        "Info 900 1200 13",
        "Info end",
        "Info start 1",
        "Info end",
        "Info end",
        "Debug tvk::log_eapi2_info return 0",
    };
    EXPECT_EQ(lines, expected);
}

TEST(AnchorLog, EmptyListAndTemplateInfo) {
    // With no entries, the one "end" left is that of the list.
    std::vector<std::string> lines = capture("anchor_log_empty.log", [] { tvk::log_eapi2_info({}, 0); });
    EXPECT_EQ(lines, std::vector<std::string>({"Debug tvk::log_eapi2_info get in!", "Info 0", "Info size 0",
                                               "Info end", "Debug tvk::log_eapi2_info return 0"}));

    lines = capture("anchor_log_template.log",
                    [] { log_template_info(std::vector<preinfo::PaperTemplateInfo>(3)); });
    EXPECT_EQ(lines, std::vector<std::string>({"Info TODO ..."}));
}

}  // namespace
