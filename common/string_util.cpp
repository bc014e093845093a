/*
 * Splits, replaces and compares text byte by byte, in independent functions that share no state.
 */
#include "common/string_util.h"

namespace tvk {

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> pieces;
    size_t start = 0;
    // A start equal to the size is still searched and yields an empty, dropped piece; the step
    // past it ends the loop. "12,," starts at 0, 3 and 4, then stops at 5.
    while (start <= text.size()) {
        size_t end = text.find(separator, start);
        if (end == std::string::npos) end = text.size();
        if (end > start) pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

void replace_all(std::string& text, const std::string& search, const std::string& replacement) {
    // An empty search text matches everywhere and would never advance.
    if (search.empty()) return;
    size_t pos = 0;
    while ((pos = text.find(search, pos)) != std::string::npos) {
        text.replace(pos, search.size(), replacement);
        // Replacing "a" with "aa" in "aba" moves pos to 2, then 5, and gives "aabaa".
        pos += replacement.size();
    }
}

bool get_common_name_prefix(const std::vector<std::string>& paths, std::string& prefix) {
    bool found = false;
    std::string common;
    for (const std::string& path : paths) {
        const size_t slash = path.find_last_of("/\\");
        const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        if (name.empty()) continue;
        const size_t underscore = name.find('_');
        if (underscore == std::string::npos) return false;
        const std::string part = name.substr(0, underscore);
        // A name such as "_1" has an empty prefix, so found, not an empty common, marks the first
        // one.
        if (found && part != common) return false;
        common = part;
        found = true;
    }
    if (!found) return false;
    // Written only on success; a false return leaves the caller's text unchanged.
    prefix = common;
    return true;
}

}  // namespace tvk
