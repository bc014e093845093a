// Reading a scan into the paper driver, as every processing entry does it.
#pragma once

#include <string>

#include <opencv2/core.hpp>

class CPaperParse;

namespace quarn {

// The scan file read in colour or as gray; an unreadable file gives an empty image.
cv::Mat read_scan(const std::string& path, bool colour);

// Reads scan `index` of the call from `path` (in colour when `colour`, else gray), stores it and
// its path in the driver's lists, and returns its gray version for identification: the colour
// scan converted, the gray one itself. An unreadable scan is stored and returned empty.
cv::Mat load_scan(CPaperParse& driver, size_t index, const std::string& path, bool colour);

}  // namespace quarn
