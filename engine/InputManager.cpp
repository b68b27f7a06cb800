/*
 * Reads a JSON text into a separate map of bindings, checking it on the way, and applies that map
 * to the live inputs once the whole text has passed. The field helpers share one failure path,
 * which throws a message saying what was wrong. The inputs later come back to the manager for raw
 * state, which it fetches through four replaceable functions.
 */
#include "engine/InputManager.hpp"

#include "engine/KeyNames.hpp"

#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>
#include <vector>

namespace Vesk {

namespace {

using Json = nlohmann::json;

// Never returns, so callers can use a value right after the check that would have rejected it.
[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error("Input binds: " + what);
}

const Json& field(const Json& object, const char* name, const std::string& where) {
    if (!object.is_object())
        fail(where + " must be an object, not " + object.dump());
    const auto it = object.find(name);
    if (it == object.end())
        fail(where + " has no \"" + name + "\": " + object.dump());
    return *it;
}

std::string stringField(const Json& object, const char* name, const std::string& where) {
    const Json& value = field(object, name, where);
    if (!value.is_string())
        fail(where + "'s \"" + name + "\" must be a string, not " + value.dump());
    return value.get<std::string>();
}

unsigned numberField(const Json& object, const char* name, const std::string& where, unsigned limit) {
    const Json& value = field(object, name, where);
    // The value is compared at full width before it is narrowed: 4294967296 read straight into a
    // 32-bit unsigned would turn into 0 and pass. Negative and fractional numbers fail the type
    // test.
    if (!value.is_number_unsigned() || value.get<unsigned long long>() >= limit)
        fail(where + "'s \"" + name + "\" must be a whole number below " + std::to_string(limit) + ", not " +
             value.dump());
    return value.get<unsigned>();
}

const Json& arrayField(const Json& root, const char* name, bool required) {
    // Static, because a reference to it is returned when an optional list is absent; the caller's
    // loop then runs zero times.
    static const Json empty = Json::array();
    const auto it = root.find(name);
    if (it == root.end()) {
        if (required)
            fail(std::string("the text has no \"") + name + "\" list");
        return empty;
    }
    if (!it->is_array())
        fail(std::string("\"") + name + "\" must be a list, not " + it->dump());
    return *it;
}

// What the text asks for one input; a part left empty unbinds that part when it is applied.
struct Binding {
    std::optional<sf::Keyboard::Key> key;
    std::optional<Input::AxisBinding> axis;
    std::optional<Input::ButtonBinding> button;
};

Input::AxisBinding parseAxis(const Json& axis, const std::string& where) {
    const std::string text = stringField(axis, "Axis", where);
    // Calling back() on an empty string is undefined, so empty text takes '\0' and ends as an
    // unknown axis. "PovX-" splits into the name "PovX" and the sign '-', which selects the
    // negative half.
    const char sign = text.empty() ? '\0' : text.back();
    const auto parsed = (sign == '+' || sign == '-')
                            ? KeyNames::axisFromName(std::string_view(text).substr(0, text.size() - 1))
                            : std::nullopt;
    if (!parsed)
        fail(where + " names an unknown joystick axis \"" + text +
             "\" (expected X, Y, Z, R, U, V, PovX or PovY " + "followed by + or -)");
    return {numberField(axis, "Joystick", where, sf::Joystick::Count), *parsed, sign == '+'};
}

} // namespace

InputManager::InputManager()
    : keySource([](sf::Keyboard::Key key) { return sf::Keyboard::isKeyPressed(key); }),
      axisSource([](unsigned joystick, sf::Joystick::Axis axis) {
          // An unplugged joystick reads as centred, and its buttons as released, so binds on it
          // add nothing.
          return sf::Joystick::isConnected(joystick) ? sf::Joystick::getAxisPosition(joystick, axis) : 0.0f;
      }),
      buttonSource([](unsigned joystick, unsigned button) {
          return sf::Joystick::isConnected(joystick) && sf::Joystick::isButtonPressed(joystick, button);
      }),
      focusSource([] { return true; }) {}

namespace {

// The whole text read into bindings by input name, before any input is touched; throws on the first fault.
std::map<std::string, Binding> readBindings(const std::string& json) {
    Json root;
    try {
        root = Json::parse(json);
    } catch (const Json::parse_error& error) {
        // The library's parse error does not derive from std::runtime_error, so it is turned into
        // one here.
        fail(std::string("the text is not valid JSON (") + error.what() + ")");
    }
    if (!root.is_object())
        fail("the text must be a JSON object, not " + root.dump());

    std::map<std::string, Binding> bindings;
    for (const Json& name : arrayField(root, "Binds", true)) {
        if (!name.is_string())
            fail("\"Binds\" must list input names, not " + name.dump());
        // Indexing alone creates an empty binding, so a listed input without entries still comes
        // to exist, and a name listed twice counts once.
        bindings[name.get<std::string>()];
    }
    const auto bindingFor = [&](const Json& entry, const std::string& where) -> Binding& {
        const std::string name = stringField(entry, "Input", where);
        // Uses find because indexing would quietly add the unlisted name.
        const auto it = bindings.find(name);
        if (it == bindings.end())
            fail(where + " binds \"" + name + "\", which \"Binds\" does not list");
        return it->second;
    };

    for (const Json& entry : arrayField(root, "Primary", false)) {
        Binding& binding = bindingFor(entry, "a \"Primary\" entry");
        const std::string keyName =
            stringField(field(entry, "Key", "a \"Primary\" entry"), "Key", "a \"Key\"");
        binding.key = KeyNames::keyFromName(keyName);
        if (!binding.key)
            fail("unknown key name \"" + keyName + "\"");
    }
    for (const Json& entry : arrayField(root, "Secondary", false)) {
        const std::string where = "a \"Secondary\" entry";
        Binding& binding = bindingFor(entry, where);
        // An entry holding both is read as an axis and its button is ignored; two separate entries
        // can give one input both. bindingFor has already proved that entry is an object.
        if (entry.contains("Axis")) {
            binding.axis = parseAxis(entry["Axis"], "an \"Axis\"");
        } else if (entry.contains("Button")) {
            const Json& button = entry["Button"];
            binding.button = Input::ButtonBinding{
                numberField(button, "Joystick", "a \"Button\"", sf::Joystick::Count),
                numberField(button, "Button", "a \"Button\"", sf::Joystick::ButtonCount)};
        } else {
            fail(where + " has neither \"Axis\" nor \"Button\": " + entry.dump());
        }
    }
    return bindings;
}

} // namespace

void InputManager::parseBinds(const std::string& json) {
    const std::map<std::string, Binding> bindings = readBindings(json);
    // Everything parsed: only now touch the inputs, so a bad text leaves the old binds working. Inputs the
    // new text does not list become unbound rather than keeping stale keys.
    for (auto& [name, input] : inputs) {
        input->setKey(std::nullopt);
        input->setAxis(std::nullopt);
        input->setButton(std::nullopt);
    }
    for (const auto& [name, binding] : bindings) {
        Input& input = getBind(name);
        input.setKey(binding.key);
        input.setAxis(binding.axis);
        input.setButton(binding.button);
    }
}

Input& InputManager::getBind(const std::string& name) {
    // Indexing gives a new name a null slot, filled before the reference is returned; parseBinds
    // relies on that when it walks the map without null checks.
    auto& slot = inputs[name];
    if (!slot)
        slot = std::make_unique<Input>(*this, name);
    return *slot;
}

void InputManager::disable(bool value) {
    disabled = value;
}

bool InputManager::isActive() const {
    // An empty focus source counts as focused, while an empty key, axis or button source below
    // reads as nothing held. Testing first matters because calling an empty std::function throws.
    return !disabled && (!focusSource || focusSource());
}

bool InputManager::isKeyDown(sf::Keyboard::Key key) const {
    return keySource && keySource(key);
}

float InputManager::getAxisPosition(unsigned joystick, sf::Joystick::Axis axis) const {
    return axisSource ? axisSource(joystick, axis) : 0.0f;
}

bool InputManager::isButtonDown(unsigned joystick, unsigned button) const {
    return buttonSource && buttonSource(joystick, button);
}

} // namespace Vesk
