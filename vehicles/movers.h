// The object classes of the movers that are no company vehicles: the town
// cars, the farm animals and the field machines, registered with the object
// manager of the current world.
#pragma once

class World;

void RegisterMoverClasses();
void RegisterMoverClasses(World& world);
void UnregisterMoverClasses();
