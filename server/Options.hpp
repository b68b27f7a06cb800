// The command line of lumenfold-server: fills a ServerConfig or says why the
// program must stop (help, version, or a bad value named in the message).
#pragma once

#include "server/ServerConfig.hpp"

#include <optional>
#include <ostream>

namespace LUM::Server {

class Options final {
public:
    // Returns nullopt when the server should run with `config`, otherwise the
    // exit status: 0 after --help or --version, non-zero for a bad command line.
    [[nodiscard]] static std::optional<int> parse(int argc, const char* const* argv, ServerConfig& config,
                                                  std::ostream& out, std::ostream& err);
};

} // namespace LUM::Server
