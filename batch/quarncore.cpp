#include "quarncore.h"

namespace {
constexpr const char* kVersion = "1.0.1";
}

const char* api_get_version() { return kVersion; }
