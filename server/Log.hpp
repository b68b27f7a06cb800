// The operator's log, written on a thread of its own so that no worker ever
// waits on a console or a disk. Lines about a peer are limited per address and
// kind: the first few of a window go out, the rest are counted and summarised
// at the window's end ("… and 4,211 more refusals from 127.0.0.5 in the last
// 10 s"). All lines together are limited per second, what waits to be written
// is limited, and the bytes written never pass the operator's bound: a flood
// costs the log a few lines, never the disk. Any thread may log.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <fstream>
#include <map>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace LUM::Server {

class Log final {
public:
    struct Limits final {
        // Lines of one kind about one address in a window before the rest are summarised.
        unsigned perAddress = 10;
        std::chrono::milliseconds window{10'000};
        // Lines of every kind together in a second; the rest are counted.
        unsigned perSecond = 200;
        // Bytes written in all; 0: no bound. With a file, the file is rotated
        // to FILE.1 at half of it, so that the two never hold more.
        std::uint64_t maxBytes = 0;
        // Lines waiting for the writer; beyond, they are counted and dropped.
        std::size_t queued = 20'000;
    };

    // Writes to the file `path`, appending, or to `out` when `path` is empty;
    // `out` must outlive the log. Throws std::runtime_error naming a file
    // that cannot be opened.
    Log(std::ostream& out, const std::string& path, Limits limits);
    // Writes what is queued, then ends the writer.
    ~Log();
    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;

    // A line for the operator that is about no peer in particular.
    void line(std::string text);
    // A line about `address`, one of the kind named `what` (a plural, for the
    // summary: "joins", "chat lines").
    void about(std::string_view address, std::string_view what, std::string text);
    // Something refused from `address` for `cause` ("bad name", "out of
    // reach"): writes "`detail`: `cause`", summarised per address and cause.
    void refusal(std::string_view address, std::string_view cause, std::string_view detail);
    // Returns once every line logged before the call has been written.
    void flush();

    // "4,211"; "10 s", "2.500 s".
    [[nodiscard]] static std::string count(std::uint64_t n);
    [[nodiscard]] static std::string seconds(std::chrono::milliseconds time);

private:
    struct Window final {
        std::chrono::steady_clock::time_point start;
        unsigned written = 0;
        std::uint64_t held = 0;
    };
    void run();
    void enqueue(std::string text);
    // With `lock` held: summaries of the windows that have ended, or all with `all`.
    void closeWindows(std::chrono::steady_clock::time_point now, bool all);
    void write(const std::vector<std::string>& lines);
    void rotate();

    Limits limits;
    std::ofstream file;
    std::string path;
    std::ostream* out;

    std::mutex lock;
    std::condition_variable wake;
    std::condition_variable written;
    std::vector<std::string> pending;
    std::uint64_t enqueuedCount = 0, writtenCount = 0;
    std::uint64_t dropped = 0;
    // Per kind and address: "refusals (bad name) from 127.0.0.5".
    std::map<std::string, Window, std::less<>> windows;
    std::chrono::steady_clock::time_point secondStart{};
    unsigned thisSecond = 0;
    std::uint64_t overRate = 0;
    bool stopping = false;

    // The writer's own.
    std::uint64_t bytes = 0, fileBytes = 0;
    bool full = false;
    std::thread writer;
};

} // namespace LUM::Server
