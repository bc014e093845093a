// Per-batch log set-up: the log folder beside the host program, a file name no earlier call of the
// day has taken, and the console and file sinks of the process-wide logger.
#pragma once

#include <string>

#include "common/card_types.h"

class AixLogHelper {
public:
    // Makes "log_dll/YYYYMMDD" beside the host program, creates "<batch>.log", "<batch>_1.log", ...
    // (the first name not taken, created exclusively so that concurrent batches of one name get a
    // file each), installs a console sink and a file sink on that file (replacing the logger's
    // sinks) and writes the batch banner. level and flag have no effect.
    // Throws a char* text when a log folder cannot be made; the file-system library's own
    // exception passes through when making a folder fails with one.
    AixLogHelper(const char* batch, LOG_LEAVE level, bool flag);
    AixLogHelper(const AixLogHelper&) = delete;
    AixLogHelper& operator=(const AixLogHelper&) = delete;

    std::string logDir;      // moduleDir + "log_dll/YYYYMMDD"
    std::string batchName;   // as given to the processing call
    std::string moduleDir;   // folder of the host program, ending with "/"
    std::string dateString;  // local date, YYYYMMDD
    std::string logFile;     // the file the file sink writes
};
