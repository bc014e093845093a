// A model folder for one test: copies of the model folder beside the test program, with files
// replaced or left out as the test asks. Removed with the object.
#pragma once

#include <atomic>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace quarn_test {

inline std::string test_data(const std::string& name) { return std::string(QUARN_TEST_DATA) + "/" + name; }

class ModelDir {
public:
    ModelDir() {
        static std::atomic<int> counter{0};
        dir_ = std::filesystem::temp_directory_path() /
               ("quarn_model_" + std::to_string(getpid()) + "_" + std::to_string(counter++));
        std::filesystem::create_directories(dir_);
        for (const char* f : {"red.tif", "bc.pcd", "frozen_graph.pb"})
            std::filesystem::copy_file(std::filesystem::path("model") / f, dir_ / f);
    }
    ~ModelDir() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    ModelDir(const ModelDir&) = delete;
    ModelDir& operator=(const ModelDir&) = delete;

    std::string path() const { return dir_.string(); }
    std::filesystem::path file(const std::string& name) const { return dir_ / name; }
    void remove(const std::string& name) const { std::filesystem::remove_all(dir_ / name); }
    void replace(const std::string& name, const std::string& source) const {
        std::filesystem::copy_file(source, dir_ / name, std::filesystem::copy_options::overwrite_existing);
    }
    // Uses one of the test networks of tests/data/score_net as the folder's network.
    void use_network(const std::string& net) const { replace("frozen_graph.pb", test_data("score_net/" + net)); }

private:
    std::filesystem::path dir_;
};

}  // namespace quarn_test
