/*
 * Fills the vehicles' hook table with lambdas that turn a building handle into a factory and pass
 * the query or the withdrawal on to it.
 */
#include "economy/factory_cargo.h"

#include "economy/factory.h"
#include "transport/station.h"
#include "vehicles/vehicle_loading.h"
#include "world/object_manager.h"

#include <set>

namespace {

// Null when the handle names a building of another kind; the hooks answer that with null, 0.0 or
// no action.
Factory* FactoryOf(ObjectHandle id) {
    return dynamic_cast<Factory*>(BuildingFromId(id));
}

} // namespace

void InstallFactoryCargoHooks() {
    VehicleCargoHooks& hooks = GetVehicleCargoHooks();
    hooks.waiting = [](ObjectHandle id, bool mail) -> const std::map<ObjectHandle, uint32_t>* {
        const Factory* factory = FactoryOf(id);
        if (!factory)
            return nullptr;
        return mail ? &factory->GetMailWaiting() : &factory->GetPassengersWaiting();
    };
    hooks.take = [](ObjectHandle id, ObjectHandle destination, bool mail, uint32_t n) {
        if (Factory* factory = FactoryOf(id)) {
            if (mail)
                factory->TakeMail(destination, n);
            else
                factory->TakePassengers(destination, n);
        }
    };
    hooks.demand = [](ObjectHandle id, int32_t product) {
        const Factory* factory = FactoryOf(id);
        return factory ? factory->GetDemandFactor(product) : 0.0f;
    };
    hooks.takeProduct = [](const Station& station, int32_t product) {
        std::set<ObjectHandle> linked;
        station.GetLinkedFactories(linked);
        // Goes through the linked factories in handle order and stops at the first whose TakeUnit
        // succeeds, so one call takes at most one unit.
        for (ObjectHandle id : linked)
            if (Factory* factory = FactoryOf(id);
                factory && factory->ProducesProduct(product) && factory->TakeUnit(product))
                return true;
        return false;
    };
}
