// The log file of the library's last call, as the host program names it.
#pragma once

#include <cstddef>
#include <string>

namespace quarnhost {

// The log file the call wrote. The library keeps its batch's log file open after the call (its
// file sink stays installed until the next batch), so the file is the one this process holds open
// under log_dll beside this program. Looking for the newest file of the batch's name instead
// names another process's file when two batches of one name run at once. Empty when there is none.
std::string open_log_file();

// How many scans `entry` began to read by its lines in the log file: the re-processing entries log
// a fixed separator line under their name as they begin each scan, before its path. 0 when the
// file cannot be read.
size_t scans_begun(const std::string& logFile, const std::string& entry);

// "log: FILE", or, when the call left no log file open, "log: none, " and why: a file name longer
// than the file system takes, a log folder that cannot be written, or a folder that is not there.
std::string log_line(const std::string& batchName);

}  // namespace quarnhost
