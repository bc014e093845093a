#include "batch/aix_log_helper.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include <boost/filesystem.hpp>

#include "common/module_dir.h"
#include "common/path_util.h"
#include "common/date_util.h"
#include "common/logger.h"

namespace fs = boost::filesystem;

namespace {

// The thrown text must outlive the constructor, so it lives in a buffer of its own per thread.
constexpr size_t kMessageCapacity = 1024;

[[noreturn]] void throw_folder_failed(const std::string& folder) {
    thread_local char message[kMessageCapacity];
    std::snprintf(message, sizeof message, "%s boost::filesystem::create_directory failed!", folder.c_str());
    throw static_cast<char*>(message);
}

bool make_folder(const std::string& folder) {
    if (!fs::exists(folder)) fs::create_directories(folder);
    return fs::exists(folder);
}

// Creates the first free name of "<batch>.log", "<batch>_1.log", ... and returns it. The name is
// taken by an exclusive create, so two batches of one name starting at once in two processes get
// two files; a test for existence followed by an open would let both write into one. A file that
// cannot be created for another reason keeps its name: the sink then fails to open it and the
// batch goes on with the console alone.
std::string create_log_file(const std::string& folder, const std::string& batch) {
    std::string f = join_path(folder, batch) + ".log";
    for (int k = 1;; ++k) {
        const int fd = ::open(f.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ::close(fd);
            return f;
        }
        if (errno != EEXIST) return f;
        f = join_path(folder, batch) + "_" + std::to_string(k) + ".log";
    }
}

}  // namespace

AixLogHelper::AixLogHelper(const char* batch, LOG_LEAVE /*level*/, bool /*flag*/)
    : batchName(batch ? batch : ""), moduleDir(tvk::get_module_dir()) {
    std::string p = join_path(moduleDir, "log_dll");
    // A folder-making call that returns without the folder (rather than throwing) gets one retry.
    if (!make_folder(p) && !make_folder(p)) throw_folder_failed(p);

    dateString = quarn::local_date_string();
    p = join_path(p, dateString);
    if (!make_folder(p)) throw_folder_failed(p);
    logDir = p;

    logFile = create_log_file(logDir, batchName);
    std::vector<std::shared_ptr<spdlog::sinks::sink>> sinks{quarn::make_console_sink()};
    try {
        sinks.push_back(quarn::make_file_sink(logFile));
    } catch (const std::exception&) {
        // A log file that cannot be opened loses its lines; the console still shows them.
    }
    quarn::install_log_sinks(std::move(sinks));
    QLOG(Info) << "-----------------batch :" << batchName << " start--------------------";
}
