#pragma once
// Pictures decoded ahead of need. Start-up names the pictures it is about to load and they are decoded,
// in the order named, by a few threads (one fewer than the cores the process may use) while the main
// thread goes on; each loader then takes its picture, waiting only if it is being decoded, and decoding
// it itself if no thread has reached it yet, and makes its texture from it. Decoding is most of what
// loading a picture costs, and a start-up that decodes one picture after the other waits for the sum.
// Called from the main thread only; the decoding threads touch nothing but their own picture.

#include <memory>
#include <string>
#include <vector>

namespace sf {
class Image;
}

namespace Vesk {

class PictureCache final {
public:
    PictureCache() = delete;

    // Starts decoding every file (a path as the loaders will name it); a file already waiting is left.
    static void decodeAhead(const std::vector<std::string>& files);
    // Moves the decoded picture of `file` into `image`, waiting for it while it is being decoded. False
    // when the file was never named, or did not decode: the caller loads it itself and reports the fault.
    static bool take(const std::string& file, sf::Image& image);
    // The same, handing over the decoded picture itself instead of a copy; null where the other says
    // false.
    [[nodiscard]] static std::unique_ptr<sf::Image> take(const std::string& file);
    // Waits for the pictures nobody took and drops them.
    static void clear();
};

} // namespace Vesk
