// The local date as the batch log and the output folders name it.
#pragma once

#include <string>

namespace quarn {

// Today's local date as eight digits, YYYYMMDD.
std::string local_date_string();

}  // namespace quarn
