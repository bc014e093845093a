#include "host/log_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>

#include <boost/filesystem.hpp>

namespace fs = boost::filesystem;

namespace quarnhost {
namespace {

// The folder this program runs from, where the library keeps "log_dll".
std::string program_folder() {
    char exe[4096] = {0};
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return {};
    return fs::path(std::string(exe, static_cast<size_t>(n))).parent_path().string();
}

// The library's log folder of today: log_dll/YYYYMMDD beside the program.
std::string todays_log_folder() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char date[16];
    std::strftime(date, sizeof date, "%Y%m%d", &local);
    return program_folder() + "/log_dll/" + date;
}

// The line a re-processing entry logs as it begins each scan; counted rather than the line after
// it, which holds the scan's name and with it any line break the name holds.
constexpr const char* kScanSeparator = "****************** this is splite line *******************";

std::string no_log_reason(const std::string& batchName) {
    const std::string folder = todays_log_folder();
    boost::system::error_code ec;
    if (!fs::is_directory(folder, ec)) return "the log folder " + folder + " is not there";
    const std::string name = batchName + ".log";
    errno = 0;
    const long nameMax = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    if (nameMax > 0 && name.size() > static_cast<size_t>(nameMax))
        return "the file name " + name.substr(0, 16) + "...log is " + std::to_string(name.size()) +
               " bytes, longer than the " + std::to_string(nameMax) + " that " + folder + " takes";
    if (::access(folder.c_str(), W_OK) != 0)
        return "the log folder " + folder + " cannot be written (" + std::strerror(errno) + ")";
    return "the library could not create " + name + " in " + folder;
}

}  // namespace

std::string open_log_file() {
    const std::string folder = program_folder();
    if (folder.empty()) return {};
    const std::string logRoot = folder + "/log_dll/";
    boost::system::error_code ec;
    for (fs::directory_iterator it("/proc/self/fd", ec), end; !ec && it != end; it.increment(ec)) {
        char target[4096] = {0};
        const ssize_t len = ::readlink(it->path().c_str(), target, sizeof target - 1);
        if (len <= 0) continue;
        const fs::path file(std::string(target, static_cast<size_t>(len)));
        if (file.string().compare(0, logRoot.size(), logRoot) == 0 && file.extension() == ".log") return file.string();
    }
    return {};
}

size_t scans_begun(const std::string& logFile, const std::string& entry) {
    std::ifstream in(logFile);
    const std::string tag = "[" + entry + ":";
    size_t begun = 0;
    for (std::string line; std::getline(in, line);) {
        // "[time thread] [Info] [entry:line] text"
        const size_t at = line.find(tag);
        if (at == std::string::npos) continue;
        const size_t text = line.find("] ", at);
        if (text != std::string::npos && line.compare(text + 2, std::string::npos, kScanSeparator) == 0) ++begun;
    }
    return begun;
}

std::string log_line(const std::string& batchName) {
    const std::string file = open_log_file();
    return file.empty() ? "log: none, " + no_log_reason(batchName) : "log: " + file;
}

}  // namespace quarnhost
