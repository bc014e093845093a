#include "batch/quarncore.h"

#include <exception>

#include "common/logger.h"
#include "template/template_codes.h"
#include "template/template_json_parser.h"

namespace {
constexpr const char* kVersion = "1.0.1";
}

const char* api_get_version() { return kVersion; }

int api_param_json(CARD_TYPE cardType, const char* jsonPath, std::map<int, int>& typeMap,
                   std::vector<preinfo::PaperTemplateInfo>& pages, preinfo::SubjChiInfo& subjChi,
                   std::map<int, preinfo::SocringArea>& scoring, std::map<int, preinfo::QtNumInfo>* qtNums) {
    const bool direct = cardType == CARD_MARKS_COLOUR || cardType == CARD_MARKS_GRAY;
    const bool inFolder = cardType == CARD_RERUN_COLOUR || cardType == CARD_RERUN_GRAY;
    if (!direct && !inFolder) return quarn::kTemplateBadArgument;
    if (jsonPath == nullptr) return inFolder ? quarn::kTemplateBadArgument : quarn::kTemplateUnreadable;
    // The reader converts every number text without throwing; what remains is running out of
    // memory, which the host gets as an unreadable document rather than an exception.
    try {
        TemplateJsonParser parser(cardType);
        if (direct) return parser.parse(jsonPath, pages, subjChi, typeMap, scoring, qtNums);
        return parser.parse_in_folder(jsonPath, pages, subjChi, typeMap, scoring, qtNums);
    } catch (const std::exception& e) {
        QLOG(Trace) << "api_param_json " << jsonPath << " failed: " << e.what();
        return quarn::kTemplateUnreadable;
    }
}
