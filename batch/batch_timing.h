// Timings of the batch log lines: tick-counter differences in milliseconds, six decimals.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>

#include <opencv2/core/utility.hpp>

namespace quarn {

inline double elapsed_ms(int64_t sinceTicks) {
    return static_cast<double>(cv::getTickCount() - sinceTicks) * 1000.0 / cv::getTickFrequency();
}

inline std::string fixed6(double v) {
    std::ostringstream out;
    out.setf(std::ios::fixed);
    out.precision(6);
    out << v;
    return out.str();
}

}  // namespace quarn
