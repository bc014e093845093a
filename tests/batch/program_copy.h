// A copy of the running test program for a child that drops to an unprivileged user. The library
// finds "model", "lib_config.ini" and "log_dll" beside the running program, and the build folder
// may lie under a folder that only its owner can enter (a home folder, a `mktemp -d` folder): the
// unprivileged child then failed with "Permission denied" on build/bin/log_dll. Its copy lies in a
// fresh folder that every user may enter, with a "log_dll" the child's user may write.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include <boost/filesystem.hpp>

#include "temp_folder.h"
#include "tests/child_process.h"

namespace batchtest {

class ProgramCopy {
public:
    // Copies this program with the "model" folder and "lib_config.ini" (when there) beside it.
    ProgramCopy(uid_t user, gid_t group) {
        namespace fs = boost::filesystem;
        const fs::path original = quarntest::this_program();
        const fs::path from = original.parent_path();
        const fs::path to = dir_.str();
        boost::system::error_code ec;
        fs::copy_file(original, to / original.filename(), ec);
        if (!ec) fs::copy(from / "model", to / "model", fs::copy_options::recursive, ec);
        if (!ec && fs::exists(from / "lib_config.ini")) fs::copy_file(from / "lib_config.ini", to / "lib_config.ini", ec);
        if (!ec) fs::create_directory(to / "log_dll", ec);
        if (ec) {
            error_ = ec.message();
            return;
        }
        if (::chmod(to.c_str(), 0755) != 0 || ::chown((to / "log_dll").c_str(), user, group) != 0) {
            error_ = std::strerror(errno);
            return;
        }
        program_ = (to / original.filename()).string();
    }

    // The copied program; empty when the copy failed.
    const std::string& program() const { return program_; }
    const std::string& error() const { return error_; }

private:
    TempFolder dir_;
    std::string program_;
    std::string error_;
};

}  // namespace batchtest
