#include "common/logger.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <utility>

#include <spdlog/common.h>
#include <spdlog/details/log_msg.h>
#include <spdlog/details/os.h>
#include <spdlog/logger.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/base_sink.h>

namespace quarn {
namespace {

// spdlog has no level for Notice, so the statement's own severity travels beside the message.
// The logger is synchronous: sinks format on the writing thread, so a thread-local suffices.
thread_local Severity tCurrentSeverity = Severity::Info;
thread_local LogCapture* tCapture = nullptr;

constexpr const char* kLinePattern = "[%H:%M:%S.%e %t] [%*] [%!:%#] %v";

class SeverityFlag : public spdlog::custom_flag_formatter {
public:
    void format(const spdlog::details::log_msg&, const std::tm&, spdlog::memory_buf_t& dest) override {
        const char* name = severity_name(tCurrentSeverity);
        dest.append(name, name + std::char_traits<char>::length(name));
    }
    std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<SeverityFlag>(); }
};

std::unique_ptr<spdlog::formatter> make_formatter() {
    auto formatter = std::make_unique<spdlog::pattern_formatter>();
    formatter->add_flag<SeverityFlag>('*').set_pattern(kLinePattern);
    return formatter;
}

// A sink that writes the project's line format.
std::shared_ptr<spdlog::sinks::sink> formatted(std::shared_ptr<spdlog::sinks::sink> sink) {
    sink->set_formatter(make_formatter());
    return sink;
}

spdlog::level::level_enum to_spdlog(Severity sev) {
    switch (sev) {
        case Severity::Trace: return spdlog::level::trace;
        case Severity::Debug: return spdlog::level::debug;
        case Severity::Info:
        case Severity::Notice: return spdlog::level::info;
        case Severity::Warn: return spdlog::level::warn;
        case Severity::Error: return spdlog::level::err;
        case Severity::Fatal: return spdlog::level::critical;
    }
    return spdlog::level::info;
}

std::mutex& sinks_mutex() {
    static std::mutex m;
    return m;
}

// What the console sinks share: the holds alive and the lines kept back meanwhile. Never destroyed,
// so that a line logged while static objects go at the end of the process still finds it.
struct HeldConsole {
    std::mutex mutex;
    int holds = 0;
    std::vector<std::pair<std::FILE*, std::string>> lines;
    size_t bytes = 0;
    size_t leftOut = 0;
    std::FILE* leftOutFile = nullptr;
};

HeldConsole& held_console() {
    static HeldConsole* const held = new HeldConsole;
    return *held;
}

// Writes a console line, or keeps it back while a ConsoleHold is alive.
void write_console(std::FILE* file, const char* data, size_t size) {
    HeldConsole& held = held_console();
    std::lock_guard<std::mutex> lock(held.mutex);
    if (held.holds == 0) {
        std::fwrite(data, 1, size, file);
        std::fflush(file);
        return;
    }
    if (held.bytes + size > kMaxHeldConsoleBytes) {
        if (held.leftOut++ == 0) held.leftOutFile = file;
        return;
    }
    held.bytes += size;
    held.lines.emplace_back(file, std::string(data, size));
}

// A console stream (standard output or standard error) whose lines wait while a ConsoleHold is
// alive. Formatting happens on the writing thread, under the sink's own lock.
class ConsoleSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    explicit ConsoleSink(std::FILE* file) : file_(file) {}

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        spdlog::memory_buf_t line;
        formatter_->format(msg, line);
        write_console(file_, line.data(), line.size());
    }
    void flush_() override {}  // every line is flushed as it is written

private:
    std::FILE* file_;
};

// A line of the project's format that no statement wrote: the library's notices about its own
// console and log file.
std::string notice_line(Severity sev, const char* func, const std::string& text) {
    const spdlog::details::log_msg msg(spdlog::source_loc{"", __LINE__, func}, "quarncore", to_spdlog(sev), text);
    const Severity saved = tCurrentSeverity;
    tCurrentSeverity = sev;
    spdlog::memory_buf_t line;
    make_formatter()->format(msg, line);
    tCurrentSeverity = saved;
    return std::string(line.data(), line.size());
}

// The line that stands for the console lines a hold left out.
std::string left_out_line(size_t count) {
    return notice_line(Severity::Warn, "ConsoleHold",
                       std::to_string(count) + " console lines left out while the host's callback ran; the log file has them");
}

// A log file (appending), every line flushed as it is written. A write or flush that fails (a
// full disk, a file-size limit, a file system gone away) ends the file: one line on the console
// (standard output, the console of every batch) says so and why, and the later lines reach the
// console only. Written on, such a file would take every line's cost to fail again, and a line
// half written before a later one that fits would garble it. spdlog's own file sink throws
// instead, which its logger turned into a line of its own on standard error, outside the console
// hold, again every second.
class FileSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    explicit FileSink(const std::string& path) : path_(path), file_(std::fopen(path.c_str(), "ab")) {
        if (!file_) spdlog::throw_spdlog_ex("Failed opening file " + path + " for writing", errno);
    }
    ~FileSink() override {
        if (file_) std::fclose(file_);
    }

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        if (failed_) return;
        spdlog::memory_buf_t line;
        formatter_->format(msg, line);
        if (std::fwrite(line.data(), 1, line.size(), file_) != line.size() || std::fflush(file_) != 0) fail(errno);
    }
    void flush_() override {
        if (!failed_ && std::fflush(file_) != 0) fail(errno);
    }

private:
    void fail(int error) {
        failed_ = true;
        const std::string notice =
            notice_line(Severity::Error, "FileSink", "the log file " + path_ + " can no longer be written: " +
                                                         std::strerror(error) + "; its later lines reach the console only");
        write_console(stdout, notice.data(), notice.size());
    }

    std::string path_;
    std::FILE* file_;
    bool failed_ = false;
};

}  // namespace

const char* severity_name(Severity sev) {
    static const char* const kNames[] = {"Trace", "Debug", "Info", "Notice", "Warn", "Error", "Fatal"};
    int i = static_cast<int>(sev);
    return (i >= 0 && i < 7) ? kNames[i] : "Info";
}

std::shared_ptr<spdlog::sinks::sink> make_console_sink() {
    return formatted(std::make_shared<ConsoleSink>(stdout));
}

std::shared_ptr<spdlog::sinks::sink> make_file_sink(const std::string& path) {
    return formatted(std::make_shared<FileSink>(path));
}

// Until the first processing call installs its sinks, lines go to standard error, so that a host
// writing its own output on standard output does not get log lines mixed into it.
static std::shared_ptr<spdlog::sinks::sink> make_error_console_sink() {
    return formatted(std::make_shared<ConsoleSink>(stderr));
}

spdlog::logger& process_logger() {
    static std::shared_ptr<spdlog::logger> logger = [] {
        auto l = std::make_shared<spdlog::logger>("quarncore", make_error_console_sink());
        l->set_level(spdlog::level::trace);  // the log level of the calls filters nothing
        l->flush_on(spdlog::level::trace);
        return l;
    }();
    return *logger;
}

void install_log_sinks(std::vector<std::shared_ptr<spdlog::sinks::sink>> sinks) {
    std::lock_guard<std::mutex> lock(sinks_mutex());
    auto& logger = process_logger();
    logger.flush();
    logger.sinks() = std::move(sinks);
}

LogLine::~LogLine() {
    try {
        if (tCapture) {
            tCapture->hold({spdlog::log_clock::now(), spdlog::details::os::thread_id(), sev_, func_, line_, out_.str()});
            return;
        }
        tCurrentSeverity = sev_;
        std::lock_guard<std::mutex> lock(sinks_mutex());
        process_logger().log(spdlog::source_loc{"", line_, func_}, to_spdlog(sev_), "{}", out_.str());
    } catch (...) {
        // a log line never takes the library down
    }
}

void LogCapture::hold(HeldLine line) {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.push_back(std::move(line));
}

void LogCapture::write_out() {
    std::vector<HeldLine> lines;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        lines.swap(lines_);
    }
    if (lines.empty()) return;
    try {
        std::lock_guard<std::mutex> lock(sinks_mutex());
        spdlog::logger& logger = process_logger();
        for (const HeldLine& held : lines) {
            spdlog::details::log_msg msg(held.time, spdlog::source_loc{"", held.line, held.func}, logger.name(),
                                         to_spdlog(held.sev), held.text);
            msg.thread_id = held.thread;
            tCurrentSeverity = held.sev;
            for (auto& sink : logger.sinks())
                if (sink->should_log(msg.level)) sink->log(msg);
        }
        logger.flush();
    } catch (...) {
        // a log line never takes the library down
    }
}

void LogCapture::discard() {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.clear();
}

LogCaptureScope::LogCaptureScope(LogCapture* capture) : previous_(tCapture) { tCapture = capture; }

LogCaptureScope::~LogCaptureScope() { tCapture = previous_; }

LogCapture* current_log_capture() { return tCapture; }

ConsoleHold::ConsoleHold() {
    HeldConsole& held = held_console();
    std::lock_guard<std::mutex> lock(held.mutex);
    ++held.holds;
}

ConsoleHold::~ConsoleHold() {
    HeldConsole& held = held_console();
    std::lock_guard<std::mutex> lock(held.mutex);
    if (--held.holds > 0) return;
    try {
        // Under the lock: a line logged meanwhile waits for these, so the order stays.
        for (const auto& line : held.lines) std::fwrite(line.second.data(), 1, line.second.size(), line.first);
        if (held.leftOut > 0) {
            const std::string notice = left_out_line(held.leftOut);
            std::fwrite(notice.data(), 1, notice.size(), held.leftOutFile);
        }
        std::fflush(stdout);
        std::fflush(stderr);
    } catch (...) {
        // a log line never takes the library down
    }
    held.lines.clear();
    held.bytes = 0;
    held.leftOut = 0;
    held.leftOutFile = nullptr;
}

}  // namespace quarn
