// What the loopback transport alone costs at a given load: no game, no
// frames, no checks. One side writes `--bytes` to each of `--connections`
// TCP connections every `--interval-ms` (as the server's flushes do), the
// other side reads them (as the players do), and the program prints the CPU
// each side used and how late a write's bytes were read. It measures the
// floor under lumenfold-loadbot's figures: on one machine the server and the
// tool can need no less than this, whatever either does with the bytes.
//
//   bench_loopback_floor --connections 5000 --bytes 1100 --interval-ms 10 --seconds 20
#include <CLI/CLI.hpp>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdexcept>
#include <string>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Readings are comparable between threads because the steady clock is the same for the whole
// process. This lets a reader subtract a stamp that a writer thread took.
std::int64_t nowMicros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
}

// The clock counts only the calling thread's CPU time, so each loop must take its start and end
// readings itself. Seconds and nanoseconds are joined into one figure: 2 s and 500,000,000 ns give
// 2.5.
double threadCpuSeconds() {
    timespec time{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) / 1e9;
}

// Reads errno for the message, so it must come directly after the failing call, before another
// call can overwrite the code. It does not return: main catches the exception around connectPairs
// and exits with 1.
void fail(const char* what) {
    throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

// The two ends of one connection. Threads get them as plain descriptors, while main keeps the
// pairs and closes both ends at the end of the run.
struct Pair final {
    int writer = -1;
    int reader = -1;
};

// Connected pairs over 127.0.0.1, both ends non-blocking, without Nagle, as the server's are.
std::vector<Pair> connectPairs(unsigned count) {
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    if (listener < 0)
        fail("socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, 4096) != 0)
        fail("listen");
    // The port was left at 0, so bind let the kernel choose a free one. getsockname writes the
    // chosen port back into `address`, which the connects below need.
    socklen_t length = sizeof address;
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    std::vector<Pair> pairs(count);
    const int one = 1;
    for (unsigned i = 0; i < count; ++i) {
        // One thread can do both ends in turn: the kernel completes the handshake through the
        // listen backlog, so connect returns before accept is called. Accepting straight away also
        // keeps the backlog near empty and pairs each writer with the reader just connected.
        const int reader = socket(AF_INET, SOCK_STREAM, 0);
        if (reader < 0 || connect(reader, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            fail("connect (raise the open file limit with ulimit -n?)");
        const int writer = accept(listener, nullptr, nullptr);
        if (writer < 0)
            fail("accept");
        // Only now do the sockets become non-blocking. Earlier, connect could return before the
        // connection stood, and that would be taken for a failure.
        for (const int fd : {reader, writer}) {
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        }
        pairs[i] = {writer, reader};
    }
    close(listener);
    return pairs;
}

// What one thread measured. Each thread writes its own Side without a lock, and main reads it only
// after joining that thread.
struct Side final {
    double cpu = 0;
    std::uint64_t bytes = 0;
    std::vector<std::int64_t> lateness; // microseconds, reader side only
};

// Writes `bytes` to each of `writers` every `interval`, the write's time in its first 8 bytes.
void writeLoop(const std::vector<int>& writers, std::size_t bytes, std::chrono::microseconds interval,
               const std::atomic<bool>& stop, Side& side) {
    // At least 8 bytes, so that the stamp fits. readLoop applies the same minimum, because both
    // sides must agree on the length of a write to find the stamps.
    std::vector<char> payload(std::max<std::size_t>(bytes, 8), 'x');
    const double startCpu = threadCpuSeconds();
    auto due = Clock::now();
    while (!stop.load(std::memory_order_relaxed)) {
        for (const int fd : writers) {
            // The stamp is taken anew for each connection, so the time spent on earlier sends of
            // the same pass does not count as lateness of the later ones.
            const std::int64_t stamp = nowMicros();
            std::memcpy(payload.data(), &stamp, sizeof stamp);
            const ssize_t sent = send(fd, payload.data(), payload.size(), MSG_NOSIGNAL);
            // A full socket buffer makes send return -1 instead of waiting. Only bytes the kernel
            // accepted are counted, so the printed rate is what was really written, not what was
            // asked for.
            if (sent > 0)
                side.bytes += static_cast<std::uint64_t>(sent);
        }
        // The deadline advances by a fixed step from the previous deadline, not from the present
        // time, so the duration of a pass does not stretch the interval. A pass that overruns is
        // followed at once by the next until the schedule is caught up.
        due += interval;
        std::this_thread::sleep_until(due);
    }
    side.cpu = threadCpuSeconds() - startCpu;
}

// Reads whatever arrives on `readers`; each whole write's stamp tells how late it was read.
void readLoop(const std::vector<int>& readers, std::size_t bytes, const std::atomic<bool>& stop,
              const std::atomic<bool>& measuring, Side& side) {
    const int poller = epoll_create1(0);
    // Bytes read so far on each connection. TCP keeps no boundaries between writes, so this
    // position in the stream is what tells where the next write begins.
    std::vector<std::size_t> offset(readers.size(), 0);
    for (std::size_t i = 0; i < readers.size(); ++i) {
        epoll_event event{};
        event.events = EPOLLIN;
        // The event carries the index rather than the descriptor, since the index leads to both
        // the socket and its offset.
        event.data.u64 = i;
        epoll_ctl(poller, EPOLL_CTL_ADD, readers[i], &event);
    }
    std::vector<epoll_event> events(256);
    std::vector<char> buffer(64 * 1024);
    const std::size_t write = std::max<std::size_t>(bytes, 8);
    const double startCpu = threadCpuSeconds();
    while (!stop.load(std::memory_order_relaxed)) {
        // The 50 ms timeout lets the loop notice `stop` even when nothing arrives. One clock
        // reading then serves all the events of this wake-up.
        const int ready = epoll_wait(poller, events.data(), static_cast<int>(events.size()), 50);
        const std::int64_t now = nowMicros();
        for (int e = 0; e < ready; ++e) {
            const std::size_t i = events[static_cast<std::size_t>(e)].data.u64;
            // Reads until the socket has nothing left, which a non-blocking recv reports as -1. A
            // result of 0, the end of the stream, leaves the loop too.
            for (;;) {
                const ssize_t got = recv(readers[i], buffer.data(), buffer.size(), 0);
                if (got <= 0)
                    break;
                side.bytes += static_cast<std::uint64_t>(got);
                // Writes begin at multiples of `write` in the stream; read each one's stamp.
                for (std::size_t at = (write - offset[i] % write) % write;
                     at + 8 <= static_cast<std::size_t>(got); at += write) {
                    std::int64_t stamp = 0;
                    std::memcpy(&stamp, buffer.data() + at, sizeof stamp);
                    // Only lateness is limited to the measuring period. Bytes and CPU time count
                    // from the start of the loop, warm-up included.
                    if (measuring.load(std::memory_order_relaxed))
                        side.lateness.push_back(now - stamp);
                }
                offset[i] += static_cast<std::size_t>(got);
            }
        }
    }
    side.cpu = threadCpuSeconds() - startCpu;
    close(poller);
}

// Reorders `samples`, which is why it takes them by non-const reference; nth_element avoids a full
// sort. The index is rounded down: for 1000 samples and p = 0.99 it is 989, the 990th smallest.
double percentileMs(std::vector<std::int64_t>& samples, double p) {
    if (samples.empty())
        return 0;
    const auto at =
        samples.begin() + static_cast<std::ptrdiff_t>(p * static_cast<double>(samples.size() - 1));
    std::nth_element(samples.begin(), at, samples.end());
    return static_cast<double>(*at) / 1000.0;
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app("The loopback transport alone, at the load of the game server's flushes");
    unsigned connections = 5000, writerThreads = 8, readerThreads = 6;
    std::size_t bytes = 1100;
    double intervalMs = 10, seconds = 20, warmup = 3;
    app.add_option("--connections", connections)->check(CLI::Range(1u, 60000u))->capture_default_str();
    app.add_option("--bytes", bytes, "Bytes per write")
        ->check(CLI::Range(8u, 1u << 20))
        ->capture_default_str();
    app.add_option("--interval-ms", intervalMs, "Between two writes to one connection")
        ->check(CLI::Range(0.1, 10000.0))
        ->capture_default_str();
    app.add_option("--writers", writerThreads, "Writing threads")
        ->check(CLI::Range(1u, 256u))
        ->capture_default_str();
    app.add_option("--readers", readerThreads, "Reading threads")
        ->check(CLI::Range(1u, 256u))
        ->capture_default_str();
    app.add_option("--seconds", seconds)->check(CLI::Range(1.0, 3600.0))->capture_default_str();
    app.add_option("--warmup", warmup)->check(CLI::Range(0.0, 600.0))->capture_default_str();
    CLI11_PARSE(app, argc, argv);

    // Each connection takes two descriptors in this one process, so the default 5000 need over
    // 10,000. A process may raise its soft limit as far as the hard one without privileges; if
    // that is still too low, connectPairs fails with a hint.
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
    std::vector<Pair> pairs;
    try {
        pairs = connectPairs(connections);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_loopback_floor: %s\n", error.what());
        return 1;
    }
    std::vector<std::vector<int>> writers(writerThreads), readers(readerThreads);
    // Connections are dealt out in turn, so thread loads differ by at most one connection. Each
    // descriptor belongs to a single thread, which is why the loops need no locks around sockets
    // or offsets.
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        writers[i % writerThreads].push_back(pairs[i].writer);
        readers[i % readerThreads].push_back(pairs[i].reader);
    }
    std::atomic<bool> stop{false}, measuring{false};
    // Sized before any thread starts and not resized afterwards, because the threads hold
    // references to the elements.
    std::vector<Side> writeSides(writerThreads), readSides(readerThreads);
    std::vector<std::thread> threads;
    const auto interval = std::chrono::microseconds(static_cast<std::int64_t>(intervalMs * 1000));
    // The readers start first, so that they are there to drain the sockets when the writers begin.
    for (unsigned t = 0; t < readerThreads; ++t)
        threads.emplace_back(readLoop, std::cref(readers[t]), bytes, std::cref(stop), std::cref(measuring),
                             std::ref(readSides[t]));
    for (unsigned t = 0; t < writerThreads; ++t)
        threads.emplace_back(writeLoop, std::cref(writers[t]), bytes, interval, std::cref(stop),
                             std::ref(writeSides[t]));
    std::fprintf(stderr,
                 "%u connections, %zu bytes every %.1f ms each: warming up %.0f s, measuring %.0f s\n",
                 connections, bytes, intervalMs, warmup, seconds);
    std::this_thread::sleep_for(std::chrono::duration<double>(warmup));
    measuring = true;
    const auto from = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    measuring = false;
    // The warm-up is added because the byte and CPU totals cover it as well: 20 s measured after 3
    // s of warm-up are divided by about 23 s.
    const double elapsed = std::chrono::duration<double>(Clock::now() - from).count() + warmup;
    stop = true;
    for (auto& thread : threads)
        thread.join();

    // The busiest thread is kept beside the sum, since one thread near 100% can hold up its
    // connections while the average still looks low.
    double writeCpu = 0, readCpu = 0, busiestWriter = 0, busiestReader = 0;
    std::uint64_t written = 0;
    std::vector<std::int64_t> lateness;
    for (const Side& side : writeSides) {
        writeCpu += side.cpu;
        busiestWriter = std::max(busiestWriter, side.cpu);
        written += side.bytes;
    }
    for (Side& side : readSides) {
        readCpu += side.cpu;
        busiestReader = std::max(busiestReader, side.cpu);
        lateness.insert(lateness.end(), side.lateness.begin(), side.lateness.end());
    }
    // At the defaults, 5000 connections written 100 times a second with 1100 bytes come to 500,000
    // writes/s and 550 MB/s; lower figures mean the writers did not keep up.
    std::printf("loopback: %u connections, %zu bytes every %.1f ms each, %.0f MB/s written (%.0f writes/s)\n",
                connections, bytes, intervalMs, static_cast<double>(written) / elapsed / 1e6,
                static_cast<double>(written) / static_cast<double>(bytes) / elapsed);
    std::printf("  writing side: %.2f cores over %u threads (busiest %.0f%%)\n", writeCpu / elapsed,
                writerThreads, 100.0 * busiestWriter / elapsed);
    std::printf("  reading side: %.2f cores over %u threads (busiest %.0f%%)\n", readCpu / elapsed,
                readerThreads, 100.0 * busiestReader / elapsed);
    std::printf("  both: %.2f cores of %u\n", (writeCpu + readCpu) / elapsed,
                std::thread::hardware_concurrency());
    const std::size_t samples = lateness.size();
    const double p50 = percentileMs(lateness, 0.50), p99 = percentileMs(lateness, 0.99);
    std::printf("  a write read after p50 %.2f ms, p99 %.2f ms (%zu writes)\n", p50, p99, samples);
    // The threads have been joined by now, so no loop can still be using a descriptor closed here.
    for (const Pair& pair : pairs) {
        close(pair.writer);
        close(pair.reader);
    }
    return 0;
}
