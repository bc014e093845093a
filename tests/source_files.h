// The project's own files, for the tests that keep the documents, examples and code in step.
// QUARN_SOURCE_DIR, the source tree, comes from the test's build target.
#pragma once

#include <fstream>
#include <iterator>
#include <string>

namespace quarn_test {

inline std::string source_path(const std::string& relative) { return std::string(QUARN_SOURCE_DIR) + "/" + relative; }

// The file's bytes; empty when it cannot be read.
inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline std::string read_source(const std::string& relative) { return read_file(source_path(relative)); }

}  // namespace quarn_test
