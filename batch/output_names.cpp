#include "batch/output_names.h"

namespace quarn {

bool is_safe_path_name(const std::string& name) {
    return name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
           name.find("..") == std::string::npos;
}

namespace {

template <class Item>
bool all_safe(const std::vector<Item>& items) {
    for (const Item& item : items)
        if (!is_safe_path_name(item.name)) return false;
    return true;
}

}  // namespace

int check_output_names(const char* batch, const std::vector<preinfo::PaperTemplateInfo>& templates) {
    if (batch && (!is_safe_path_name(batch) || std::string(batch) == ".")) return kUnsafeBatchName;
    for (const preinfo::PaperTemplateInfo& tp : templates)
        if (!all_safe(tp.vecBoxInfo) || !all_safe(tp.vecQuestionCompletion) || !all_safe(tp.vecSubjectiveChooseField))
            return kUnsafeItemName;
    return 0;
}

}  // namespace quarn
