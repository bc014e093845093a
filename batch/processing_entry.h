// The batch entry behind api_processing_images, with the number of paper workers as an argument,
// so that a caller inside the project (a test, a benchmark) can choose it without a configuration
// file.
#pragma once

#include <string>
#include <vector>

#include "batch/quarncore.h"

#include "common/card_types.h"
#include "common/template_page.h"

namespace quarn {

// api_processing_images with `workers` paper workers: 0 takes "workers" of "lib_config.ini"
// (one per core when it is not set there), any other count overrides the file. Same codes and
// exceptions as api_processing_images.
int processing_images(const char* batch, const char* save_path,
                      const std::vector<preinfo::PaperTemplateInfo>& templates, preinfo::SubjChiInfo& subj,
                      const std::vector<std::string>& images, LOG_LEAVE level, bool flag, CARD_TYPE type,
                      PaperCallback callback, void* user, unsigned workers);

}  // namespace quarn
