#pragma once

// What one measured step of a benchmark costs: the process's CPU time (user and system) and
// the wall time, and the median of several tries.
#include <algorithm>
#include <chrono>
#include <vector>

#include <sys/resource.h>

namespace bench {

struct Cost {
    double cpu = 0, wall = 0;
};

inline double cpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

template <typename F> Cost measure(F&& run) {
    const double cpu = cpuSeconds();
    const auto wall = std::chrono::steady_clock::now();
    run();
    return {cpuSeconds() - cpu,
            std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count()};
}

// Each field's median on its own.
inline Cost median(const std::vector<Cost>& costs) {
    auto pick = [&](auto field) {
        std::vector<double> v;
        for (const Cost& c : costs)
            v.push_back(c.*field);
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    return {pick(&Cost::cpu), pick(&Cost::wall)};
}

} // namespace bench
