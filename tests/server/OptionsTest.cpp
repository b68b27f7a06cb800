/*
 * Feeds command lines to Options::parse and checks the resulting configuration, exit status and
 * printed text. The parse() helper stands in for main: it adds the program's name and catches both
 * output streams. An empty exit means that the server should go on and run, while a value is the
 * status to end with. The last test also covers the search for the map file.
 */
#include "server/Options.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sstream>
#include <thread>
#include <vector>

using namespace LUM::Server;
using testing::HasSubstr;

namespace {

struct Parsed {
    std::optional<int> exit;
    ServerConfig config;
    std::string out, err;
};

// Takes the arguments without the program's name, which goes in front because argument parsing
// expects it at index 0. Each call starts from a fresh ServerConfig, so what was not set shows its
// default.
Parsed parse(std::vector<const char*> args) {
    args.insert(args.begin(), "lumenfold-server");
    Parsed result;
    std::ostringstream out, err;
    result.exit = Options::parse(static_cast<int>(args.size()), args.data(), result.config, out, err);
    result.out = out.str();
    result.err = err.str();
    return result;
}

} // namespace

TEST(Options, DefaultsAndEveryOption) {
    const auto defaults = parse({});
    EXPECT_FALSE(defaults.exit);
    EXPECT_EQ(defaults.config.port, 42242);
    EXPECT_EQ(defaults.config.bind, "127.0.0.1");
    EXPECT_EQ(defaults.config.db, "lumenfold-world.db");
    EXPECT_EQ(defaults.config.maxPlayers, 64u);
    // hardware_concurrency() may return 0 when the number is unknown, and the default must still
    // be at least one thread.
    EXPECT_EQ(defaults.config.threads, std::max(1u, std::thread::hardware_concurrency()));
    EXPECT_TRUE(defaults.config.interest);

    const auto set = parse({"--port", "4000", "--bind", "0.0.0.0", "--db", "w.db", "--max-players", "3",
                            "--threads", "1", "--interest", "off"});
    EXPECT_FALSE(set.exit);
    EXPECT_EQ(set.config.port, 4000);
    EXPECT_EQ(set.config.bind, "0.0.0.0");
    EXPECT_EQ(set.config.db, "w.db");
    EXPECT_EQ(set.config.maxPlayers, 3u);
    EXPECT_EQ(set.config.threads, 1u);
    EXPECT_FALSE(set.config.interest);
    EXPECT_TRUE(set.config.cluster.empty());

    // The prefix is not given here, so it shows its default.
    const auto cluster = parse({"--cluster", "nats://10.0.0.5:4222", "--db", "postgresql:///lumenfold"});
    EXPECT_FALSE(cluster.exit) << cluster.err;
    EXPECT_EQ(cluster.config.cluster, "nats://10.0.0.5:4222");
    EXPECT_EQ(cluster.config.clusterPrefix, "lumenfold");

    // Times are given in seconds, with fractions allowed, and kept in milliseconds: 30.5 becomes
    // 30,500. The log's size is in units of 2^20 bytes, so 2 becomes 2,097,152. The exempt list is
    // split at its commas and keeps its order.
    const auto limits = parse({"--exempt", "127.0.0.1,10.0.0.0/8", "--hello-timeout", "2", "--ban", "30.5",
                               "--address-joins", "5", "--log-max-mb", "2", "--log-file", "s.log"});
    EXPECT_FALSE(limits.exit) << limits.err;
    EXPECT_EQ(limits.config.addressLimits.exempt, (std::vector<std::string>{"127.0.0.1", "10.0.0.0/8"}));
    EXPECT_EQ(limits.config.helloTimeout, std::chrono::milliseconds(2'000));
    EXPECT_EQ(limits.config.addressLimits.ban, std::chrono::milliseconds(30'500));
    EXPECT_EQ(limits.config.addressLimits.joinsPerMinute, 5u);
    EXPECT_EQ(limits.config.logLimits.maxBytes, 2u << 20);
    EXPECT_EQ(limits.config.logFile, "s.log");
}

TEST(Options, HelpAndVersionStopWithStatusZero) {
    // Help and version are asked for, so their text goes to the normal output and the status is 0.
    const auto help = parse({"--help"});
    EXPECT_EQ(help.exit, 0);
    EXPECT_THAT(help.out, HasSubstr("--max-players"));
    const auto version = parse({"--version"});
    EXPECT_EQ(version.exit, 0);
    EXPECT_THAT(version.out, HasSubstr("lumenfold-server"));
}

TEST(Options, BadValuesStopNamingTheValue) {
    // The value at fault stands last in each case, because the check below looks for the last
    // argument in the error text.
    const std::vector<std::vector<const char*>> cases = {
        {"--port", "70000"},
        {"--port", "x1"},
        {"--bind", "nowhere"},
        {"--max-players", "0"},
        {"--db", ""},
        {"--colour"},
        {"--threads", "0"},
        {"--interest", "maybe"},
        {"--exempt", "10.0.0.0/40"},
        {"--hello-timeout", "0"},
        {"--metrics", "localhost"},
        {"--metrics", "nowhere:9100"},
        // A world that several servers serve must live where they all reach it.
        {"--cluster", "nats://127.0.0.1:4222", "--db", "w.db"},
        {"--cluster-prefix", "a.b"},
    };
    for (const auto& args : cases) {
        const auto result = parse(args);
        // Fatal, since the next line reads the optional, which must not be empty.
        ASSERT_TRUE(result.exit) << args[0];
        EXPECT_EQ(*result.exit, 1) << args[0];
        // An empty value cannot be looked for, as every text contains it, so for the empty --db
        // the message must name the option instead.
        EXPECT_THAT(result.err, HasSubstr(args.back()[0] ? args.back() : args[0])) << result.err;
    }
}

TEST(Options, TheMapIsNamedOrFoundBesideTheProgram) {
    // With no arguments the checks are on and the map's path is left empty: parsing alone does not
    // look for the file.
    EXPECT_TRUE(parse({}).config.checks);
    EXPECT_TRUE(parse({}).config.map.empty());
    EXPECT_FALSE(parse({"--checks", "off"}).config.checks);
    for (const auto& bad :
         std::vector<std::vector<const char*>>{{"--map", "/no/such/map.png"}, {"--checks", "maybe"}}) {
        const auto result = parse(bad);
        ASSERT_TRUE(result.exit);
        EXPECT_NE(*result.exit, 0);
        EXPECT_THAT(result.err, HasSubstr(bad.back()));
    }

    // The data folder comes first. The other two are found from the program's path by going up
    // from its bin folder: /opt/lf/bin/lumenfold-server leads to /opt/lf, then to share/lumenfold
    // and assets below it.
    const auto candidates = Options::mapCandidates("/opt/lf/bin/lumenfold-server", "/data");
    ASSERT_EQ(candidates.size(), 3u);
    EXPECT_EQ(candidates[0], "/data/Example Chunk.png");
    EXPECT_EQ(candidates[1], "/opt/lf/share/lumenfold/Example Chunk.png");
    EXPECT_EQ(candidates[2], "/opt/lf/assets/Example Chunk.png");
    // With neither a program path nor a data folder there is nowhere to look, and the list is
    // empty rather than made of relative paths.
    EXPECT_EQ(Options::mapCandidates("", "").size(), 0u);
    // None of the candidates is expected to exist on the machine. The error has to name a place
    // that was searched and the option that gets round the search.
    try {
        (void)Options::findMap(candidates);
        ADD_FAILURE() << "found a map that is not there";
    } catch (const std::runtime_error& error) {
        EXPECT_THAT(error.what(), HasSubstr("'/opt/lf/share/lumenfold/Example Chunk.png'"));
        EXPECT_THAT(error.what(), HasSubstr("--map"));
    }
}
