// Settings of "lib_config.ini" beside the host program. Only "draw" and "workers" drive anything;
// the other keys are accepted and kept.
#pragma once

#include <mutex>
#include <string>

class LibConfig {
public:
    // Reads the file into the settings. Returns -1 when the file cannot be opened or is not a
    // readable file (the settings stay as they are), else 0. A syntax error stops nothing: the
    // values parsed are used.
    int init(const std::string& path);

    bool protocol = true;         // [protocol] setting
    bool saveTempImg = false;     // [config] saveTempImg
    int useThreadsCreateMb = -1;  // [config] useThreadsCreateMb
    double ver = 0;               // [TK] ver
    double hor = 0;               // [TK] hor
    bool draw = false;            // [DrawOut] draw: result drawings into "analysis"
    // [config] workers: papers of a batch read at once; 0 (or absent, or negative) one per core,
    // 1 one paper after another on the calling thread.
    int workers = 0;

private:
    std::recursive_mutex mutex_;
};
