#include "batch/batch_config.h"

#include <fstream>
#include <string>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include "batch/aix_log_helper.h"
#include "batch_log.h"
#include "temp_folder.h"

namespace fs = boost::filesystem;

namespace {

// A host folder of its own per test: "model" and "lib_config.ini" as the case needs them.
struct HostFolder {
    TempFolder dir;
    std::string batch = batchtest::unique_batch("batch_config");
    AixLogHelper log{batch.c_str(), LOG_INFO, true};
    std::vector<preinfo::PaperTemplateInfo> templates{1};

    explicit HostFolder(bool withModel = true) {
        log.moduleDir = dir.str() + "/";
        if (withModel) fs::create_directory(dir / "model");
        templates[0].width = 100;
        templates[0].height = 100;
    }
};

// The text names the folder looked in, and each host folder's text stays whole after another
// call has thrown its own (the host may keep the pointer).
TEST(BatchConfig, MissingModelFolderThrowsItsPathBeforeAnyFolderIsMade) {
    HostFolder first(false), second(false);
    HostFolder* hosts[2] = {&first, &second};
    const char* texts[2] = {nullptr, nullptr};
    for (int i = 0; i < 2; ++i) {
        const std::string save = hosts[i]->dir / "out";
        try {
            BatchConfig bc(save.c_str(), hosts[i]->templates, false, CARD_MARKS_GRAY, nullptr, &hosts[i]->log);
            FAIL() << "no exception";
        } catch (char* text) {  // thrown as char*, so that a host's catch of char* or const char* takes it
            texts[i] = text;
        }
        EXPECT_FALSE(fs::exists(save));
    }
    for (int i = 0; i < 2; ++i) {
        ASSERT_NE(texts[i], nullptr);
        EXPECT_EQ(std::string(texts[i]), "cnn path not exist: " + hosts[i]->dir.str() + "/model");
    }
}

TEST(BatchConfig, TakesFoldersAndDrawSettingFromTheHostFolder) {
    HostFolder host;
    std::ofstream(host.dir / "lib_config.ini") << "[DrawOut]\ndraw=1\n";
    BatchConfig bc(host.dir.str().c_str(), host.templates, false, CARD_MARKS_GRAY, nullptr, &host.log);
    EXPECT_TRUE(bc.draw);
    EXPECT_EQ(bc.modelDir, host.dir / "model");
    EXPECT_EQ(bc.pagesPerPaper, 1u);
    EXPECT_EQ(bc.batchName, host.batch);
    EXPECT_TRUE(bc.outputDir.empty());
}

// A configuration path that exists but cannot be read is reported, and every setting keeps its
// default; a missing file is no failure.
TEST(BatchConfig, ConfigurationThatIsAFolderIsReportedAndKeepsTheDefaults) {
    for (bool folder : {true, false}) {
        HostFolder host;
        const std::string ini = host.dir / "lib_config.ini";
        if (folder) fs::create_directory(ini);
        BatchConfig bc(host.dir.str().c_str(), host.templates, false, CARD_MARKS_GRAY, nullptr, &host.log);
        EXPECT_FALSE(bc.draw);
        EXPECT_FALSE(bc.saveTempImg);
        EXPECT_TRUE(bc.protocol);
        EXPECT_EQ(bc.useThreadsCreateMb, -1);
        const std::string log = batchtest::read_all(host.log.logFile);
        EXPECT_EQ(batchtest::count_of(log, "] [Trace] [BatchConfig:"), folder ? 1u : 0u) << log;
        EXPECT_EQ(batchtest::count_of(log, "] " + ini + " parse failed\n"), folder ? 1u : 0u) << log;
    }
}

TEST(BatchConfig, MakesTheOutputTreeWithMissingParents) {
    for (bool draw : {false, true}) {
        HostFolder host;
        if (draw) std::ofstream(host.dir / "lib_config.ini") << "[DrawOut]\ndraw=true\n";
        const std::string save = host.dir / "a/b/c";
        BatchConfig bc(save.c_str(), host.templates, false, CARD_MARKS_GRAY, nullptr, &host.log);
        bc.prepare_dir_for_processing();
        const fs::path batchDir = fs::path(save) / host.log.dateString / host.batch;
        EXPECT_EQ(bc.outputDir, batchDir.string());
        EXPECT_TRUE(fs::is_directory(batchDir / "error"));
        EXPECT_EQ(fs::exists(batchDir / "analysis"), draw);
        // A second batch of the same name on the same day reuses the folder.
        bc.prepare_dir_for_processing();
        EXPECT_EQ(bc.outputDir, batchDir.string());
    }
}

TEST(BatchConfig, UnmakeableSavePathLeavesTheOutputFolderEmpty) {
    HostFolder host;
    const std::string file = host.dir / "file";
    std::ofstream(file) << "x";
    const std::string save = file + "/below";
    BatchConfig bc(save.c_str(), host.templates, false, CARD_MARKS_GRAY, nullptr, &host.log);
    EXPECT_NO_THROW(bc.prepare_dir_for_processing());
    EXPECT_TRUE(bc.outputDir.empty());
}

}  // namespace
