#pragma once
// Watches the audio library's error stream for its one report that no sound device opened, and passes
// everything else on, line by line, to the stream it stands in for. Without a device the library repeats
// its complaints many times a second while music streams, so the game asks this watch instead of the
// device, keeps the report and those complaints off the terminal, and says it once in its own words. The
// library reports from its streaming threads as well as from the main thread: any number of threads may write
// at once.

#include <atomic>
#include <map>
#include <mutex>
#include <streambuf>
#include <string>
#include <thread>

namespace Vesk {

class AudioDeviceWatch final : public std::streambuf {
public:
    // Everything written is passed on to console, which must outlive the watch.
    explicit AudioDeviceWatch(std::streambuf* console);

    // True once a line saying that the audio device failed to open was written.
    [[nodiscard]] bool deviceFailed() const { return failed; }
    // True the first time it is asked: whoever asks first says that the game runs without sound.
    [[nodiscard]] bool reportSilence();

protected:
    int overflow(int character) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    int sync() override;

private:
    // Looks for the report in each thread's own line, so that two threads writing at once never hide it
    // by mixing their lines.
    void watch(const char* text, std::streamsize count);
    struct Line {
        std::string text;
        bool skipping = false; // inside a report that is kept off the terminal
    };
    void endLine(Line& line);

    std::streambuf* console;
    std::mutex lock; // guards lines and the writes to console
    std::map<std::thread::id, Line> lines;
    std::atomic<bool> failed = false;
    std::atomic<bool> silenceReported = false;
};

// The watch on sf::err(), installed on first use (before any audio object exists) and kept for the
// process: the library writes to its error stream from its own threads until exit.
AudioDeviceWatch& audioDeviceWatch();

} // namespace Vesk
