// The CPU time, threads and resident memory of a process, from /proc and the kernel's per-process
// CPU clock. The CPU clock counts every thread the process ever ran, to the nanosecond, so a short
// window or a busy pool of worker threads reads true; /proc's tick counts are the fallback.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace LUM::LoadBot {

struct ProcessSample final {
    double cpuSeconds = 0;
    int threads = 0;
    // Each live thread's user plus system time, by thread id.
    std::map<long, double> threadSeconds;
};

class ProcessWatch final {
public:
    // Watches process `pid`, or the load tool itself for "self". Throws std::runtime_error naming
    // the pid when there is no such process.
    explicit ProcessWatch(const std::string& pid);

    // What the pid given turned out to be, when it was not the server's process itself (a thread
    // id, or a wrapper such as `timeout` whose child is the server): the pid watched and why.
    [[nodiscard]] const std::string& getNote() const { return note; }
    [[nodiscard]] long getPid() const { return pid; }

    [[nodiscard]] std::optional<ProcessSample> sample() const;
    // VmRSS in kilobytes, or nullopt once the process has gone.
    [[nodiscard]] std::optional<long> residentKb() const;

private:
    long pid = 0;
    bool self = false;
    std::string note;
};

struct CpuUse final {
    double cores = 0;         // CPU seconds per second over all threads
    double busiestThread = 0; // the busiest single thread, likewise
    int threads = 0;
    int busyThreads = 0; // threads above a tenth of a core
};

[[nodiscard]] CpuUse cpuBetween(const ProcessSample& before, const ProcessSample& after, double seconds);

} // namespace LUM::LoadBot
