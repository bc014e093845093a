// The folder of the running executable, which holds "lib_config.ini", "model" and "log_dll".
#pragma once

#include <string>

namespace tvk {

// The folder of the executable of the running process (not of the library), ending with "/".
// Worked out on the first call and kept for the life of the process. Empty when the system cannot
// tell the executable's path, so that names joined to it resolve against the working directory.
std::string get_module_dir();

}  // namespace tvk
