/*
 * Produces the JSON text that binds the inputs to keys and joystick controls. One constant holds
 * the default layout, and text() either returns it as it stands or patches key names into a parsed
 * copy.
 */
#include "app/Binds.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace LUM::Binds {
namespace {

constexpr const char* defaults = R"({
    "Binds": ["Up", "Down", "Left", "Right", "Run", "Jump"],
    "Primary": [
        {"Input": "Up", "Key": {"Key": "W"}},
        {"Input": "Down", "Key": {"Key": "S"}},
        {"Input": "Left", "Key": {"Key": "A"}},
        {"Input": "Right", "Key": {"Key": "D"}},
        {"Input": "Run", "Key": {"Key": "LShift"}},
        {"Input": "Jump", "Key": {"Key": "Space"}}
    ],
    "Secondary": [
        {"Input": "Up", "Axis": {"Joystick": 0, "Axis": "Y-"}},
        {"Input": "Down", "Axis": {"Joystick": 0, "Axis": "Y+"}},
        {"Input": "Left", "Axis": {"Joystick": 0, "Axis": "X-"}},
        {"Input": "Right", "Axis": {"Joystick": 0, "Axis": "X+"}},
        {"Input": "Run", "Axis": {"Joystick": 0, "Axis": "Z+"}},
        {"Input": "Jump", "Button": {"Joystick": 0, "Button": 1}}
    ]
})";

} // namespace

bool isInput(const std::string& name) {
    return std::find(inputs.begin(), inputs.end(), name) != inputs.end();
}

std::string text(const std::map<std::string, std::string>& keys) {
    if (keys.empty())
        return defaults;
    // Parsed afresh on each call, so overrides from an earlier call never carry over.
    nlohmann::json binds = nlohmann::json::parse(defaults);
    for (nlohmann::json& entry : binds["Primary"]) {
        // An input absent from the map keeps its default key, and a map name that matches no entry
        // is ignored. Only the primary set is patched; the joystick set stays as written.
        const auto found = keys.find(entry["Input"].get<std::string>());
        if (found != keys.end())
            entry["Key"]["Key"] = found->second;
    }
    return binds.dump();
}

} // namespace LUM::Binds
