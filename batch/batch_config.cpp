#include "batch/batch_config.h"

#include <exception>
#include <list>
#include <mutex>
#include <string>

#include <boost/filesystem.hpp>

#include "batch/aix_log_helper.h"
#include "common/logger.h"
#include "common/path_util.h"

namespace fs = boost::filesystem;

namespace {

// Thrown as char* texts: the processing entries let them through to the host.
constexpr const char* kModelDirMissing = "cnn path not exist";
char kMatcherInitFailed[] = "BatchConfig pageMatcher.init failed!";

// A thrown char* must outlive the call that threw it, and the missing-model text names the folder
// looked in, so every distinct text is kept for the life of the process. A host has one program
// folder, so there is one such text; std::list keeps each string where it is.
char* lasting_text(const std::string& text) {
    static std::mutex lock;
    static auto* texts = new std::list<std::string>;  // never freed: a host may hold the text to its end
    std::lock_guard<std::mutex> hold(lock);
    for (std::string& t : *texts)
        if (t == text) return t.data();
    return texts->emplace_back(text).data();
}

// Makes one folder (with parents when asked) unless it exists; false when it is still missing.
bool make_folder(const fs::path& p, bool withParents) {
    if (fs::exists(p)) return true;
    if (withParents) {
        fs::create_directories(p);
    } else {
        fs::create_directory(p);
    }
    return fs::exists(p);
}

}  // namespace

BatchConfig::BatchConfig(const char* savePath_, const std::vector<preinfo::PaperTemplateInfo>& templates_,
                         bool /*flag*/, CARD_TYPE cardType_, void* /*user*/, AixLogHelper* log)
    : savePath(savePath_ ? savePath_ : ""),
      pagesPerPaper(static_cast<unsigned>(templates_.size())),
      cardType(cardType_),
      templates(&templates_) {
    QLOG(Debug) << "BatchConfig::BatchConfig" << " get in!";
    moduleDir = log->moduleDir;
    batchName = log->batchName;
    dateString = log->dateString;

    const std::string iniPath = join_path(moduleDir, "lib_config.ini");
    if (fs::exists(iniPath) && init(iniPath) != 0) QLOG(Trace) << iniPath << " parse failed";

    const std::string model = join_path(moduleDir, "model");
    if (!fs::exists(model)) {
        QLOG(Trace) << model << " not exists!";
        throw lasting_text(std::string(kModelDirMissing) + ": " + model);
    }
    modelDir = model;

    if (pageMatcher.init(templates_, cardType) == -1) {
        QLOG(Trace) << "BatchConfig pageMatcher.init failed!";
        throw kMatcherInitFailed;
    }
    if (card_has(cardType, CARD_PRINTED_MARKS)) QLOG(Debug) << "BatchConfig::BatchConfig" << " return " << 0;
}

void BatchConfig::prepare_dir_for_processing() {
    QLOG(Debug) << "BatchConfig::prepare_dir_for_processing" << " get in!";
    try {
        fs::path p(savePath);
        if (!make_folder(p, true)) QLOG(Fatal) << p.string() << " boost::filesystem::create_directories faild!";
        p /= dateString;
        if (!make_folder(p, false))
            QLOG(Fatal) << p.string() << " boost::filesystem::create_directory YYYYMMDD faild!";
        p /= batchName;
        if (!make_folder(p, false))
            QLOG(Fatal) << p.string() << " boost::filesystem::create_directory YYYYMMDD/UUID faild!";
        if (draw && !make_folder(p / "analysis", true))
            QLOG(Fatal) << p.string() << " boost::filesystem::create_directory YYYYMMDD/UUID/analysis faild!";
        if (!make_folder(p / "error", true))
            QLOG(Fatal) << p.string() << " boost::filesystem::create_directory YYYYMMDD/UUID/error faild!";
        outputDir = p.string();
    } catch (const std::exception& e) {
        QLOG(Fatal) << "prepare_dir_for_processing()" << e.what();
    } catch (...) {
        QLOG(Fatal) << "prepare_dir_for_processing() ... ";
    }
    QLOG(Debug) << "BatchConfig::prepare_dir_for_processing" << " return " << 0;
}
