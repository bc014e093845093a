/*
 * Asks Boost for the clock's current local day, formatted without separators.
 */
#include "common/date_util.h"

#include <boost/date_time/gregorian/gregorian.hpp>

namespace quarn {

std::string local_date_string() {
    return boost::gregorian::to_iso_string(boost::gregorian::day_clock::local_day());
}

}  // namespace quarn
