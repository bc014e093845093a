// Generated sheet-template documents for the reader's tests: one document that uses every key of
// the format, mutated per case, written into a fresh folder.
#pragma once

#include <map>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "quarncore.h"

namespace quarn_test {

// The full document: two pages with every mark, code, field and question kind.
rapidjson::Document full_document();

// A fresh folder under the system's temporary folder, removed with the object.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& path() const { return path_; }
    // Writes `text` to the file `name` in the folder and returns its path.
    std::string write(const std::string& name, const std::string& text) const;

private:
    std::string path_;
};

std::string to_text(const rapidjson::Document& doc);

// What api_param_json hands back.
struct ParamResult {
    int code = 0;
    std::vector<preinfo::PaperTemplateInfo> pages;
    preinfo::SubjChiInfo subjChi{false, false, {}, {}};
    std::map<int, preinfo::SocringArea> scoring;
    std::map<int, preinfo::QtNumInfo> qtNums;
};

ParamResult read_template(CARD_TYPE card, const std::string& path, std::map<int, int> typeMap = {});

}  // namespace quarn_test
