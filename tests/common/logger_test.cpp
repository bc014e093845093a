#include "common/logger.h"

#include <cstdio>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "../batch/temp_folder.h"
#include "common/thread_pool.h"

namespace {

std::string read_all(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void log_one_line_of_each_severity() {
    QLOG(Trace) << "t";
    QLOG(Debug) << "d";
    QLOG(Info) << "i " << 3;
    QLOG(Notice) << "n";
    QLOG(Warn) << "w";
    QLOG(Error) << "e";
    QLOG(Fatal) << "f";
}

// Runs first: the logger has its initial sink only until a test installs others.
TEST(Logger, BeforeAnySinksAreInstalledLinesGoToStandardError) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    QLOG(Info) << "before the first batch";
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(err.find("] before the first batch\n"), std::string::npos) << err;
    EXPECT_EQ(out.find("before the first batch"), std::string::npos) << out;
}

TEST(Logger, WritesTheLineFormatWithSeverityNamesAndFunctionLine) {
    const std::string path = "logger_test.log";
    std::remove(path.c_str());
    quarn::install_log_sinks({quarn::make_file_sink(path)});
    log_one_line_of_each_severity();
    quarn::install_log_sinks({quarn::make_console_sink()});

    const std::string text = read_all(path);
    const char* names[] = {"Trace", "Debug", "Info", "Notice", "Warn", "Error", "Fatal"};
    for (const char* name : names) {
        // "[HH:MM:SS.mmm TID] [Name] [log_one_line_of_each_severity:LINE] "
        const std::string tag = std::string("] [") + name + "] [log_one_line_of_each_severity:";
        const size_t at = text.find(tag);
        ASSERT_NE(at, std::string::npos) << name << " in:\n" << text;
        const size_t start = text.rfind('\n', at) == std::string::npos ? 0 : text.rfind('\n', at) + 1;
        const std::string stamp = text.substr(start, at - start);  // "[HH:MM:SS.mmm TID"
        ASSERT_GE(stamp.size(), 15u) << stamp;
        EXPECT_EQ(stamp[0], '[');
        EXPECT_EQ(stamp[3], ':');
        EXPECT_EQ(stamp[6], ':');
        EXPECT_EQ(stamp[9], '.');
        EXPECT_EQ(stamp[13], ' ');
        EXPECT_NE(stamp.find_first_of("0123456789", 14), std::string::npos);
        const size_t lineEnd = text.find("] ", at + tag.size());
        ASSERT_NE(lineEnd, std::string::npos);
        const std::string lineNo = text.substr(at + tag.size(), lineEnd - at - tag.size());
        EXPECT_FALSE(lineNo.empty());
        EXPECT_EQ(lineNo.find_first_not_of("0123456789"), std::string::npos) << lineNo;
    }
    EXPECT_NE(text.find("] i 3\n"), std::string::npos);
    std::remove(path.c_str());
}

// The thread id field of a line ("[HH:MM:SS.mmm TID] ...").
std::string thread_field(const std::string& text, const std::string& message) {
    const size_t at = text.find("] " + message + "\n");
    if (at == std::string::npos) return "";
    const size_t start = text.rfind('\n', at) == std::string::npos ? 0 : text.rfind('\n', at) + 1;
    const size_t blank = text.find(' ', start);
    return text.substr(blank + 1, text.find(']', blank) - blank - 1);
}

// Held lines reach the file only when written out, in the order held, each with the thread id of
// the thread (or pool task) whose statement made it; dropped lines never do.
TEST(Logger, CapturedLinesAreWrittenLaterAsTheirStatementsWouldHaveWrittenThem) {
    TempFolder dir;
    const std::string path = dir / "capture.log";
    quarn::install_log_sinks({quarn::make_file_sink(path)});
    QLOG(Info) << "direct";
    quarn::LogCapture kept, dropped;
    std::thread([&] {
        {
            const quarn::LogCaptureScope scope(&kept);
            QLOG(Info) << "held 1";
            ThreadPool pool(1);
            pool.enqueue([] {
                QLOG(Info) << "held 2";
                return 0;
            }).get();
        }
        const quarn::LogCaptureScope scope(&dropped);
        QLOG(Info) << "dropped";
    }).join();
    EXPECT_EQ(read_all(path).find("held"), std::string::npos);

    kept.write_out();
    dropped.discard();
    dropped.write_out();
    quarn::install_log_sinks({quarn::make_console_sink()});

    const std::string text = read_all(path);
    const size_t direct = text.find("] direct\n"), first = text.find("] held 1\n"), second = text.find("] held 2\n");
    ASSERT_NE(first, std::string::npos) << text;
    ASSERT_NE(second, std::string::npos) << text;
    EXPECT_LT(direct, first);
    EXPECT_LT(first, second);
    EXPECT_EQ(text.find("dropped"), std::string::npos);
    EXPECT_NE(thread_field(text, "held 1"), thread_field(text, "direct"));
    EXPECT_NE(thread_field(text, "held 2"), thread_field(text, "held 1"));
    EXPECT_FALSE(thread_field(text, "held 2").empty());
}

size_t count_of(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

// While a hold is alive the console shows nothing, whichever thread logs, and the file gets every
// line at once; when the last of the nested holds ends, the console gets the held lines in order,
// before any later line.
TEST(Logger, ConsoleLinesWaitWhileAHoldIsAlive) {
    TempFolder dir;
    const std::string path = dir / "hold.log";
    testing::internal::CaptureStdout();
    quarn::install_log_sinks({quarn::make_console_sink(), quarn::make_file_sink(path)});
    {
        const quarn::ConsoleHold outer;
        QLOG(Info) << "held 1";
        {
            const quarn::ConsoleHold inner;
            std::thread([] { QLOG(Info) << "held 2"; }).join();
        }
        QLOG(Info) << "held 3";
        EXPECT_NE(read_all(path).find("] held 3\n"), std::string::npos);
        std::printf("host line\n");
        std::fflush(stdout);
    }
    QLOG(Info) << "after";
    quarn::install_log_sinks({quarn::make_console_sink()});
    const std::string console = testing::internal::GetCapturedStdout();

    const size_t host = console.find("host line\n"), first = console.find("] held 1\n"),
                 second = console.find("] held 2\n"), third = console.find("] held 3\n"),
                 after = console.find("] after\n");
    ASSERT_EQ(host, 0u) << console;
    ASSERT_NE(after, std::string::npos) << console;
    EXPECT_LT(host, first);
    EXPECT_LT(first, second);
    EXPECT_LT(second, third);
    EXPECT_LT(third, after);
    // Apart from the host's line, the console got the file's lines, the same text.
    EXPECT_EQ(console.substr(std::string("host line\n").size()), read_all(path));
}

// A hold that outlasts more lines than it keeps shows the first of them, then how many it left
// out; the file has them all.
TEST(Logger, HeldConsoleLinesAreBounded) {
    TempFolder dir;
    const std::string path = dir / "bounded.log";
    const std::string text(1000, 'x');
    const size_t lines = quarn::kMaxHeldConsoleBytes / text.size() + 100;
    testing::internal::CaptureStdout();
    quarn::install_log_sinks({quarn::make_console_sink(), quarn::make_file_sink(path)});
    {
        const quarn::ConsoleHold hold;
        for (size_t k = 0; k < lines; ++k) QLOG(Info) << text;
    }
    QLOG(Info) << "after";
    quarn::install_log_sinks({quarn::make_console_sink()});
    const std::string console = testing::internal::GetCapturedStdout();

    const size_t shown = count_of(console, text);
    EXPECT_LT(shown, lines);
    EXPECT_LE(console.size(), quarn::kMaxHeldConsoleBytes + 2 * text.size());
    const std::string notice = "[Warn] [ConsoleHold:";
    const size_t at = console.find(notice);
    ASSERT_NE(at, std::string::npos);
    EXPECT_NE(console.find("] " + std::to_string(lines - shown) +
                               " console lines left out while the host's callback ran; the log file has them\n",
                           at),
              std::string::npos)
        << console.substr(at, 200);
    EXPECT_LT(at, console.find("] after\n"));
    EXPECT_EQ(count_of(read_all(path), text), lines);
}

// A log file that can no longer be written (a full disk: /dev/full fails every write) says so once
// on the console, with its path and the reason, held like any console line while the host's
// callback runs; every line still reaches the console, and nothing else is written about it. The
// next batch's file gets its own notice.
TEST(Logger, AFileThatCanNoLongerBeWrittenSaysSoOnceOnTheConsole) {
    const std::string notice =
        "] the log file /dev/full can no longer be written: No space left on device; its later lines reach the "
        "console only\n";
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    quarn::install_log_sinks({quarn::make_console_sink(), quarn::make_file_sink("/dev/full")});
    {
        const quarn::ConsoleHold hold;
        QLOG(Info) << "line 1";
        std::printf("host line\n");
        std::fflush(stdout);
    }
    for (int k = 2; k <= 5; ++k) QLOG(Info) << "line " << k;
    quarn::install_log_sinks({quarn::make_console_sink(), quarn::make_file_sink("/dev/full")});
    QLOG(Info) << "next batch";
    quarn::install_log_sinks({quarn::make_console_sink()});
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string console = testing::internal::GetCapturedStdout();

    EXPECT_EQ(count_of(console, notice), 2u) << console;
    EXPECT_EQ(console.find("host line\n"), 0u) << console;
    const size_t first = console.find(notice);
    EXPECT_NE(console.find("[Error] [FileSink:"), std::string::npos) << console;
    EXPECT_LT(console.find("] line 1\n"), first);
    EXPECT_LT(first, console.find("] line 2\n"));
    EXPECT_LT(console.find("] line 5\n"), console.find(notice, first + 1));
    for (const char* line : {"] line 1\n", "] line 2\n", "] line 3\n", "] line 4\n", "] line 5\n", "] next batch\n"})
        EXPECT_EQ(count_of(console, line), 1u) << line << " in:\n" << console;
    EXPECT_EQ(err, "");
}

// The console hold's budget at its edge, where every line comes from one statement on one thread
// and so has one length of prefix. docs/records.md promises hosts 4 MiB of held lines.
constexpr size_t kHeldBudget = size_t{4} << 20;

void log_text(const std::string& text) { QLOG(Info) << text; }

// The console bytes of a log_text line without its text (its prefix and line break).
size_t console_prefix_bytes() {
    testing::internal::CaptureStdout();
    log_text("x");
    return testing::internal::GetCapturedStdout().size() - 1;
}

// Texts for log_text whose console lines take exactly `bytes` bytes in all: texts of kTextBytes,
// the last one longer by what remains.
constexpr size_t kTextBytes = 1000;
std::vector<std::string> texts_of_console_bytes(size_t bytes, size_t prefix, char fill) {
    const size_t line = prefix + kTextBytes;
    std::vector<std::string> texts(bytes / line - 1, std::string(kTextBytes, fill));
    texts.push_back(std::string(bytes - texts.size() * line - prefix, fill));
    return texts;
}

// How many console lines have exactly this text.
size_t count_lines(const std::string& console, const std::string& text) {
    return count_of(console, "] " + text + "\n");
}

constexpr const char* kLeftOutTail = " console lines left out while the host's callback ran; the log file has them\n";

// Each callback gets the whole budget: one whose lines take exactly 4 MiB shows them all, the
// next one whose lines take one byte more leaves out its last line and says so, and the one after,
// with a single line, shows it and no notice.
TEST(Logger, EveryHoldHasTheWholeBudgetToItsLastByte) {
    TempFolder dir;
    quarn::install_log_sinks({quarn::make_console_sink(), quarn::make_file_sink(dir / "budget.log")});
    const size_t prefix = console_prefix_bytes();
    const std::vector<std::string> exact = texts_of_console_bytes(kHeldBudget, prefix, 'a');
    std::vector<std::string> over = texts_of_console_bytes(kHeldBudget, prefix, 'b');
    over.back() += 'b';

    testing::internal::CaptureStdout();
    {
        const quarn::ConsoleHold callback;
        for (const std::string& text : exact) log_text(text);
    }
    const std::string first = testing::internal::GetCapturedStdout();
    testing::internal::CaptureStdout();
    {
        const quarn::ConsoleHold callback;
        for (const std::string& text : over) log_text(text);
    }
    const std::string second = testing::internal::GetCapturedStdout();
    testing::internal::CaptureStdout();
    {
        const quarn::ConsoleHold callback;
        log_text("third");
    }
    const std::string third = testing::internal::GetCapturedStdout();
    quarn::install_log_sinks({quarn::make_console_sink()});

    EXPECT_EQ(first.size(), kHeldBudget);
    EXPECT_EQ(first.find(kLeftOutTail), std::string::npos);
    EXPECT_EQ(count_lines(second, over.front()), over.size() - 1);
    EXPECT_EQ(second.find("] " + over.back() + "\n"), std::string::npos);
    EXPECT_NE(second.find("] 1" + std::string(kLeftOutTail)), std::string::npos) << second.substr(second.size() - 300);
    EXPECT_EQ(third.find(kLeftOutTail), std::string::npos) << third;
    EXPECT_NE(third.find("] third\n"), std::string::npos) << third;
}

// Two calls on two threads whose callbacks overlap share one budget, from the first hold to the
// end of the last: lines held before the first hold ends and after it count together.
TEST(Logger, OverlappingHoldsShareOneBudget) {
    TempFolder dir;
    quarn::install_log_sinks({quarn::make_console_sink(), quarn::make_file_sink(dir / "shared.log")});
    const size_t prefix = console_prefix_bytes();
    std::vector<std::string> texts = texts_of_console_bytes(kHeldBudget, prefix, 'c');
    texts.push_back("one line too many");

    testing::internal::CaptureStdout();
    std::promise<void> opened;
    std::promise<void> ended;
    std::thread otherCall;
    {
        const quarn::ConsoleHold first;
        for (size_t k = 0; k < texts.size() / 2; ++k) log_text(texts[k]);
        otherCall = std::thread([&opened, done = ended.get_future()] {
            const quarn::ConsoleHold second;
            opened.set_value();
            done.wait();
        });
        opened.get_future().wait();
    }
    for (size_t k = texts.size() / 2; k < texts.size(); ++k) log_text(texts[k]);
    ended.set_value();
    otherCall.join();
    const std::string console = testing::internal::GetCapturedStdout();
    quarn::install_log_sinks({quarn::make_console_sink()});

    EXPECT_EQ(console.find("one line too many"), std::string::npos);
    EXPECT_NE(console.find("] 1" + std::string(kLeftOutTail)), std::string::npos);
    EXPECT_EQ(count_lines(console, texts.front()), texts.size() - 2);
    EXPECT_EQ(count_lines(console, texts[texts.size() - 2]), 1u);
}

}  // namespace
