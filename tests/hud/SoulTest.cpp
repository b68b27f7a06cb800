// A character's statistics: set by local messages to its entity, read by
// global questions, stored as given, and a Set of the wrong type ignored.

#include "hud/Soul.hpp"

#include "runtime/EntitySystem.hpp"

#include <boost/any.hpp>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>

namespace LUM::Components {
namespace {

// Each test gets a fresh system with two entities that have one Soul each, so a value set on one
// can be checked for leaking to the other.
class SoulTest : public ::testing::Test {
protected:
    SoulTest() {
        system.registerComponent(Soul::componentName, [] { return new Soul(); });
        first = system.createEntity();
        second = system.createEntity();
        system.addComponent(first, Soul::componentName);
        system.addComponent(second, Soul::componentName);
    }

    // Relies on the constructor having given the entity a Soul: front() needs a list that is not
    // empty, and static_cast does not check the type.
    Soul& soulOf(Drovel::EntityId entity) {
        return *static_cast<Soul*>(system.getEntityComponents(entity, Soul::componentName).front());
    }

    // Returns the message after delivery, with what the answering component wrote into it. Check
    // handled before reading the payload, which holds an answer only if some component took the
    // question.
    Drovel::Message ask(const std::string& question) {
        Drovel::Message message;
        system.sendGlobalMessage(system.getId(Drovel::RequestType::MessageName, question), message);
        return message;
    }

    Drovel::EntitySystem system;
    Drovel::EntityId first = 0;
    Drovel::EntityId second = 0;
};

TEST_F(SoulTest, FreshSoulAnswersZeroOfEachValuesType) {
    for (const char* question :
         {"Soul.GetHealth", "Soul.GetMaxHealth", "Soul.GetEnergy", "Soul.GetMaxEnergy"}) {
        const Drovel::Message reply = ask(question);
        ASSERT_TRUE(reply.handled) << question;
        // Given a pointer, any_cast returns null for another type instead of throwing, and it
        // matches the exact type only. A double or an int would therefore fail here even with the
        // value 0.
        const float* value = boost::any_cast<float>(&reply.payload);
        ASSERT_NE(value, nullptr) << question << " answers a float";
        EXPECT_EQ(*value, 0.0f);
    }
    for (const char* question : {"Soul.GetLevel", "Soul.GetExperience"}) {
        const Drovel::Message reply = ask(question);
        ASSERT_TRUE(reply.handled) << question;
        const std::uint32_t* value = boost::any_cast<std::uint32_t>(&reply.payload);
        ASSERT_NE(value, nullptr) << question << " answers a uint32";
        EXPECT_EQ(*value, 0u);
    }
}

TEST_F(SoulTest, SetStoresTheValueUncheckedAndOnlyOnTheAddressedEntity) {
    system.sendLocalMessage(first, "Soul.SetMaxHealth", 100.0f);
    // Health goes above the maximum of 100 on purpose: the value must be kept as 150 and not cut
    // down to the maximum.
    system.sendLocalMessage(first, "Soul.SetHealth", 150.0f);
    system.sendLocalMessage(first, "Soul.SetEnergy", 3.5f);
    system.sendLocalMessage(first, "Soul.SetMaxEnergy", 7.0f);
    system.sendLocalMessage(second, "Soul.SetLevel", std::uint32_t{12});
    system.sendLocalMessage(second, "Soul.SetExperience", std::uint32_t{4000});

    EXPECT_EQ(soulOf(first).getHealth(), 150.0f);
    EXPECT_EQ(soulOf(first).getMaxHealth(), 100.0f);
    EXPECT_EQ(soulOf(first).getEnergy(), 3.5f);
    EXPECT_EQ(soulOf(first).getMaxEnergy(), 7.0f);
    EXPECT_EQ(soulOf(first).getLevel(), 0u);
    EXPECT_EQ(soulOf(second).getLevel(), 12u);
    EXPECT_EQ(soulOf(second).getExperience(), 4000u);
    // The second entity was sent no health, so 0 here shows that the messages to the first one did
    // not reach it.
    EXPECT_EQ(soulOf(second).getHealth(), 0.0f);
}

TEST_F(SoulTest, TheFirstSoulAnswersAQuestionAndStopsTheDelivery) {
    system.sendLocalMessage(first, "Soul.SetHealth", 10.0f);
    system.sendLocalMessage(second, "Soul.SetHealth", 20.0f);
    const Drovel::Message reply = ask("Soul.GetHealth");
    ASSERT_TRUE(reply.handled);
    // Which of the two answers is not assumed. The payload is compared with the sender's own
    // health instead, so 10 from the first or 20 from the second both pass, but a mixture does
    // not.
    const auto* answering = dynamic_cast<Soul*>(reply.sender);
    ASSERT_NE(answering, nullptr);
    EXPECT_EQ(boost::any_cast<float>(reply.payload), answering->getHealth());
}

TEST_F(SoulTest, SetWithAnotherPayloadTypeIsIgnored) {
    system.sendLocalMessage(first, "Soul.SetHealth", 40.0f);
    system.sendLocalMessage(first, "Soul.SetLevel", std::uint32_t{3});
    // 99.0 is a double, and the plain 99 and 7 below are ints. boost::any converts nothing, so
    // even a number that would fit is the wrong type and must be dropped without an exception.
    EXPECT_NO_THROW(system.sendLocalMessage(first, "Soul.SetHealth", 99.0));
    EXPECT_NO_THROW(system.sendLocalMessage(first, "Soul.SetHealth", 99));
    EXPECT_NO_THROW(system.sendLocalMessage(first, "Soul.SetLevel", 7));
    EXPECT_NO_THROW(system.sendLocalMessage(first, "Soul.SetLevel", 7.0f));
    EXPECT_NO_THROW(system.sendLocalMessage(first, "Soul.SetExperience", std::string("lots")));
    // The earlier valid values must survive, which tells a message that was ignored from one that
    // reset the field to 0. Experience was never validly set, so it stays at its initial 0.
    EXPECT_EQ(soulOf(first).getHealth(), 40.0f);
    EXPECT_EQ(soulOf(first).getLevel(), 3u);
    EXPECT_EQ(soulOf(first).getExperience(), 0u);
}

} // namespace
} // namespace LUM::Components
