// A fresh folder under the system's temporary folder, removed with the object.
#pragma once

#include <string>

#include <boost/filesystem.hpp>

class TempFolder {
public:
    // unique_path turns each % into a random hexadecimal digit, so that test programs running side
    // by side get folders of their own.
    TempFolder() : path_(boost::filesystem::temp_directory_path() / boost::filesystem::unique_path("quarn-%%%%-%%%%-%%%%")) {
        boost::filesystem::create_directories(path_);
    }
    ~TempFolder() {
        // With an error_code remove_all reports a failure there instead of throwing, which a
        // destructor must not do.
        boost::system::error_code ec;
        boost::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string str() const { return path_.string(); }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

private:
    boost::filesystem::path path_;
};
