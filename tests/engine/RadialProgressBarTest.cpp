#include "engine/RadialProgressBar.hpp"

#include <SFML/Graphics/Image.hpp>
#include <cstring>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>

namespace {

// Mesa keeps a few small allocations of its software driver alive until exit and unloads the driver
// before LeakSanitizer looks, which leaves the leak report without a library name to suppress it by.
// Keeping the loaded driver mapped lets the shared suppressions recognise it.
void keepGraphicsDriverLoaded() {
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void*) {
            if (info->dlpi_name && std::strstr(info->dlpi_name, "_dri.so"))
                dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}

// Under a display: the ring is read back from its texture.
TEST(RadialProgressBar, FillsClockwiseFromTheTop) {
    Vesk::RadialProgressBar bar(32, 19, 0.0f, 1.0f);
    bar.setColors(sf::Color::White, sf::Color(0, 0, 0, 0));
    const auto filled = [&](unsigned x, unsigned y) {
        return bar.getTexture().copyToImage().getPixel(x, y).a > 128;
    };

    bar.setCurrent(0.5f);
    bar.update();
    keepGraphicsDriverLoaded();
    EXPECT_EQ(bar.getTexture().getSize(), sf::Vector2u(32, 32));
    EXPECT_TRUE(filled(28, 16)) << "right (a quarter turn) is filled at one half";
    EXPECT_FALSE(filled(3, 16)) << "left (three quarters) is not";

    bar.setCurrent(0.8f);
    bar.update();
    EXPECT_TRUE(filled(3, 16));
    EXPECT_FALSE(filled(12, 2)) << "just left of the top is the last part to fill";

    bar.setCurrent(7.0f);
    EXPECT_EQ(bar.getFraction(), 1.0f);
    bar.setCurrent(-1.0f);
    EXPECT_EQ(bar.getFraction(), 0.0f);
    EXPECT_EQ(Vesk::RadialProgressBar(8, 2, 1.0f, 1.0f).getFraction(), 0.0f);
}

} // namespace
