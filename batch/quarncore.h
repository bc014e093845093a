// quarncore: reads scanned answer sheets of paper examinations.
// The host's only include; link with -lquarncore. Host and library must be built with the same
// compiler and standard library: the entries pass standard-library types by reference.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "common/card_types.h"
#include "common/registration_records.h"
#include "common/template_items.h"
#include "common/template_page.h"
#include "batch/stand_in_records.h"

#define QUARN_API __attribute__((visibility("default")))

// The library's version, "1.0.1".
QUARN_API const char* api_get_version();

// The host's per-paper callback: the paper record (the library's, valid during the call) and the
// host's user pointer. Its return value is ignored.
using PaperCallback = int (*)(result::SinglePaperInfo&, void*);

// Processes a batch: every run of templates.size() consecutive images is one paper, its pages in
// any order and orientation. Calls back once per paper, in order, on the calling thread.
// Returns 0, or without a callback and without output folders: 2 empty batch name (or one holding
// "/", "\\" or "..", refused before anything is written), 3 empty save path, 4 no template
// pages, 5 no images, 6 image count not a multiple of the page count, 20 a template box outside
// its page or with a bad identifier (or an answer-area name holding "/", "\\" or "..", refused
// before anything is written). level and flag have no effect. Throws a char* text when the log
// folder or the model folder is missing or a template image cannot be read.
QUARN_API int api_processing_images(const char* batch, const char* save_path,
                                    const std::vector<preinfo::PaperTemplateInfo>& templates,
                                    preinfo::SubjChiInfo& subj, const std::vector<std::string>& images,
                                    LOG_LEAVE level, bool flag, CARD_TYPE type, PaperCallback callback, void* user);
