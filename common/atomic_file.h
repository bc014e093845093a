// Output files that are either whole under their final names or not there at all.
//
// Every file the library writes (page images, answer areas, stacks, drawings, error copies, check
// images) goes through these helpers: the bytes are written to a temporary name in the target's own
// folder (".<name>.<pid>-<n>.part") and only a complete file is renamed onto the final name. A
// process killed halfway therefore leaves at most such a temporary file, never a 0-byte or cut
// image that looks like a result. A failed write (full disk, file-size limit, read-only folder)
// leaves nothing behind and is reported to the caller, which decides what it means for the paper.
//
// The rename protects against a killed process, not against a power cut: the files are not synced.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace quarn {

enum class FileWrite {
    kWritten,  // the final name holds the whole file
    kTaken,    // kKeep was asked and the final name was taken already; nothing was written
    kFailed,   // encoding, writing or renaming failed; the final name was not touched
};

enum class Existing {
    kReplace,  // a file under the final name is replaced in one step
    kKeep,     // a file under the final name is kept and the write reports kTaken
};

// Writes size bytes at data under path as described above. error, when given, receives the
// reason of a kFailed.
FileWrite write_file_atomically(const std::string& path, const void* data, size_t size, Existing existing,
                                std::string* error = nullptr);

// Encodes img with the image library's encoder for path's extension and the given encoder
// parameters, then writes it with write_file_atomically. An empty image or an extension without
// an encoder is a kFailed.
FileWrite write_image_atomically(const std::string& path, const cv::Mat& img, const std::vector<int>& params,
                                 Existing existing, std::string* error = nullptr);

// Copies the regular file source (a link to one is followed) under target, never replacing a file
// there. Something that is not a regular file (a device, a pipe, a folder) is a kFailed and is not
// opened (common/regular_file.h), so that a scan linked to an endless device cannot fill the disk
// and a named pipe cannot hold the copy.
FileWrite copy_file_atomically(const std::string& source, const std::string& target, std::string* error = nullptr);

// Moves the file source onto target in one step, never replacing a file (or folder) there: kTaken
// when target exists, and source is left as it was; kFailed when source is missing or the move is
// refused. Both names should be in one folder (or file system), as a move across file systems is
// refused.
FileWrite rename_file_atomically(const std::string& source, const std::string& target, std::string* error = nullptr);

// The k-th name to try for a file that must not replace another one: path itself for k 0, else
// path with "_" and k before the extension of its file name ("30.jpg", "30_1.jpg", "30_2.jpg").
// A caller tries k = 0, 1, 2, ... while a write with Existing::kKeep or a rename reports kTaken.
std::string numbered_path(const std::string& path, int k);

}  // namespace quarn
