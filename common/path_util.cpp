/*
 * Joins and splits path text without touching the disk, and creates, removes and renames through
 * boost::filesystem calls that throw on errors, so a false return and an exception are separate
 * outcomes.
 */
#include "common/path_util.h"

#include <cstdio>

#include <boost/filesystem.hpp>

namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

}  // namespace

bool ends_with_separator(const std::string& text) { return !text.empty() && is_separator(text.back()); }

std::string join_path(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    if (ends_with_separator(folder)) return folder + name;
    return folder + "/" + name;
}

std::string get_parent_dir(const std::string& path) {
    const size_t last = path.find_last_of("/\\");
    if (last == std::string::npos) return path;
    // Steps back over a run of separators, so "a//b" gives "a" and not "a/".
    size_t end = last;
    while (end > 0 && is_separator(path[end - 1])) --end;
    // Only separators came before the name; one is kept, since an empty text would turn an
    // absolute path into a relative one.
    if (end == 0) return path.substr(0, 1);  // the root
    return path.substr(0, end);
}

bool create_dir_if_missing(const std::string& folder) {
    if (folder.empty()) return false;
    const boost::filesystem::path dir(folder);
    if (boost::filesystem::exists(dir)) return true;
    return boost::filesystem::create_directories(dir);
}

bool remove_file_if_exists(const std::string& path) {
    const boost::filesystem::path file(path);
    if (!boost::filesystem::exists(file)) return true;
    return boost::filesystem::remove(file);
}

bool rename_file_if_exists(const std::string& oldPath, const std::string& newPath) {
    // With the old path missing nothing is renamed, yet an entry already at the new path still
    // gives true.
    if (boost::filesystem::exists(oldPath)) boost::filesystem::rename(oldPath, newPath);
    return boost::filesystem::exists(newPath);
}

std::string format_05d(int value) {
    // The longest int, "-2147483648", needs 12 bytes with its terminator.
    char text[16];
    std::snprintf(text, sizeof text, "%05d", value);
    return text;
}

std::vector<int> flatten_vector(const std::vector<std::vector<int>>& nested) {
    std::vector<int> flat;
    for (const auto& inner : nested) flat.insert(flat.end(), inner.begin(), inner.end());
    return flat;
}
