#include "server/HandlerRoom.hpp"

#include <array>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <gtest/gtest.h>

using namespace LUM::Server;

namespace {

// A posted handler holds its room until it runs, and gives it back for the next post.
TEST(HandlerRoom, APostHoldsTheRoomUntilItsHandlerRuns) {
    asio::io_context loop;
    HandlerRoom room;
    for (int post = 0; post < 3; ++post) {
        bool ran = false;
        asio::post(loop, inRoom(room, [&ran] { ran = true; }));
        EXPECT_EQ(room.take(1), nullptr) << "the post did not take its memory from the room";
        loop.run();
        loop.restart();
        EXPECT_TRUE(ran);
        void* free = room.take(1);
        ASSERT_NE(free, nullptr) << "the room was not given back after post " << post;
        EXPECT_TRUE(room.give(free));
    }
}

// What does not fit, or comes while the room is held, still runs, from the heap.
TEST(HandlerRoom, WhatTheRoomCannotHoldStillRuns) {
    asio::io_context loop;
    HandlerRoom room;
    int ran = 0;
    std::array<char, HandlerRoom::size * 2> large{};
    asio::post(loop, inRoom(room, [&ran, large] { ran += 1 + large[0]; }));
    asio::post(loop, inRoom(room, [&ran] { ++ran; }));
    asio::post(loop, inRoom(room, [&ran] { ++ran; }));
    loop.run();
    EXPECT_EQ(ran, 3);
    void* free = room.take(1);
    EXPECT_NE(free, nullptr);
    EXPECT_FALSE(room.give(&ran)) << "memory that was not the room's was taken for it";
}

} // namespace
