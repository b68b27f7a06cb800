/*
 * Measures the CPU time and resident memory of a running Linux process through its CPU clock and
 * /proc. The constructor settles which process to watch, moving from a thread to its process or
 * from a wrapper to the server it started, and leaves a note when the choice needs explaining.
 * After that, sample() takes snapshots of the total and of each thread's time, and cpuBetween()
 * turns two of them into cores used. A process that has ended yields nullopt from sample() rather
 * than an exception.
 */
#include "bench/server/ProcessWatch.hpp"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace LUM::LoadBot {

namespace {

// A file that cannot be opened gives an empty string, which the callers treat as no data. Reading
// to the end matters because /proc files report a size of 0.
std::string readFile(const std::string& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), {}};
}

// User plus system time from a /proc stat line, in seconds; nullopt if it cannot be read.
std::optional<double> statSeconds(const std::string& path) {
    const std::string text = readFile(path);
    // The name in parentheses may hold spaces or parentheses itself.
    const auto close = text.rfind(')');
    if (close == std::string::npos || close + 2 >= text.size())
        return std::nullopt;
    // Skips the parenthesis and the space after it, so the first word read is field 3 of the line,
    // where the count below starts. Fields 14 and 15 are in clock ticks: 250 and 50 at 100 ticks a
    // second give 3 s.
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; fields >> field; ++i) {
        if (i == 14)
            utime = std::stoull(field);
        if (i == 15) {
            stime = std::stoull(field);
            return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
        }
    }
    return std::nullopt;
}

// For a line such as "VmRSS:   1234 kB", stol skips the blanks and stops at the unit, giving 1234.
// The result is nullopt when the process is gone or its status has no such field.
std::optional<long> statusField(long pid, const std::string& name) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(name + ":", 0) == 0)
            return std::stol(line.substr(name.size() + 1));
    return std::nullopt;
}

std::string commOf(long pid) {
    std::string comm = readFile("/proc/" + std::to_string(pid) + "/comm");
    while (!comm.empty() && (comm.back() == '\n' || comm.back() == ' '))
        comm.pop_back();
    return comm;
}

bool isServer(long pid) {
    // The kernel keeps 15 characters of the name: "lumenfold-serve".
    return commOf(pid).rfind("lumenfold-serv", 0) == 0;
}

} // namespace

ProcessWatch::ProcessWatch(const std::string& given) {
    if (given == "self") {
        self = true;
        pid = getpid();
        return;
    }
    try {
        std::size_t used = 0;
        pid = std::stol(given, &used);
        // stol stops at the first character that is no digit, so the length check is what rejects
        // "12ab". The exception thrown here is caught just below and gets the same message as a
        // failed conversion.
        if (used != given.size() || pid <= 0)
            throw std::invalid_argument(given);
    } catch (const std::exception&) {
        throw std::runtime_error("--server-pid must be a process id, not '" + given + "'");
    }
    if (!std::filesystem::exists("/proc/" + given + "/stat"))
        throw std::runtime_error("no process " + given + " (--server-pid)");
    // A thread id has its own /proc entry whose times are that thread's alone.
    if (const auto group = statusField(pid, "Tgid"); group && *group != pid) {
        note = given + " is a thread of process " + std::to_string(*group) + "; watching the whole process";
        pid = *group;
    }
    if (!isServer(pid)) {
        // `timeout lumenfold-server ... &` or a shell gives the wrapper's pid: its times stay at 0.
        std::istringstream children(
            readFile("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children"));
        // Only direct children are looked at, and the first that matches is taken.
        for (long child = 0; children >> child;)
            if (isServer(child)) {
                // The note is built before `pid` changes, because it names the wrapper.
                note = given + " is '" + commOf(pid) + "', not the server; watching its child " +
                       std::to_string(child);
                pid = child;
                return;
            }
        note = given + " is '" + commOf(pid) + "', which does not look like lumenfold-server";
    }
}

std::optional<ProcessSample> ProcessWatch::sample() const {
    ProcessSample result;
    clockid_t clock{};
    timespec time{};
    // The CPU clocks resolve far finer than the ticks in /proc, which serve only as a fallback
    // when the clock cannot be read.
    if ((self ? clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &time)
              : (clock_getcpuclockid(static_cast<pid_t>(pid), &clock) == 0 ? clock_gettime(clock, &time)
                                                                           : -1)) == 0) {
        result.cpuSeconds = static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) / 1e9;
    } else if (const auto seconds = statSeconds("/proc/" + std::to_string(pid) + "/stat")) {
        result.cpuSeconds = *seconds;
    } else {
        return std::nullopt;
    }
    std::error_code error;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& entry : std::filesystem::directory_iterator(tasks, error)) {
        // A thread may end between the listing and this read; it is then left out of the map and
        // of the thread count.
        if (const auto seconds = statSeconds(entry.path().string() + "/stat"))
            result.threadSeconds[std::stol(entry.path().filename().string())] = *seconds;
    }
    result.threads = static_cast<int>(result.threadSeconds.size());
    return result;
}

std::optional<long> ProcessWatch::residentKb() const {
    return statusField(pid, "VmRSS");
}

CpuUse cpuBetween(const ProcessSample& before, const ProcessSample& after, double seconds) {
    CpuUse use;
    use.cores = (after.cpuSeconds - before.cpuSeconds) / seconds;
    use.threads = after.threads;
    for (const auto& [tid, time] : after.threadSeconds) {
        const auto earlier = before.threadSeconds.find(tid);
        // A thread missing from the first snapshot started in between, so all its time counts. One
        // that ended in between adds to `cores` but not to the per-thread figures.
        const double share =
            (time - (earlier == before.threadSeconds.end() ? 0.0 : earlier->second)) / seconds;
        use.busiestThread = std::max(use.busiestThread, share);
        // Busy means more than a tenth of a core: 1.5 s within 10 s counts, 0.5 s does not.
        use.busyThreads += share > 0.1 ? 1 : 0;
    }
    return use;
}

} // namespace LUM::LoadBot
