#include "common/logger.h"

#include <mutex>

#include <spdlog/details/log_msg.h>
#include <spdlog/details/os.h>
#include <spdlog/logger.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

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

}  // namespace

const char* severity_name(Severity sev) {
    static const char* const kNames[] = {"Trace", "Debug", "Info", "Notice", "Warn", "Error", "Fatal"};
    int i = static_cast<int>(sev);
    return (i >= 0 && i < 7) ? kNames[i] : "Info";
}

std::shared_ptr<spdlog::sinks::sink> make_console_sink() {
    return formatted(std::make_shared<spdlog::sinks::stdout_sink_mt>());
}

std::shared_ptr<spdlog::sinks::sink> make_file_sink(const std::string& path) {
    return formatted(std::make_shared<spdlog::sinks::basic_file_sink_mt>(path, false));
}

// Until the first processing call installs its sinks, lines go to standard error, so that a host
// writing its own output on standard output does not get log lines mixed into it.
static std::shared_ptr<spdlog::sinks::sink> make_error_console_sink() {
    return formatted(std::make_shared<spdlog::sinks::stderr_sink_mt>());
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

}  // namespace quarn
