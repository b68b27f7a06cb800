// The command line of lumenfold-server: fills a ServerConfig or says why the
// program must stop (help, version, or a bad value named in the message).
#pragma once

#include "server/ServerConfig.hpp"

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace LUM::Server {

class Options final {
public:
    // Returns nullopt when the server should run with `config`, otherwise the
    // exit status: 0 after --help or --version, non-zero for a bad command line.
    [[nodiscard]] static std::optional<int> parse(int argc, const char* const* argv, ServerConfig& config,
                                                  std::ostream& out, std::ostream& err);

    // Where the map picture is looked for when --map names none, in order:
    // the folder `dataVariable` names (LUMENFOLD_DATA, when not empty), the
    // installed share/lumenfold beside `program`'s bin/ folder, and the build
    // tree's assets/ beside it.
    [[nodiscard]] static std::vector<std::filesystem::path>
    mapCandidates(const std::filesystem::path& program, const std::string& dataVariable);
    // The first candidate that exists; throws std::runtime_error naming every
    // place looked in when none does.
    [[nodiscard]] static std::string findMap(const std::vector<std::filesystem::path>& candidates);
};

} // namespace LUM::Server
