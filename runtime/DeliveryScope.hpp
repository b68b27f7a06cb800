// Marks a running delivery, so that components destroyed by its handlers are deleted only once the
// outermost delivery is over: the delivery's snapshot still holds their entries and their handlers.
#pragma once

#include "runtime/EntitySystem.hpp"

namespace Drovel {

class DeliveryScope final {
public:
    explicit DeliveryScope(EntitySystem& system) : system(system) { ++system.deliveryDepth; }
    ~DeliveryScope() {
        if (--system.deliveryDepth == 0 && !system.pendingDeletions.empty())
            system.finishDeliveries();
    }
    DeliveryScope(const DeliveryScope&) = delete;
    DeliveryScope& operator=(const DeliveryScope&) = delete;

private:
    EntitySystem& system;
};

} // namespace Drovel
