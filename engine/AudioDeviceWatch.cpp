#include "engine/AudioDeviceWatch.hpp"

#include <SFML/System/Err.hpp>
#include <cstdlib>
#include <dlfcn.h>

namespace Vesk {

namespace {
// Longer lines are passed on in pieces of this; the reports are short and always start their line.
constexpr std::size_t longestLine = 256;

extern "C" void quietAlsa(const char*, int, const char*, int, const char*, ...) {}
} // namespace

AudioDeviceWatch::AudioDeviceWatch(std::streambuf* console) : console(console) {}

int AudioDeviceWatch::overflow(int character) {
    if (character == traits_type::eof())
        return sync() == 0 ? traits_type::not_eof(character) : traits_type::eof();
    const char c = static_cast<char>(character);
    return xsputn(&c, 1) == 1 ? character : traits_type::eof();
}

std::streamsize AudioDeviceWatch::xsputn(const char* text, std::streamsize count) {
    const std::lock_guard<std::mutex> guard(lock);
    watch(text, count);
    return count;
}

int AudioDeviceWatch::sync() {
    const std::lock_guard<std::mutex> guard(lock);
    // A line flushed before its end is passed on as far as it goes.
    const auto found = lines.find(std::this_thread::get_id());
    if (found != lines.end() && !found->second.skipping && !found->second.text.empty()) {
        console->sputn(found->second.text.data(), static_cast<std::streamsize>(found->second.text.size()));
        found->second.text.clear();
    }
    return console->pubsync();
}

void AudioDeviceWatch::endLine(Line& line) {
    bool pass = true;
    if (line.text.find("Failed to open the audio device") != std::string::npos) {
        failed = true;
        pass = false;
    } else if (failed && line.text.rfind("An internal OpenAL call failed", 0) == 0) {
        // Every sound made without a device ends in one of these, six lines and a blank one.
        line.skipping = true;
        pass = false;
    } else if (line.skipping) {
        line.skipping = !line.text.empty();
        pass = false;
    }
    if (pass) {
        line.text.push_back('\n');
        console->sputn(line.text.data(), static_cast<std::streamsize>(line.text.size()));
    }
    line.text.clear();
}

void AudioDeviceWatch::watch(const char* text, std::streamsize count) {
    Line& line = lines[std::this_thread::get_id()];
    for (std::streamsize i = 0; i < count; ++i) {
        if (text[i] == '\n') {
            endLine(line);
        } else {
            line.text.push_back(text[i]);
            // A line without end is not held for ever: its start goes on as it is.
            if (line.text.size() >= longestLine && !line.skipping) {
                console->sputn(line.text.data(), static_cast<std::streamsize>(line.text.size()));
                line.text.clear();
            }
        }
    }
    // A thread whose line is done keeps no entry, so threads that come and go leave nothing behind.
    if (line.text.empty() && !line.skipping)
        lines.erase(std::this_thread::get_id());
}

// Without a sound device the sound libraries below the game each say so at length: ALSA through its
// error handler, OpenAL through its log. The game says it in one line of its own instead. A player
// who set OpenAL's log level keeps it.
void quietSoundLibraries() {
    ::setenv("ALSOFT_LOGLEVEL", "0", 0);
    if (void* alsa = ::dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL)) {
        using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
        using SetHandler = int (*)(Handler);
        if (auto set = reinterpret_cast<SetHandler>(::dlsym(alsa, "snd_lib_error_set_handler")))
            set(quietAlsa);
        // Kept open: the handler must stay in the library that OpenAL opens again.
    }
}

AudioDeviceWatch& audioDeviceWatch() {
    static AudioDeviceWatch* watch = [] {
        quietSoundLibraries();
        auto* installed = new AudioDeviceWatch(sf::err().rdbuf());
        sf::err().rdbuf(installed);
        return installed;
    }();
    return *watch;
}

bool AudioDeviceWatch::reportSilence() {
    return !silenceReported.exchange(true);
}

} // namespace Vesk
