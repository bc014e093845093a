// Reading a scan for the processing entries.
#pragma once

#include <string>

#include <opencv2/core.hpp>

namespace quarn {

// The scan at `path` in colour (BGR) or gray, as the image library reads it. Empty when the file
// cannot be read or decoded, and also when it is a JPEG whose data ends before its image does or
// is damaged on the way (jpeg_data_problem): the image library decodes such a file to a page whose
// missing part is grey, which would be read with status 0 and marks that nobody made. The reason
// is logged at Trace. Empty too, with a Warn line naming the file, when it is no regular file (a
// named pipe, a device, a folder: never opened, never waited for) or larger than a scan may be
// (batch/scan_size.h: by its header's image size, or by its length). An empty result is always a
// plain empty image (no channels of its own).
cv::Mat read_scan(const std::string& path, bool colour);

// Whether a decoded scan holds no colour: one channel, or three equal channels in every pixel (a
// file of one channel read in colour, or a gray page saved in colour). Exact, and cheap for a
// colour scan: sparse rows are looked at first, and the first pixel that differs ends the test.
// False for an empty image.
bool holds_no_colour(const cv::Mat& scan);

// A scan as the processing entries take it.
struct LoadedScan {
    cv::Mat image;          // as read: colour (BGR) when asked for, else gray; empty when unreadable
    cv::Mat gray;           // for identification: the colour scan converted, the gray one itself
    bool noColour = false;  // a colour scan that holds no colour: red ink cannot be seen in it
};

// Reads the scan at `path` (in colour when `colour`, else gray). An unreadable scan comes back
// empty, logged under the name of the entry's loop, `logAs`; a colour scan that holds no colour is
// logged there at Warning.
LoadedScan load_scan(const std::string& path, bool colour, const char* logAs);

// For a file that holds a JPEG (by its first bytes, whatever its name): the decoder's message when
// its data ends early or is corrupt (libjpeg's "Premature end of JPEG file" and "Corrupt JPEG
// data: ..." warnings, or an error); empty when the data is complete, the file is no JPEG, is no
// regular file or is larger than a scan may be.
// Other formats are left to the image library, whose decoders refuse cut or damaged data.
std::string jpeg_data_problem(const std::string& path);

}  // namespace quarn
