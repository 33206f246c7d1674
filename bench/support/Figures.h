#pragma once

// Timings of one measure, in milliseconds, with their quantiles and mean.
#include <algorithm>
#include <vector>

namespace bench {

struct Figures {
  std::vector<double> ms;
  void add(double v) { ms.push_back(v); }
  double at(double q) {
    std::sort(ms.begin(), ms.end());
    return ms.empty() ? 0
                      : ms[std::min(ms.size() - 1, static_cast<size_t>(q * static_cast<double>(ms.size())))];
  }
  double mean() const {
    double sum = 0;
    for (double v : ms) sum += v;
    return ms.empty() ? 0 : sum / static_cast<double>(ms.size());
  }
};

}  // namespace bench
