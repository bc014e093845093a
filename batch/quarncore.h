// quarncore: reads scanned answer sheets of paper examinations.
// The host's only include; link with -lquarncore. Host and library must be built with the same
// compiler and standard library: the entries pass standard-library types by reference.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "common/card_types.h"
#include "common/eapi_records.h"
#include "common/paper_result.h"
#include "common/registration_records.h"
#include "common/template_items.h"
#include "common/template_page.h"

#define QUARN_API __attribute__((visibility("default")))

// The library's version, "1.0.1".
QUARN_API const char* api_get_version();
