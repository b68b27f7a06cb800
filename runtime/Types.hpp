// Identifiers shared by the whole runtime: entity, component and request-name numbers, and request names.
#pragma once

#include <cstdint>
#include <string>

namespace Drovel {

// All three count up from 1 and are never reused; 0 always means "none".
using EntityId = std::uint32_t;
using ComponentId = std::uint32_t;
using NameId = std::uint32_t;

// Message names and component names live in separate name tables, so one text may have two ids.
enum class RequestType : std::uint32_t { MessageName = 0, ComponentName = 1 };

// A request name together with the name table it belongs to.
struct RequestId {
    RequestType type = RequestType::MessageName;
    std::string name;

    friend bool operator==(const RequestId&, const RequestId&) = default;
};

} // namespace Drovel
