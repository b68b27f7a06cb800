#include "engine/AudioDeviceWatch.hpp"

#include <SFML/System/Err.hpp>

namespace Vesk {

namespace {
// Longer lines are cut here; the report is short and always starts its line.
constexpr std::size_t longestLine = 256;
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
    return console->sputn(text, count);
}

int AudioDeviceWatch::sync() {
    const std::lock_guard<std::mutex> guard(lock);
    return console->pubsync();
}

void AudioDeviceWatch::watch(const char* text, std::streamsize count) {
    std::string& line = lines[std::this_thread::get_id()];
    for (std::streamsize i = 0; i < count; ++i) {
        if (text[i] == '\n') {
            if (line.find("Failed to open the audio device") != std::string::npos)
                failed = true;
            line.clear();
        } else if (line.size() < longestLine) {
            line.push_back(text[i]);
        }
    }
    // A thread whose line is done keeps no entry, so threads that come and go leave nothing behind.
    if (line.empty())
        lines.erase(std::this_thread::get_id());
}

AudioDeviceWatch& audioDeviceWatch() {
    static AudioDeviceWatch* watch = [] {
        auto* installed = new AudioDeviceWatch(sf::err().rdbuf());
        sf::err().rdbuf(installed);
        return installed;
    }();
    return *watch;
}

} // namespace Vesk
