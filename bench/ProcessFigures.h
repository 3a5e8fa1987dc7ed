#pragma once

#include <sys/resource.h>

#include <cstdlib>
#include <fstream>
#include <string>

// A line of /proc/self/status in megabytes ("VmHWM").
inline double statusMegabytes(const std::string& key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, key.size() + 1, key + ":") == 0)
            return std::atof(line.c_str() + key.size() + 1) / 1024.0;
    return 0.0;
}

// The peak of this process's memory since it was made, from the kernel's high-water mark (which
// writing 5 to clear_refs sets back to the present size). Memory freed before is reused, so a
// peak above the size at the start would miss it: this is the whole process's.
class PeakMemory
{
public:
    PeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }
    double megabytes() const { return statusMegabytes("VmHWM"); }
};

// The processor time of every thread of this process so far, user and system, in seconds.
inline double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + 1e-6 * double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

inline double loadAverage()
{
    double load[1] = {0.0};
    return getloadavg(load, 1) == 1 ? load[0] : -1.0;
}
