#pragma once
// For tests that make textures: one OpenGL context held for the rest of the test program.
//
// SFML closes its X connection whenever the last graphics object goes away, and Xvfb refuses a fresh
// connection made right after one closed now and then, which SFML answers with abort(). Holding a
// context keeps the connection open from the first graphics test on. The software driver is also kept
// mapped, so that LeakSanitizer can still name it in the few allocations Mesa keeps until exit.

#include <SFML/Window/Context.hpp>
#include <cstring>
#include <dlfcn.h>
#include <link.h>

namespace LumenfoldTest {

inline void holdGraphicsContext() {
    static sf::Context context;
    static const bool pinned = [] {
        dl_iterate_phdr(
            [](dl_phdr_info* info, std::size_t, void*) {
                if (info->dlpi_name && std::strstr(info->dlpi_name, "_dri.so"))
                    dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
                return 0;
            },
            nullptr);
        return true;
    }();
    (void)pinned;
}

} // namespace LumenfoldTest
