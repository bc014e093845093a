// The log file of the library's last call, as the host program names it.
#pragma once

#include <string>

namespace quarnhost {

// The log file the call wrote. The library keeps its batch's log file open after the call (its
// file sink stays installed until the next batch), so the file is the one this process holds open
// under log_dll beside this program. Looking for the newest file of the batch's name instead
// names another process's file when two batches of one name run at once. Empty when there is none.
std::string open_log_file();

// "log: FILE", or, when the call left no log file open, "log: none, " and why: a file name longer
// than the file system takes, a log folder that cannot be written, or a folder that is not there.
std::string log_line(const std::string& batchName);

}  // namespace quarnhost
