// The diagnostic exports: the platform the library was built for, the code readers and the
// window on one image, and making a folder.
#include <iostream>

#include <boost/filesystem.hpp>

#include "common/logger.h"
#include "marks/code_reader.h"
#include "batch/quarncore.h"

namespace {

// The names of the macros that identify this build's platform and compiler, as text.
constexpr const char* kSystemMacro = "__linux__";
#if defined(__clang__)
constexpr const char* kCompilerMacro = "__clang__";
#else
constexpr const char* kCompilerMacro = "__GNUC__";
#endif

}  // namespace

void api_cout_system_compiler() {
    std::cout << "system:" << kSystemMacro << std::endl;
    std::cout << "compiler:" << kCompilerMacro << std::endl;
}

int api_mat_test(std::string path) {
    std::cout << " file: " << path << std::endl;
    return code_read_test(path);
}

int api_boost_test(std::string path) {
    namespace fs = boost::filesystem;
    boost::system::error_code ec;
    if (!fs::exists(path, ec)) fs::create_directories(path, ec);
    if (!fs::exists(path, ec)) {
        QLOG(Fatal) << path << " boost::filesystem::create_directories faild! " << ec.message();
        return quarn::kBoostTestFolderMissing;
    }
    QLOG(Info) << path << " crate succ";
    return 0;
}
