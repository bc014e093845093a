// Path and folder helpers. Paths are byte strings handed to the file-system library unchanged;
// a folder part is found at either separator, "/" or "\".
#pragma once

#include <string>
#include <vector>

// True when the text is not empty and ends with "/" or "\".
bool ends_with_separator(const std::string& text);

// The folder, then "/" unless the folder already ends with a separator, then the name. An empty
// folder gives the name alone (a relative path), never a path under the root.
std::string join_path(const std::string& folder, const std::string& name);

// The parent folder of the path ("a/b" gives "a", "a/b/" gives "a/b", "/a" gives "/"), or the
// path itself when it has no parent.
std::string get_parent_dir(const std::string& path);

// True when the folder exists; otherwise creates it with all missing parents and returns whether
// it was created (false for an empty text). File-system exceptions (a parent that is a file)
// reach the caller.
bool create_dir_if_missing(const std::string& folder);

// Removes the file when it exists and returns the removal's result; true when there was nothing
// to remove.
bool remove_file_if_exists(const std::string& path);

// Renames the file when the old path exists; returns whether the new path exists afterwards.
bool rename_file_if_exists(const std::string& oldPath, const std::string& newPath);

// The number printed with "%05d": 7 gives "00007", 123456 gives "123456".
std::string format_05d(int value);

// All inner vectors concatenated in order.
std::vector<int> flatten_vector(const std::vector<std::vector<int>>& nested);
