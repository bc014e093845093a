#include "template/template_json_parser.h"

#include <cstdio>
#include <memory>

#include <rapidjson/document.h>
#include <rapidjson/filereadstream.h>

#include "common/path_util.h"
#include "template/json_value.h"
#include "template/page_reader.h"
#include "template/template_codes.h"
#include "template/template_read_state.h"

namespace {

constexpr size_t kReadBufferSize = 64 * 1024;
constexpr unsigned char kUtf8Bom[] = {0xEF, 0xBB, 0xBF};

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// Editors on Windows save UTF-8 with a byte-order mark in front; it is no part of the document.
void skip_utf8_bom(rapidjson::FileReadStream& stream) {
    const char* head = stream.Peek4();  // null when fewer than four bytes are left
    if (head == nullptr) return;
    for (size_t k = 0; k < sizeof kUtf8Bom; ++k)
        if (static_cast<unsigned char>(head[k]) != kUtf8Bom[k]) return;
    for (size_t k = 0; k < sizeof kUtf8Bom; ++k) stream.Take();
}

// Parses the file into `doc`. The iterative parser keeps a deeply nested document from
// exhausting the stack. False when the file cannot be opened or is not JSON with an object root.
bool load_document(const std::string& path, rapidjson::Document& doc) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) return false;
    std::unique_ptr<char[]> buffer(new char[kReadBufferSize]);
    rapidjson::FileReadStream stream(file.get(), buffer.get(), kReadBufferSize);
    skip_utf8_bom(stream);
    doc.ParseStream<rapidjson::kParseIterativeFlag>(stream);
    return !doc.HasParseError() && doc.IsObject();
}

// The folder part of a path: everything before its last separator ("/" for a file in the root).
// False for a bare file name.
bool folder_part(const std::string& path, std::string& folder) {
    const size_t last = path.find_last_of("/\\");
    if (last == std::string::npos) return false;
    folder = last == 0 ? path.substr(0, 1) : path.substr(0, last);
    return true;
}

}  // namespace

int TemplateJsonParser::parse(const std::string& path, std::vector<preinfo::PaperTemplateInfo>& pages,
                              preinfo::SubjChiInfo& subjChi, const std::map<int, int>& typeMap,
                              std::map<int, preinfo::SocringArea>& scoring,
                              std::map<int, preinfo::QtNumInfo>* qtNums) {
    using namespace quarn;
    rapidjson::Document doc;
    if (!load_document(path, doc)) return kTemplateUnreadable;

    TemplateReadState state(cardType, typeMap, subjChi, scoring, qtNums);
    int32_t allSubject = 0;
    state.allSubjective = json_int(doc, "isAllSubjectCard", allSubject) && allSubject == 1;
    if (state.allSubjective && typeMap.empty()) return kTemplateNoTypeMap;

    const JsonValue* pageList = json_array(doc, "pages");
    if (pageList == nullptr) return kTemplateOk;
    for (const JsonValue& element : pageList->GetArray()) {
        if (!element.IsObject()) return kTemplatePageNotObject;
        preinfo::PaperTemplateInfo page;
        const int code = read_page(element, state, page);
        if (code == kTemplateStopReading) return kTemplateOk;
        if (code != kTemplateOk) return code;
        pages.push_back(std::move(page));
    }
    return kTemplateOk;
}

int TemplateJsonParser::parse_in_folder(const std::string& path, std::vector<preinfo::PaperTemplateInfo>& pages,
                                        preinfo::SubjChiInfo& subjChi, const std::map<int, int>& typeMap,
                                        std::map<int, preinfo::SocringArea>& scoring,
                                        std::map<int, preinfo::QtNumInfo>* qtNums) {
    std::string folder;
    if (!folder_part(path, folder)) return quarn::kTemplateBadArgument;
    const size_t before = pages.size();
    const int code = parse(path, pages, subjChi, typeMap, scoring, qtNums);
    // Only the pages of this document: pages the host appended earlier were joined already.
    for (size_t i = before; i < pages.size(); ++i) pages[i].pageName = join_path(folder, pages[i].pageName);
    return code;
}
