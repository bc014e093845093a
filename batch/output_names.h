// Names from the host that become parts of output paths: the batch name (log file and batch
// folder) and the answer-area names (cut image files). A name that could leave its folder is
// refused before anything is written.
#pragma once

#include <string>
#include <vector>

#include "common/template_page.h"

namespace quarn {

// Code of a batch name that would leave the log or output folder (the code of a bad batch name).
constexpr int kUnsafeBatchName = 2;
// Code of an answer-area name that would leave the paper folder (the code of a bad template item).
constexpr int kUnsafeItemName = 20;
// An output folder that cannot be made: the code of a processing entry whose batch folder cannot
// be made, and the status of a paper whose own folder cannot be made. Without its folder nothing
// of the batch or paper can be written, which must not come back as success.
constexpr int kOutputFolderUnmakeable = 7;
// The status of a paper some of whose page images, answer-area images or stacked answer images
// could not be written (a full disk, a file-size limit, a folder that takes no files): its record
// would name files that are not there. The same code as a paper folder that cannot be made, for
// the same reason.
constexpr int kOutputNotWritten = kOutputFolderUnmakeable;

// False when the name holds "/", "\\", ".." or a control character (a newline or a tab would
// break the log file's name and every line that names a file).
bool is_safe_path_name(const std::string& name);

// 0, kUnsafeBatchName or kUnsafeItemName: the batch name first (also refused when it is ".", which
// would put the papers straight into the date folder), then every subjective item name of every
// template page.
int check_output_names(const char* batch, const std::vector<preinfo::PaperTemplateInfo>& templates);

}  // namespace quarn
