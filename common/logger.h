// The process-wide logger. Every statement writes one line
//   [HH:MM:SS.mmm TID] [Severity] [function:line] message
// through QLOG, which passes the function name and line of the statement:
//   QLOG(Info) << "read " << n << " pages";
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace spdlog {
class logger;
namespace sinks {
class sink;
}
}  // namespace spdlog

namespace quarn {

// Severity numbers 0 to 6, printed by name.
enum class Severity : int { Trace = 0, Debug = 1, Info = 2, Notice = 3, Warn = 4, Error = 5, Fatal = 6 };

const char* severity_name(Severity sev);

// The logger every statement writes through; created on first use with a standard-error sink,
// which the first processing call replaces by its console (standard output) and file sinks.
spdlog::logger& process_logger();

// Replaces the logger's sinks (console plus the batch's file sinks). Lines already written stay
// in the previous sinks; every line is flushed as it is written.
void install_log_sinks(std::vector<std::shared_ptr<spdlog::sinks::sink>> sinks);

// A console sink (standard output) with the project's line format. Its lines wait while a
// ConsoleHold is alive.
std::shared_ptr<spdlog::sinks::sink> make_console_sink();
// A file sink (appending) with the project's line format; throws spdlog's exception when the
// file cannot be opened. Once a write or flush fails (a full disk), the file gets no more lines,
// and one Error line on standard output, held like any console line, says so and why.
std::shared_ptr<spdlog::sinks::sink> make_file_sink(const std::string& path);

// One log statement; writes its line when it goes out of scope.
class LogLine {
public:
    LogLine(Severity sev, const char* func, int line) : sev_(sev), func_(func), line_(line) {}
    ~LogLine();
    LogLine(const LogLine&) = delete;
    LogLine& operator=(const LogLine&) = delete;
    std::ostream& stream() { return out_; }

private:
    Severity sev_;
    const char* func_;
    int line_;
    std::ostringstream out_;
};

// Lines held back instead of written: the lines of work whose outcome may still be thrown away
// (a paper read ahead on a guess). Each line keeps the time and the thread of its statement, so
// that writing it out later gives the line the statement would have written. Lines from several
// threads may be held at once; they keep the order in which they were held.
class LogCapture {
public:
    struct HeldLine {
        std::chrono::system_clock::time_point time;
        size_t thread = 0;
        Severity sev = Severity::Info;
        const char* func = "";
        int line = 0;
        std::string text;
    };

    LogCapture() = default;
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    void hold(HeldLine line);
    // Writes the held lines to the logger's sinks in order and forgets them.
    void write_out();
    // Forgets the held lines.
    void discard();

private:
    std::mutex mutex_;
    std::vector<HeldLine> lines_;
};

// While alive, the statements of the calling thread go into the capture (none: written as usual).
// Pool tasks inherit the capture of the thread that queued them (common/thread_pool.h).
class LogCaptureScope {
public:
    explicit LogCaptureScope(LogCapture* capture);
    ~LogCaptureScope();
    LogCaptureScope(const LogCaptureScope&) = delete;
    LogCaptureScope& operator=(const LogCaptureScope&) = delete;

private:
    LogCapture* previous_;
};

// The capture the calling thread's statements go into, or none.
LogCapture* current_log_capture();

// While a hold is alive on any thread, the console sinks keep their lines back instead of writing
// them to standard output or standard error; when the last hold ends, the held lines are written
// in the order they came, before any later console line. The host's callback runs under one: the
// library's worker threads go on reading (and logging) while the host writes its own output, and
// none of their lines lands inside it. File sinks write every line at once, so the log file keeps
// the order in which the lines were made, which the console then shows too.
// The held lines are bounded: beyond kMaxHeldConsoleBytes they are left out of the console (the
// log file still has them) and one Warn line after the held ones tells how many.
class ConsoleHold {
public:
    ConsoleHold();
    ~ConsoleHold();
    ConsoleHold(const ConsoleHold&) = delete;
    ConsoleHold& operator=(const ConsoleHold&) = delete;
};

// Room for the console lines of several hundred papers, many times what the workers read ahead of
// a callback; only a host that runs long batches of its own inside a callback comes near it.
constexpr size_t kMaxHeldConsoleBytes = size_t{4} << 20;

}  // namespace quarn

#define QLOG(sev) ::quarn::LogLine(::quarn::Severity::sev, __FUNCTION__, __LINE__).stream()
// A statement that names its function itself: for lines whose documented function name is that of
// the step they belong to rather than of the helper that writes them.
#define QLOG_AS(sev, func) ::quarn::LogLine(::quarn::Severity::sev, func, __LINE__).stream()
