/*
 * Registers one Set and one Get handler for each statistic, each bound by reference to the field
 * it serves. The handlers reach straight into the component, so they must not be called once it is
 * gone.
 */
#include "hud/Soul.hpp"

#include "runtime/Message.hpp"

#include <boost/any.hpp>
#include <string>

namespace LUM::Components {

namespace {

template <class T> Drovel::RequestHandler setter(T& field) {
    return [&field](Drovel::Message& message) {
        // any_cast converts nothing: an int or double sent for a float field yields null and the
        // old value stays. Level and experience likewise need exactly std::uint32_t.
        if (const T* value = boost::any_cast<T>(&message.payload)) {
            field = *value;
        }
    };
}

template <class T> Drovel::RequestHandler getter(const T& field) {
    // Reads the field when asked, so the answer is the current value, not the one at registration.
    return [&field](Drovel::Message& message) {
        message.handle(field);
    };
}

} // namespace

Soul::Soul() : Drovel::Component(componentName) {}

Soul::~Soul() = default;

void Soul::onAttached() {
    requestMessage("Soul.SetHealth", setter(health), true);
    requestMessage("Soul.SetMaxHealth", setter(maxHealth), true);
    requestMessage("Soul.SetEnergy", setter(energy), true);
    requestMessage("Soul.SetMaxEnergy", setter(maxEnergy), true);
    requestMessage("Soul.SetLevel", setter(level), true);
    requestMessage("Soul.SetExperience", setter(experience), true);
    requestMessage("Soul.GetHealth", getter(health), false);
    requestMessage("Soul.GetMaxHealth", getter(maxHealth), false);
    requestMessage("Soul.GetEnergy", getter(energy), false);
    requestMessage("Soul.GetMaxEnergy", getter(maxEnergy), false);
    requestMessage("Soul.GetLevel", getter(level), false);
    requestMessage("Soul.GetExperience", getter(experience), false);
}

} // namespace LUM::Components
