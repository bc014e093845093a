// The pieces of the other subsystems that the batch code calls, in one place.
#pragma once

#include "marks/score_infer.h"
#include "common/input_checks.h"
#include "common/module_dir.h"
#include "common/paper_result.h"
#include "common/path_util.h"
#include "common/thread_pool.h"
#include "marks/choice_analysis.h"
#include "marks/code_reader.h"
#include "marks/parse_fill_number.h"
#include "registration/page_matcher.h"
