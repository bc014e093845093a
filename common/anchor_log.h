// Log lines of the hand-anchored re-processing: the template pages it got and the anchor lists
// it registers from.
#pragma once

#include <vector>

#include "common/registration_records.h"
#include "common/template_page.h"

// One Info line "TODO ..."; the pages themselves are not logged yet.
void log_template_info(const std::vector<preinfo::PaperTemplateInfo>& templates);

namespace tvk {

// Logs an anchor list, entry by entry: the side number (0 template side, 1 scan side), "size n",
// then per entry "start i", "lcpt" / "lcas" with "centerx centery width height" for each anchor
// point and area, "lccs" with "centerx centery sign" for each cross, and "end"; a closing "end".
// Framed by the Debug lines "tvk::log_eapi2_info get in!" and "tvk::log_eapi2_info return 0".
void log_eapi2_info(const std::vector<analysis::LocationResult>& anchors, int side);

}  // namespace tvk
