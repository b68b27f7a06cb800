#include "engine/PictureCache.hpp"

#include <SFML/Graphics/Image.hpp>
#include <algorithm>
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <png.h>
#include <thread>
#include <vector>
#if defined(__linux__)
#include <sched.h>
#endif

namespace Vesk {

namespace {

// A PNG through libpng, which decodes the large character sheets in about half the time the window
// library's own decoder takes; anything else, or a PNG libpng refuses, through the window library,
// which also reports the fault.
bool decode(const std::string& file, sf::Image& image) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&png, file.c_str()) != 0) {
        png.format = PNG_FORMAT_RGBA;
        std::vector<sf::Uint8> pixels(PNG_IMAGE_SIZE(png));
        if (png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr) != 0) {
            image.create(png.width, png.height, pixels.data());
            return true;
        }
    }
    png_image_free(&png);
    return image.loadFromFile(file);
}

// Null for a picture that did not decode.
using Decoded = std::unique_ptr<sf::Image>;

Decoded decodeFile(const std::string& file) {
    auto decoded = std::make_unique<sf::Image>();
    return decode(file, *decoded) ? std::move(decoded) : nullptr;
}

// The cores this process may run on: the decoders leave one of them to the thread that named the
// pictures, which goes on loading meanwhile. A thread per picture would take the main thread's core
// from it on a small machine, and gain nothing where there are fewer cores than pictures.
unsigned decoderCount() {
    unsigned cores = std::thread::hardware_concurrency();
#if defined(__linux__)
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
        cores = static_cast<unsigned>(CPU_COUNT(&allowed));
    }
#endif
    return std::max(1u, cores > 1 ? cores - 1 : 1u);
}

struct Job {
    std::string file;
    std::promise<Decoded> done;
};

// The pictures named and not yet taken, the ones no decoder has started, and the decoders.
class Decoders final {
public:
    ~Decoders() { clear(); }

    void add(const std::vector<std::string>& files) {
        const std::lock_guard<std::mutex> lock(mutex);
        for (const std::string& file : files) {
            if (waiting.count(file) != 0) {
                continue;
            }
            auto job = std::make_shared<Job>();
            job->file = file;
            waiting.emplace(file, job->done.get_future());
            queue.push_back(std::move(job));
        }
        static const unsigned most = decoderCount();
        while (running < most && running < queue.size()) {
            ++running;
            threads.emplace_back([this] { work(); });
        }
    }

    Decoded take(const std::string& file) {
        std::unique_lock<std::mutex> lock(mutex);
        const auto it = waiting.find(file);
        if (it == waiting.end()) {
            return nullptr;
        }
        std::future<Decoded> result = std::move(it->second);
        waiting.erase(it);
        // Not started yet: decoding it here is sooner than waiting for a decoder to reach it.
        const auto queued =
            std::find_if(queue.begin(), queue.end(),
                         [&file](const std::shared_ptr<Job>& job) { return job->file == file; });
        if (queued != queue.end()) {
            queue.erase(queued);
            lock.unlock();
            return decodeFile(file);
        }
        lock.unlock();
        return result.get();
    }

    void clear() {
        std::vector<std::thread> finishing;
        {
            const std::lock_guard<std::mutex> lock(mutex);
            queue.clear();
            finishing.swap(threads);
        }
        for (std::thread& thread : finishing) {
            thread.join();
        }
        const std::lock_guard<std::mutex> lock(mutex);
        waiting.clear();
    }

private:
    void work() {
        for (;;) {
            std::shared_ptr<Job> job;
            {
                const std::lock_guard<std::mutex> lock(mutex);
                if (queue.empty()) {
                    --running;
                    return;
                }
                job = std::move(queue.front());
                queue.pop_front();
            }
            job->done.set_value(decodeFile(job->file));
        }
    }

    std::mutex mutex;
    std::map<std::string, std::future<Decoded>> waiting;
    std::deque<std::shared_ptr<Job>> queue;
    std::vector<std::thread> threads;
    unsigned running = 0;
};

Decoders& decoders() {
    static Decoders all;
    return all;
}

} // namespace

void PictureCache::decodeAhead(const std::vector<std::string>& files) {
    decoders().add(files);
}

std::unique_ptr<sf::Image> PictureCache::take(const std::string& file) {
    return decoders().take(file);
}

bool PictureCache::take(const std::string& file, sf::Image& image) {
    const std::unique_ptr<sf::Image> decoded = take(file);
    if (!decoded) {
        return false;
    }
    // The window library's picture has no move: this copies.
    image = *decoded;
    return true;
}

void PictureCache::clear() {
    decoders().clear(); // the decoders finish the picture each is on
}

} // namespace Vesk
