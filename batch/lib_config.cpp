/*
 * Loads the settings from an INI file while holding the lock, with each field's present value as
 * the default, so a key the file lacks leaves its field unchanged.
 */
#include "batch/lib_config.h"

#include <exception>

#include <INIReader.h>
#include <boost/filesystem.hpp>

#include "common/logger.h"

int LibConfig::init(const std::string& path) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    try {
        // A folder opens like a file here and then reads as empty; that is not a read file.
        boost::system::error_code ec;
        if (!boost::filesystem::is_regular_file(path, ec)) return -1;
        INIReader reader(path);
        // Negative means the file could not be read at all; a syntax error gives its positive line
        // number, and the entries that did parse are still used.
        if (reader.ParseError() < 0) return -1;
        protocol = reader.GetBoolean("protocol", "setting", protocol);
        saveTempImg = reader.GetBoolean("config", "saveTempImg", saveTempImg);
        useThreadsCreateMb = static_cast<int>(reader.GetInteger("config", "useThreadsCreateMb", useThreadsCreateMb));
        ver = reader.GetReal("TK", "ver", ver);
        hor = reader.GetReal("TK", "hor", hor);
        draw = reader.GetBoolean("DrawOut", "draw", draw);
        workers = static_cast<int>(reader.GetInteger("config", "workers", workers));
    } catch (const std::exception&) {
        QLOG(Fatal) << "config init() read ini failed!";
    }
    return 0;
}
