/*
 * Checks names as plain text, without touching the disk; the first bad one ends the check with its
 * code.
 */
#include "batch/output_names.h"

#include <algorithm>

namespace quarn {
namespace {

// The C0 controls and DEL.
bool is_control(char c) {
    // Where char is signed, a UTF-8 byte such as 0xE4 is negative and would count as a control
    // below 0x20.
    const unsigned char u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7f;
}

template <class Item>
bool all_safe(const std::vector<Item>& items) {
    for (const Item& item : items)
        if (!is_safe_path_name(item.name)) return false;
    return true;
}

}  // namespace

bool is_safe_path_name(const std::string& name) {
    // ".." is refused anywhere, so "a..b" fails too; an empty name passes.
    return name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
           name.find("..") == std::string::npos && std::none_of(name.begin(), name.end(), is_control);
}

int check_output_names(const char* batch, const std::vector<preinfo::PaperTemplateInfo>& templates) {
    // A null batch skips this test; the items are still checked.
    if (batch && (!is_safe_path_name(batch) || std::string(batch) == ".")) return kUnsafeBatchName;
    for (const preinfo::PaperTemplateInfo& tp : templates)
        if (!all_safe(tp.vecBoxInfo) || !all_safe(tp.vecQuestionCompletion) || !all_safe(tp.vecSubjectiveChooseField))
            return kUnsafeItemName;
    return 0;
}

}  // namespace quarn
