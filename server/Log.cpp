/*
 * Queues lines from any thread and writes them in batches on one writer thread. Callers pass
 * through the per-address window in about, or straight through line, to enqueue, which applies the
 * per-second and queue limits. The writer wakes in run, adds summaries of what was held back,
 * takes the whole queue and writes it with the lock released. The queue, windows and counters
 * belong to the lock; the byte counts and the open file belong to the writer once it has started.
 */
#include "server/Log.hpp"

#include <cstdio>
#include <stdexcept>
#include <utility>

namespace LUM::Server {

using Clock = std::chrono::steady_clock;

Log::Log(std::ostream& stream, const std::string& filePath, Limits logLimits)
    : limits(logLimits), path(filePath), out(&stream) {
    if (!path.empty()) {
        file.open(path, std::ios::app | std::ios::binary);
        if (!file)
            throw std::runtime_error("Cannot open the log file '" + path + "'");
        // Bytes left by earlier runs count towards rotation, so the position is moved to the end
        // before it is read; a failed tellp gives -1, taken as 0.
        file.seekp(0, std::ios::end);
        fileBytes = static_cast<std::uint64_t>(std::max<std::streamoff>(0, file.tellp()));
        out = &file;
    }
    // Started last, when the stream and byte count are set; a throw above leaves no thread to
    // join.
    writer = std::thread([this] { run(); });
}

Log::~Log() {
    {
        std::lock_guard guard(lock);
        stopping = true;
    }
    wake.notify_one();
    writer.join();
}

std::string Log::seconds(std::chrono::milliseconds time) {
    const auto ms = time.count();
    if (ms % 1000 == 0)
        return std::to_string(ms / 1000) + " s";
    // The three digits are made one by one to keep leading zeros: 2045 ms gives "2.045 s".
    return std::to_string(ms / 1000) + "." + std::to_string(ms % 1000 / 100) + std::to_string(ms % 100 / 10) +
           std::to_string(ms % 10) + " s";
}

std::string Log::count(std::uint64_t n) {
    const std::string digits = std::to_string(n);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes where the digits left are a multiple of three: in 4211 that is before the
        // second digit, giving "4,211".
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return out;
}

void Log::line(std::string text) {
    std::lock_guard guard(lock);
    enqueue(std::move(text));
}

void Log::about(std::string_view address, std::string_view what, std::string text) {
    const auto now = Clock::now();
    std::lock_guard guard(lock);
    // The key doubles as the summary's wording, so each kind and address pair has its own window,
    // opened by its first line.
    std::string key(what);
    key += " from ";
    key += address;
    auto found = windows.find(key);
    if (found == windows.end())
        found = windows.emplace(std::move(key), Window{now}).first;
    Window& window = found->second;
    if (window.written >= limits.perAddress) {
        ++window.held;
        return;
    }
    ++window.written;
    enqueue(std::move(text));
}

void Log::refusal(std::string_view address, std::string_view cause, std::string_view detail) {
    std::string text(detail);
    text += ": ";
    text += cause;
    about(address, "refusals (" + std::string(cause) + ")", std::move(text));
}

// Call with the lock held. A line refused here is not added to enqueuedCount, so flush does not
// wait for it.
void Log::enqueue(std::string text) {
    const auto now = Clock::now();
    if (now - secondStart >= std::chrono::seconds(1)) {
        secondStart = now;
        thisSecond = 0;
    }
    if (thisSecond >= limits.perSecond) {
        ++overRate;
        return;
    }
    if (pending.size() >= limits.queued) {
        ++dropped;
        return;
    }
    ++thisSecond;
    ++enqueuedCount;
    // Only the first line needs to wake the writer; later ones leave in the same batch.
    const bool first = pending.empty();
    pending.push_back(std::move(text));
    if (first)
        wake.notify_one();
}

void Log::flush() {
    std::unique_lock guard(lock);
    // Counts lines ever queued, so lines logged during the wait do not prolong it.
    const std::uint64_t target = enqueuedCount;
    wake.notify_one();
    written.wait(guard, [&] { return writtenCount >= target || stopping; });
}

void Log::closeWindows(Clock::time_point now, bool all) {
    for (auto window = windows.begin(); window != windows.end();) {
        if (!all && now - window->second.start < limits.window) {
            ++window;
            continue;
        }
        if (window->second.held > 0) {
            // Summaries bypass the per-second limit: they are what it leaves.
            ++enqueuedCount;
            pending.push_back("\xE2\x80\xA6 and " + count(window->second.held) + " more " + window->first +
                              " in the last " + seconds(limits.window));
        }
        window = windows.erase(window);
    }
    if (overRate > 0 && (all || now - secondStart >= std::chrono::seconds(1))) {
        ++enqueuedCount;
        pending.push_back("\xE2\x80\xA6 and " + count(overRate) + " more lines left out (the log takes " +
                          count(limits.perSecond) + " a second)");
        overRate = 0;
    }
    if (dropped > 0) {
        ++enqueuedCount;
        pending.push_back("\xE2\x80\xA6 and " + count(dropped) +
                          " more lines lost: the log could not keep up");
        dropped = 0;
    }
}

void Log::run() {
    std::vector<std::string> batch;
    std::unique_lock guard(lock);
    for (;;) {
        // The timeout lets windows close and be summarised even when no new line arrives.
        wake.wait_for(guard, std::chrono::milliseconds(500), [&] { return stopping || !pending.empty(); });
        closeWindows(Clock::now(), stopping);
        batch.swap(pending);
        // Read under the same lock as the swap: if stopping is set during the write, another round
        // still closes every window and writes the rest.
        const bool last = stopping;
        guard.unlock();
        write(batch);
        const std::uint64_t done = batch.size();
        batch.clear();
        // A flood's batch gives its room back.
        if (batch.capacity() > 1024)
            std::vector<std::string>().swap(batch);
        guard.lock();
        writtenCount += done;
        written.notify_all();
        if (last && pending.empty())
            return;
    }
}

void Log::write(const std::vector<std::string>& lines) {
    if (lines.empty())
        return;
    for (const std::string& text : lines) {
        if (full)
            break;
        const std::uint64_t size = text.size() + 1;
        // The 100 bytes kept free hold the closing notice. With a bound of 1,000 and 850 written,
        // a 61-byte line makes 1,011 and ends the log.
        if (limits.maxBytes > 0 && path.empty() && bytes + size + 100 > limits.maxBytes) {
            *out << "The log has reached its bound of " << count(limits.maxBytes)
                 << " bytes: nothing more is written\n";
            full = true;
            break;
        }
        // With a bound of 1,000, 480 bytes in the file and a 30-byte line, 510 passes 500 and the
        // file is rotated first.
        if (limits.maxBytes > 0 && !path.empty() && fileBytes + size > limits.maxBytes / 2)
            rotate();
        *out << text << '\n';
        bytes += size;
        fileBytes += size;
    }
    out->flush();
}

void Log::rotate() {
    file.close();
    // The previous FILE.1 is removed first because rename does not replace an existing file on
    // every platform.
    const std::string old = path + ".1";
    std::remove(old.c_str());
    std::rename(path.c_str(), old.c_str());
    file.open(path, std::ios::trunc | std::ios::binary);
    fileBytes = 0;
}

} // namespace LUM::Server
