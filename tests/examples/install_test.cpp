// The installed library as a user builds against it: `cmake --install` into a temporary prefix,
// examples/host.cpp compiled there with nothing but pkg-config's flags, and again by a CMake
// project through find_package(quarncore), each beside a copy of the installed model folder, and
// the installed quarnhost in its program folder: each reads the example batch as its truth has it.
// The installed headers are the only ones reachable, so a header missing from the install fails
// the build here. QUARN_HOST_LINK_FLAGS holds the sanitizer flags in a sanitized build, whose
// library needs the sanitizer runtime loaded first in the host.
#include <fstream>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include "../batch/batch_log.h"
#include "../batch/temp_folder.h"
#include "../source_files.h"
#include "example_batch.h"

namespace fs = boost::filesystem;

namespace {

using example_batch::shell_quoted;

std::string joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& l : lines) all += l + "\n";
    return all;
}

class InstalledLibrary : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        root_ = new TempFolder;
        prefix_ = *root_ / "prefix";
        // cmake --install lists what it installed in the build folder's install_manifest.txt: the
        // list of a user's own install stays.
        const std::string manifest = std::string(QUARN_BINARY_DIR) + "/install_manifest.txt";
        const bool hadManifest = fs::exists(manifest);
        const std::string userManifest = quarn_test::read_file(manifest);
        installLog_ = joined(example_batch::run(std::string(QUARN_CMAKE_COMMAND) + " --install " +
                                                    shell_quoted(QUARN_BINARY_DIR) + " --prefix " +
                                                    shell_quoted(prefix_) + " 2>&1",
                                                installStatus_));
        if (hadManifest) {
            std::ofstream(manifest, std::ios::binary | std::ios::trunc) << userManifest;
        } else {
            boost::system::error_code ec;
            fs::remove(manifest, ec);
        }
    }
    static void TearDownTestSuite() {
        delete root_;
        root_ = nullptr;
    }
    void SetUp() override { ASSERT_EQ(installStatus_, 0) << installLog_; }

    // A folder of the test's own beside the prefix, holding a copy of examples/host.cpp.
    static std::string host_folder(const std::string& name) {
        const std::string dir = *root_ / name;
        fs::create_directories(dir);
        fs::copy_file(quarn_test::source_path("examples/host.cpp"), fs::path(dir) / "host.cpp");
        return dir;
    }
    // Runs the example host at `program` on the example batch; its standard output's lines, with
    // its standard error in `messages`.
    static std::vector<std::string> read_example_batch(const std::string& program, int& status, std::string& messages) {
        const std::string errors = program + ".stderr";
        const std::vector<std::string> lines = example_batch::run(
            shell_quoted(program) + " " + shell_quoted(quarn_test::source_path("examples/template.json")) + " 6 " +
                shell_quoted(*root_ / "out") + " " + batchtest::unique_batch("installed") + example_batch::scan_arguments() +
                " 2>" + shell_quoted(errors),
            status);
        messages = quarn_test::read_file(errors);
        return lines;
    }

    static std::string pkg_config_path() { return prefix_ + "/" + QUARN_INSTALL_LIBDIR + "/pkgconfig"; }

    static TempFolder* root_;
    static std::string prefix_;
    static std::string installLog_;
    static int installStatus_;
};

TempFolder* InstalledLibrary::root_ = nullptr;
std::string InstalledLibrary::prefix_;
std::string InstalledLibrary::installLog_;
int InstalledLibrary::installStatus_ = -1;

// As the README has it: the flags of pkg-config alone, and then the model folder beside the
// program. Without the model folder the library names the folder it looked in.
TEST_F(InstalledLibrary, PkgConfigFlagsBuildAHostThatReadsTheExampleBatch) {
    const std::string dir = host_folder("pkgconfig-host");
    const std::string env = "cd " + shell_quoted(dir) + " && export PKG_CONFIG_PATH=" + shell_quoted(pkg_config_path()) + " && ";
    int status = -1;
    const std::string built = joined(example_batch::run(
        env + QUARN_CXX_COMPILER + " -std=c++17 host.cpp $(pkg-config --cflags --libs quarncore) " +
            QUARN_HOST_LINK_FLAGS + " -o host 2>&1",
        status));
    ASSERT_EQ(status, 0) << built;

    std::string messages;
    EXPECT_TRUE(read_example_batch(dir + "/host", status, messages).empty());
    EXPECT_EQ(status, 4);
    EXPECT_NE(messages.find("api_processing_images failed: cnn path not exist: " + dir + "/model\n"), std::string::npos)
        << messages;

    const std::string copied =
        joined(example_batch::run(env + "cp -r \"$(pkg-config --variable=modeldir quarncore)\" . 2>&1", status));
    ASSERT_EQ(status, 0) << copied;
    const std::vector<std::string> lines = read_example_batch(dir + "/host", status, messages);
    EXPECT_EQ(status, 0) << messages;
    example_batch::expect_truth(lines);
}

// A CMake project with find_package(quarncore) and the imported target, copying
// quarncore_MODEL_DIR beside its program.
TEST_F(InstalledLibrary, FindPackageBuildsAHostThatReadsTheExampleBatch) {
    const std::string dir = host_folder("cmake-host");
    const std::string build = dir + "/build";
    int status = -1;
    const std::string configured = joined(example_batch::run(
        std::string(QUARN_CMAKE_COMMAND) + " -S " + shell_quoted(quarn_test::source_path("tests/examples/install_consumer")) +
            " -B " + shell_quoted(build) + " -G " + shell_quoted(QUARN_CMAKE_GENERATOR) + " -DCMAKE_MAKE_PROGRAM=" +
            shell_quoted(QUARN_MAKE_PROGRAM) + " -DCMAKE_CXX_COMPILER=" + shell_quoted(QUARN_CXX_COMPILER) +
            " -DCMAKE_EXE_LINKER_FLAGS=" + shell_quoted(QUARN_HOST_LINK_FLAGS) + " -DCMAKE_PREFIX_PATH=" + shell_quoted(prefix_) +
            " -DHOST_SOURCE=" + shell_quoted(dir + "/host.cpp") + " 2>&1",
        status));
    ASSERT_EQ(status, 0) << configured;
    const std::string built =
        joined(example_batch::run(std::string(QUARN_CMAKE_COMMAND) + " --build " + shell_quoted(build) + " 2>&1", status));
    ASSERT_EQ(status, 0) << built;

    std::string messages;
    const std::vector<std::string> lines = read_example_batch(build + "/host", status, messages);
    EXPECT_EQ(status, 0) << messages;
    example_batch::expect_truth(lines);
}

// The installed host program finds the library one folder up and the model folder beside it.
TEST_F(InstalledLibrary, InstalledHostProgramReadsTheExampleBatch) {
    int status = -1;
    const std::string errors = *root_ / "quarnhost.stderr";
    const std::vector<std::string> lines = example_batch::run(
        shell_quoted(prefix_ + "/" + QUARN_INSTALL_LIBDIR + "/quarncore/quarnhost") + " --template " +
            shell_quoted(quarn_test::source_path("examples/template.json")) + " --card-type 6 --out " +
            shell_quoted(*root_ / "quarnhost-out") + " --batch " + batchtest::unique_batch("installedhost") + " " +
            shell_quoted(quarn_test::source_path("examples/scans")) + " 2>" + shell_quoted(errors),
        status);
    EXPECT_EQ(status, 0) << quarn_test::read_file(errors);
    EXPECT_EQ(lines.size(), 3u) << joined(lines);  // one JSON line per paper
}

}  // namespace
