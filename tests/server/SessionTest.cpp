#include "server/Session.hpp"

#include "tests/server/TestClient.hpp"

#include <asio/executor_work_guard.hpp>
#include <asio/post.hpp>
#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <thread>

using namespace LUM::Server;
using namespace LUM::Server::Test;

namespace {

struct CountingOwner final : SessionOwner {
    std::atomic<int> frames{0};
    std::atomic<bool> ended{false};
    void onFrame(Session&, LUM::Network::Packet&) override { ++frames; }
    void onEnded(Session&, const std::string&, bool) override { ended = true; }
    // Flushes at once, as a worker would at the end of its turn.
    void onQueued(Session& queued) override {
        asio::post(queued.getExecutor(), [&queued] { queued.flush(); });
    }
};

// A session served on a loop of its own thread, with a test client at the other end.
class SessionTest : public testing::Test {
protected:
    // Runs `job` on the session's thread and waits for it.
    template <typename Job> auto onLoop(Job job) {
        std::packaged_task<decltype(job())()> task(std::move(job));
        auto result = task.get_future();
        asio::post(io, [&task] { task(); });
        return result.get();
    }
    void SetUp() override {
        asio::ip::tcp::acceptor acceptor(io, {asio::ip::make_address("127.0.0.1"), 0});
        client.emplace(acceptor.local_endpoint().port());
        const Session::Limits limits{70'000, 3, 1u << 20, 0};
        session = std::make_shared<Session>(acceptor.accept(), owner, limits, 1, 0);
        thread = std::thread([this] { io.run(); });
        onLoop([this] { session->start(); });
    }
    void TearDown() override {
        onLoop([this] { session->close(); });
        work.reset();
        thread.join();
    }

    asio::io_context io;
    asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
    CountingOwner owner;
    std::optional<TestClient> client;
    std::shared_ptr<Session> session;
    std::thread thread;
};

TEST_F(SessionTest, BuffersGiveBackTheRoomOfABurstOnceTrafficIsSmallAgain) {
    // A long line read in, then a large write out (a newcomer's greeting, a
    // backlog): each needs far more room than what follows.
    client->chat(std::string(60'000, 'a'));
    for (int i = 0; i < 500 && owner.frames == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(owner.frames, 1);
    const std::string burst(300'000, 'b');
    session->queue(burst);
    ASSERT_EQ(client->receiveBytes(burst.size()), burst);
    EXPECT_GE(onLoop([this] { return session->getBufferRoom(); }), burst.size());

    // Then steady small writes, each written before the next is queued.
    const std::string small(100, 'c');
    for (int i = 0; i < 100; ++i) {
        session->queue(small);
        ASSERT_EQ(client->receiveBytes(small.size()), small) << "write " << i;
    }
    EXPECT_LT(onLoop([this] { return session->getBufferRoom(); }), 16'384u);
    EXPECT_FALSE(owner.ended);
}

TEST_F(SessionTest, SharedBytesGoOutInTheOrderTheyWereQueuedBetweenItsOwn) {
    // Stretches of one copy that many sessions share, between frames of its own.
    const auto shared = std::make_shared<const std::string>("0123456789");
    onLoop([this, shared] {
        session->queue("a");
        session->queueShared(shared, 2, 5, false);
        session->queue("b");
        session->queueShared(shared, 7, 10, false);
        session->queueShared(shared, 0, 1, false);
        session->queue("c");
        return 0;
    });
    EXPECT_EQ(client->receiveBytes(10), "a234b7890c");
    EXPECT_FALSE(owner.ended);
}

} // namespace
