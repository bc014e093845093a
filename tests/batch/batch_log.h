// Reading a batch's log file back in tests.
#pragma once

#include <fstream>
#include <iterator>
#include <string>

#include <boost/filesystem.hpp>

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

// A batch name no earlier run has used, so that its log file is the plain "<name>.log".
inline std::string unique_batch(const char* stem) {
    return std::string(stem) + "-" + boost::filesystem::unique_path("%%%%%%%%").string();
}

// The first log file of a batch name today.
inline std::string log_of(const std::string& batch) {
    return tvk::get_module_dir() + "log_dll/" + quarn::local_date_string() + "/" + batch + ".log";
}

}  // namespace batchtest
