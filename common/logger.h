// The process-wide logger. Every statement writes one line
//   [HH:MM:SS.mmm TID] [Severity] [function:line] message
// through QLOG, which passes the function name and line of the statement:
//   QLOG(Info) << "read " << n << " pages";
#pragma once

#include <memory>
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

// A console sink with the project's line format.
std::shared_ptr<spdlog::sinks::sink> make_console_sink();
// A file sink (appending) with the project's line format; throws spdlog's exception when the
// file cannot be opened.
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

}  // namespace quarn

#define QLOG(sev) ::quarn::LogLine(::quarn::Severity::sev, __FUNCTION__, __LINE__).stream()
