// Whether a scan file can be an image at all, told from the file itself: what the host knows of a
// scan that the library could not decode, since the library's record gives such a page only the
// status of a page that matched no template page (card types 6 and 10).
#pragma once

#include <string>

namespace quarnhost {

// Why the image library cannot decode the file at `path`, when its first bytes already tell:
// "cannot be opened (...)", "not a regular file", "an empty file", or "not an image: ...". Empty
// when the file begins as an image file of a format the image library reads; such a file may still
// be damaged further on, which only decoding it shows. Never blocks: a named pipe is not opened
// for reading data.
std::string undecodable_scan_reason(const std::string& path);

}  // namespace quarnhost
