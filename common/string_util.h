// String helpers: splitting, replacing, and the common prefix of file names.
#pragma once

#include <string>
#include <vector>

namespace tvk {

// Cuts the text at every `separator`; empty pieces are dropped, the others returned in order.
// split("12,,13,", ',') gives 12 and 13; an empty text gives no piece.
std::vector<std::string> split(const std::string& text, char separator);

// Replaces every occurrence of `search` from left to right; the search resumes just after each
// inserted replacement, so a replacement that contains the search text is not replaced again.
// An empty search text changes nothing.
void replace_all(std::string& text, const std::string& search, const std::string& replacement);

// For every path with a file-name part (text after the last "/" or "\"), takes the part of the
// file name before its first "_". Paths without a file-name part are skipped.
// Returns false when a file name has no "_", when no prefix was collected or when two prefixes
// differ; otherwise sets `prefix` to the common prefix and returns true.
bool get_common_name_prefix(const std::vector<std::string>& paths, std::string& prefix);

}  // namespace tvk
