// The object manager: the one factory of map objects, their ids and four
// lists (one per category), lookup, filtering, deletion, the passes over all
// buildings, and saving and loading every object at its id.
#pragma once

#include "data/load_result.h"

#include "world/map_object.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class SpecialTrackBase;
class World;

using MapObjectConstructor = std::function<std::unique_ptr<MapObject>(int32_t subtype)>;

// Registers the class that CreateMapObject builds for a pair. Subtype -1
// stands for every subtype of the category (categories 0 and 3). A later
// registration replaces an earlier one.
void RegisterMapObjectClass(int32_t category, int32_t subtype, MapObjectConstructor constructor);
void RegisterMapObjectClass(World& world, int32_t category, int32_t subtype,
                            MapObjectConstructor constructor);
// Whether the pair is one the factory knows (whatever class is registered).
bool IsKnownObjectKind(int32_t category, int32_t subtype);

// Builds an object of the pair and registers it: with id 0xFFFFFFFF in the
// lowest free slot of its category, else in the slot the id names (which
// must be free). Null for an unknown pair or an unusable id.
MapObject* CreateMapObject(int32_t category, int32_t subtype, ObjectHandle id = 0xFFFFFFFFu);
MapObject* CreateMapObject(World& world, int32_t category, int32_t subtype, ObjectHandle id = 0xFFFFFFFFu);

MapObject* MapObjectFromId(ObjectHandle id);
MapObject* MapObjectFromId(World& world, ObjectHandle id);
// Points every object of the world back at it, after its contents came
// from another world.
void RehomeMapObjects(World& world);
MapObject* BuildingFromId(ObjectHandle id);
MapObject* BuildingFromId(World& world, ObjectHandle id);
MapObject* MovingObjectFromId(ObjectHandle id);
MapObject* MovingObjectFromId(World& world, ObjectHandle id);
void DeleteMapObject(ObjectHandle id);
void DeleteMapObject(World& world, ObjectHandle id);
void DeleteAllMapObjects();
void DeleteAllMapObjects(World& world);
// Counts the changes to the buildings: each building made or deleted, and
// each change a building reports of what derived counts read from it (a
// house's level or style). Derived counts keyed on it know when to recount.
uint64_t BuildingChangeCount();
uint64_t BuildingChangeCount(World& world);
void NoteBuildingChanged();
void NoteBuildingChanged(World& world);
// Counts the stations made and deleted (buildings of the station subtype):
// an answer that depends only on which ids name a station keys on it.
uint64_t StationChangeCount(World& world);
// After two worlds swapped their objects: both counts move past every value
// either had, so that no answer kept for one holds for the other's stations.
void NoteStationsSwapped(World& a, World& b);

inline constexpr uint32_t kSelectCategory = 1;
inline constexpr uint32_t kSelectSubtype = 2;
inline constexpr uint32_t kSelectOwner = 4;
// Objects of the category's list, in slot order, passing the tests mode
// selects.
void GetMapObjects(std::vector<MapObject*>& out, uint32_t mode, int32_t category, int32_t subtype,
                   int32_t owner);
void GetMapObjects(World& world, std::vector<MapObject*>& out, uint32_t mode, int32_t category,
                   int32_t subtype, int32_t owner);
// The objects of class T among objects, in their order.
template <class T>
std::vector<T*> ObjectsOfClass(const std::vector<MapObject*>& objects) {
    std::vector<T*> out;
    for (MapObject* o : objects)
        if (T* t = dynamic_cast<T*>(o))
            out.push_back(t);
    return out;
}
// The buildings of a subtype that are of class T, in slot order.
template <class T>
std::vector<T*> BuildingsOf(World& world, int32_t subtype) {
    std::vector<MapObject*> objects;
    GetMapObjects(world, objects, kSelectCategory | kSelectSubtype, kCategoryBuilding, subtype, 0);
    return ObjectsOfClass<T>(objects);
}
template <class T>
std::vector<T*> BuildingsOf(int32_t subtype) {
    std::vector<MapObject*> objects;
    GetMapObjects(objects, kSelectCategory | kSelectSubtype, kCategoryBuilding, subtype, 0);
    return ObjectsOfClass<T>(objects);
}
// The special tracks (objects of that class) among the buildings of the
// special-track subtype, in slot order: what BuildingsOf gives for that
// subtype, from a kept list of their slots instead of a pass over every
// building.
void GetSpecialTrackBuildings(std::vector<SpecialTrackBase*>& out);
void GetSpecialTrackBuildings(World& world, std::vector<SpecialTrackBase*>& out);
// Slots of a category's list, free ones included.
uint32_t MapObjectSlotCount(int32_t category);
uint32_t MapObjectSlotCount(World& world, int32_t category);
// A category's list itself, by slot (null where free), for a pass over
// every slot; a valid category only. It grows as objects are made, so a
// pass that makes or deletes objects reads its size again.
const std::vector<std::unique_ptr<MapObject>>& MapObjectSlots(World& world, int32_t category);

void UpdateBuildingsPeriod(World& world);
void UpdateBuildingsMonth(World& world);
void UpdateBuildingsMonth();
void UpdateBuildingsYear(World& world);
void UpdateBuildingsYear();
// Updates every building but those resting since their last Update.
void UpdateBuildings(World& world, uint32_t gameTimeMs);
// The building's Update is called again from the next pass on (called by a
// building whose change ends its rest).
void WakeBuildingUpdates(World& world, ObjectHandle id);
// Takes the marks off every building: only those listed as marked since
// the last clear are visited, not every building.
void ClearAllBuildingHighlights();
void ClearAllBuildingHighlights(World& world);
// Lists a building that has taken a mark (called by the building itself).
void NoteBuildingHighlighted(World& world, ObjectHandle id);

// The object section's chunks ("anz", "objs", then every object's own).
// Loading expects empty lists; it skips records that are unusable (index 0,
// an id of another category, a taken slot, an unknown pair), logging each.
// With checkRecords, a section whose record sets do not match its list (an
// object without records, records beyond the last object) is refused.
// World files are read without it: one written without the economy's
// object classes holds record sets that the game's classes read otherwise.
bool SaveMapObjects();
bool SaveMapObjects(World& world);
LoadResult LoadMapObjects(bool checkRecords = true);
LoadResult LoadMapObjects(World& world, bool checkRecords = true);
