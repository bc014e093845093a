// Batch names, dated folders and log files in tests: reading a batch's log back, finding its
// dated folders also when it ran across midnight, and removing its log files when the test
// program ends.
#pragma once

#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <string>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include "common/date_util.h"
#include "common/module_dir.h"

namespace batchtest {

inline std::string read_all(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline size_t count_of(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

// The batch names this test program made; their log files go when it ends.
class MadeBatchNames {
public:
    static MadeBatchNames& instance() {
        static MadeBatchNames names;
        return names;
    }
    void add(const std::string& name) {
        std::lock_guard<std::mutex> lock(mutex_);
        names_.insert(name);
    }
    // Removes "<name>.log" and "<name>_<k>.log" of every made name from every date folder of the
    // log folder beside the program (a test may run across midnight).
    void remove_log_files() {
        namespace fs = boost::filesystem;
        std::lock_guard<std::mutex> lock(mutex_);
        boost::system::error_code ec;
        const fs::path logRoot = fs::path(tvk::get_module_dir()) / "log_dll";
        for (fs::directory_iterator day(logRoot, ec), end; !ec && day != end; day.increment(ec)) {
            for (fs::directory_iterator f(day->path(), ec); !ec && f != end; f.increment(ec)) {
                const std::string file = f->path().filename().string();
                if (f->path().extension() != ".log") continue;
                for (const std::string& name : names_)
                    if (is_log_of(file, name)) fs::remove(f->path(), ec);
            }
            ec.clear();
        }
    }

private:
    static bool is_log_of(const std::string& file, const std::string& name) {
        const size_t suffix = file.size() - 4;  // before ".log"
        if (file.compare(0, name.size(), name) != 0 || suffix < name.size()) return false;
        if (suffix == name.size()) return true;
        return file[name.size()] == '_' && suffix > name.size() + 1 &&
               file.find_first_not_of("0123456789", name.size() + 1) == suffix;
    }

    std::mutex mutex_;
    std::set<std::string> names_;
};

class LogFileCleanup : public testing::Environment {
public:
    void TearDown() override { MadeBatchNames::instance().remove_log_files(); }
};

inline const bool kLogFileCleanupRegistered = (testing::AddGlobalTestEnvironment(new LogFileCleanup), true);

// A batch name whose log files are removed when the test program ends.
inline const std::string& remember_batch(const std::string& name) {
    MadeBatchNames::instance().add(name);
    return name;
}

// A batch name no earlier run has used, so that its log file is the plain "<name>.log"; its log
// files are removed when the test program ends.
inline std::string unique_batch(const char* stem) {
    return remember_batch(std::string(stem) + "-" + boost::filesystem::unique_path("%%%%%%%%").string());
}

// <root>/<date>/<name> for the date taken before the batch ran, or for today's date when only
// that one exists (the batch started after midnight).
inline std::string dated(const std::string& root, const std::string& dateBefore, const std::string& name) {
    const std::string before = root + "/" + dateBefore + "/" + name;
    const std::string today = root + "/" + quarn::local_date_string() + "/" + name;
    return boost::filesystem::exists(before) || !boost::filesystem::exists(today) ? before : today;
}

// The first log file of a batch started on or after the date taken before it.
inline std::string log_of(const std::string& batch, const std::string& dateBefore) {
    return dated(tvk::get_module_dir() + "log_dll", dateBefore, batch + ".log");
}

}  // namespace batchtest
