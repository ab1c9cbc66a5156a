#pragma once
// Small helpers the benchmarks share: this thread's CPU time, and the median
// of a run's samples.
#include <time.h>

#include <algorithm>
#include <cstddef>
#include <vector>

namespace kdx_bench {

inline double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The upper median; 0 for no samples.
inline double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

}  // namespace kdx_bench
