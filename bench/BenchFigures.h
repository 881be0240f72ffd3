#pragma once

// Small helpers the benchmark programs share for what they print.

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace tarvel::bench {

// The middle value; the mean of the two middle ones for an even count. Needs one value at least.
inline double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The machine's 1, 5 and 15 minute load averages as the kernel prints them.
inline std::string LoadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

} // namespace tarvel::bench
