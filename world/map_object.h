// The base of everything that stands or moves on the map: an object id,
// category and subtype, a tile position, a type row, an owner and a
// highlight flag, with the hooks that the object manager, the calendar and
// the catchment passes call.
#pragma once

#include "world/object_pool.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

using ObjectHandle = uint32_t;

class Building;
class SpecialTrackBase;
class StationBase;
class World;

inline constexpr uint32_t kObjectIndexBits = 19;
inline constexpr uint32_t kObjectIndexMask = (1u << kObjectIndexBits) - 1;
inline constexpr int32_t kObjectCategoryCount = 4;
inline constexpr int32_t kNeutralOwner = 4;

inline constexpr ObjectHandle MakeObjectHandle(uint32_t category, uint32_t slot) {
    return (category << kObjectIndexBits) | (slot + 1);
}

enum ObjectCategory : int32_t {
    kCategoryPlain = 0,
    kCategoryBuilding = 1,
    kCategoryMoving = 2,
    kCategorySpan = 3,
};

class MapObject {
public:
    // An object belongs to the world it is made in; the object manager
    // sets it again when the object takes its slot.
    MapObject();
    MapObject(int32_t category, int32_t subtype);
    virtual ~MapObject() = default;
    MapObject(const MapObject&) = delete;
    MapObject& operator=(const MapObject&) = delete;

    // Objects come and go by the thousand with each world: they are kept
    // in the object pool (the size given back is the object's own class's).
    static void* operator new(std::size_t size) { return AllocateObjectBlock(size); }
    static void operator delete(void* block, std::size_t size) noexcept { ReleaseObjectBlock(block, size); }

    // The object as a building, for the code that tells buildings apart
    // every frame without a cast; null for any other object.
    virtual const Building* AsBuilding() const { return nullptr; }
    // The object as a station of the catchment passes, which look at many
    // tiles; null for any other object.
    virtual StationBase* AsStationBase() { return nullptr; }
    // The object as a special track; null for any other object.
    virtual SpecialTrackBase* AsSpecialTrack() { return nullptr; }

    // Calendar and time hooks, called on every building.
    virtual void OnNewPeriod() {}
    virtual void OnNewMonth() {}
    virtual void OnNewYear() {}
    virtual void Update(uint32_t gameTimeMs) { (void)gameTimeMs; }
    // Whether, just after its Update, the building's further Updates do
    // nothing until a change of its own wakes it (WakeBuildingUpdates): the
    // tick's pass then steps over it without touching it.
    virtual bool RestsAfterUpdate() const { return false; }

    // Transfers the object's chunks through the current stream, both
    // directions: the base's "gob1" first, then each class's own.
    virtual void Serialize() { SerializeOwnChunk(); }
    void Load() { Serialize(); }
    void Save() { Serialize(); }
    virtual void SerializeOwnChunk();
    // Loading, before an object's Load: the id its records name in their
    // "gob1" chunk, read without moving; none when the next chunk is another
    // or too short to hold it.
    static std::optional<ObjectHandle> PeekStoredId();

    virtual void FinishSetup() {}
    virtual void AddCatchmentLink(ObjectHandle building) { (void)building; }
    virtual void LinkNeighbourStation(ObjectHandle station) { (void)station; }
    virtual void RemoveCatchmentLink(ObjectHandle building) { (void)building; }
    // Sets the value of a link to a building the object already serves.
    virtual void SetCatchmentLinkValue(ObjectHandle building, uint32_t value) { (void)building, (void)value; }
    virtual uint32_t GetHighlight() const { return highlighted_; }
    // A building that takes a mark is listed with the object manager, so
    // that clearing the marks visits only the marked buildings.
    virtual void SetHighlight(uint32_t value);
    virtual bool IsSaved() const { return true; }
    // What the owner marks are drawn with: the object's alpha (opaque
    // unless the kind fades in) and whether it stands only provisionally,
    // still under construction.
    virtual uint8_t GetDrawAlpha() const { return 255; }
    virtual bool IsUnderConstruction() const { return false; }

    ObjectHandle GetId() const { return id_; }
    int32_t GetCategory() const { return category_; }
    // Whether the object is a moving object: set by that base's
    // constructor, so that the moving list's readers tell one without a cast.
    bool IsMovingObject() const { return moving_; }
    int32_t GetSubtype() const { return subtype_; }
    void GetPosition(int32_t& x, int32_t& y) const {
        x = x_;
        y = y_;
    }
    int32_t GetX() const { return x_; }
    int32_t GetY() const { return y_; }
    // Moves the object to tile (x, y); a class that keeps an index of where
    // its objects stand follows through PositionChanged.
    void SetPosition(int32_t x, int32_t y) {
        x_ = x;
        y_ = y;
        PositionChanged();
    }
    void SetTypeIndex(const int32_t& value) { typeIndex_ = value; }
    int32_t GetTypeIndex() const { return typeIndex_; }
    int32_t GetOwner() const { return owner_; }
    void SetOwner(int32_t slot) { owner_ = slot; }
    virtual void GetDebugText(std::string& out) const { (void)out; }
    virtual void GetInfoText(std::string& out) const { (void)out; }

    // Set by the manager when the object takes its slot; never by a file.
    void AssignId(ObjectHandle id) { id_ = id; }
    // The world the object stands in: its members reach the map, the
    // players and the hooks through it.
    World& GetWorld() const {
        if (!world_) [[unlikely]]
            NoWorld();
        return *world_;
    }
    // Set by the manager when the object takes its slot in a world, and
    // when the world's contents move to another.
    void AssignWorld(World& world) { world_ = &world; }

protected:
    void SetSubtypeForPlace(int32_t subtype) { subtype_ = subtype; }
    virtual void PositionChanged() {}

    ObjectHandle id_ = 0;
    int32_t category_ = 0;
    int32_t subtype_ = 0;
    int32_t x_ = -1;
    int32_t y_ = -1;
    int32_t typeIndex_ = -1;
    int32_t owner_ = kNeutralOwner;
    uint32_t highlighted_ = 0;
    bool moving_ = false;

private:
    // Stops the program: the object was made with no world bound.
    [[noreturn]] static void NoWorld();

    World* world_ = nullptr;
};
