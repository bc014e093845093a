// The template page images as the choice reader compares a page with its print: loaded once per
// processing call and only read afterwards, so that paper workers may share them.
#pragma once

#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

#include "common/template_page.h"

// One 8-bit gray image per template page, in page order. An entry stays empty, and that page's
// choices are read without the print, when the card type reads no template images (flags 1 and
// 16), the page's image cannot be read, or it is not the page's size (its boxes would not land on
// the print they name).
std::vector<cv::Mat> load_template_grays(const std::vector<preinfo::PaperTemplateInfo>& pages, int32_t cardType);
