// The host program's account of a sheet template as the library read it.
#pragma once

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "quarncore.h"

namespace quarnhost {

// Question numbers as the document writes them: 25, 26 give "25,26".
std::string join_numbers(const std::vector<int32_t>& ids);

void print_template_report(std::ostream& out, const std::vector<preinfo::PaperTemplateInfo>& pages,
                           const preinfo::SubjChiInfo& subjChi, const std::map<int, preinfo::SocringArea>& scoring,
                           const std::map<int, preinfo::QtNumInfo>& qtNums);

}  // namespace quarnhost
