#include "common/module_dir.h"

#include <unistd.h>

#include <vector>

namespace tvk {
namespace {

constexpr size_t kFirstPathCapacity = 4096;
// Paths longer than this are not executables anyone starts; it only ends the doubling.
constexpr size_t kMaxPathCapacity = 1 << 20;

std::string read_executable_path() {
    for (size_t capacity = kFirstPathCapacity; capacity <= kMaxPathCapacity; capacity *= 2) {
        std::vector<char> buffer(capacity);
        const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) return std::string();
        // readlink truncates silently; a full buffer may hold a cut path, so try a larger one.
        if (static_cast<size_t>(n) < buffer.size()) return std::string(buffer.data(), static_cast<size_t>(n));
    }
    return std::string();
}

std::string compute_module_dir() {
    const std::string exe = read_executable_path();
    const size_t slash = exe.find_last_of('/');
    if (slash == std::string::npos) return std::string();
    return exe.substr(0, slash + 1);
}

}  // namespace

std::string get_module_dir() {
    static const std::string dir = compute_module_dir();
    return dir;
}

}  // namespace tvk
