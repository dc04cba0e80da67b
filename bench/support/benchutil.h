#pragma once
// Timing helpers shared by the benchmark programs.
#include <algorithm>
#include <sys/resource.h>

// The middle value of the runs (the upper middle for an even count); 0 for none.
template <typename Container>
double median(Container v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// This process's peak resident memory so far, in MB.
inline long peakMb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024;
}
