// A started game with the shipped data, two road stops, town factories of
// a test kind linked to them with passengers and mail waiting, and a bus
// bought and scheduled between the stops by commands.
#pragma once

#include "data/database.h"
#include "data/generated/route_tables.h"
#include "data/generated/vehicle_tables.h"
#include "gameloop/game.h"
#include "gameloop/new_game.h"
#include "gameloop/vehicle_commands.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "tests/vehicles/vehicle_fixture.h"
#include "transport/station.h"
#include "transport/station_layout.h"
#include "vehicles/schedule.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_loading.h"
#include "vehicles/vehicle_services.h"
#include "world/building.h"
#include "world/object_manager.h"
#include "world/player.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

// A town factory: a building of the factory subtype that the station hooks
// take for kind 5.
struct TestTownFactory : Building {
    TestTownFactory() : Building(1) {}
};

struct CargoFixture : VehicleGameTest {
    CargoFixture() {
        RegisterMapObjectClass(kCategoryBuilding, 1,
                               [](int32_t) { return std::make_unique<TestTownFactory>(); });
        savedStationHooks = GetStationHooks();
        GetStationHooks().factoryType = [](const MapObject& building) {
            return dynamic_cast<const TestTownFactory*>(&building) ? 5 : -1;
        };
        VehicleCargoHooks& cargo = GetVehicleCargoHooks();
        cargo.waiting = [this](ObjectHandle f, bool mail) -> const std::map<ObjectHandle, uint32_t>* {
            auto& table = mail ? mailWaiting : passengersWaiting;
            auto it = table.find(f);
            return it == table.end() ? nullptr : &it->second;
        };
        cargo.take = [this](ObjectHandle f, ObjectHandle d, bool mail, uint32_t n) {
            uint32_t& count = (mail ? mailWaiting : passengersWaiting)[f][d];
            count -= std::min(count, n);
        };
        cargo.demand = [](ObjectHandle, int32_t) { return 1.0f; };
        // The bus seats its own passengers in its first car.
        VehicleRow* bus = TestVehicleType(kBus, "Cargo bus", 0, 1);
        bus->CanCarryProduct = 1;
        bus->PassengerCapacity = 4;
        bus->MailCapacity = 2;
        bus->TractivePower = 100;
        bus->Reliability = 1;
        bus->RepairCostPerPercentage = 10;
        bus->RepairCostGrowingPerYear = 0.0f;
        Fund();
    }
    ~CargoFixture() override {
        DeleteAllMapObjects();
        RegisterMapObjectClass(kCategoryBuilding, 1, nullptr);
        GetStationHooks() = savedStationHooks;
        GetVehicleCargoHooks() = VehicleCargoHooks{};
    }

    static Station* RoadStop(int32_t x, int32_t y) { return TestStationOf(0, x, y); }

    static ObjectHandle Town(int32_t x, int32_t y) {
        auto* town = dynamic_cast<TestTownFactory*>(CreateMapObject(kCategoryBuilding, 1));
        if (!town)
            return 0;
        town->Place(x, y, 1, 2, 2, 1);
        return town->GetId();
    }

    // Stops a and b, a bus scheduled between them carrying the cargo of
    // the lists at each stop, with its cars laid out for the first stop.
    Vehicle* Line(std::vector<int32_t> atA, std::vector<int32_t> atB, int32_t type = kBus) {
        a = RoadStop(10, 20);
        b = RoadStop(40, 20);
        if (!a || !b)
            return nullptr;
        Vehicle* bus = Buy(type);
        if (!bus || !Schedule(*bus, {a, b}, {atA, atB}))
            return nullptr;
        bus->BuildMotionRecords();
        for (uint32_t i = 0; i < atA.size(); ++i)
            bus->SetCar(i, CarRecord{atA[i], 0, 0, -1, -1});
        return bus;
    }

    static constexpr int32_t kBus = 5;
    StationHooks savedStationHooks;
    Station* a = nullptr;
    Station* b = nullptr;
    std::map<ObjectHandle, std::map<ObjectHandle, uint32_t>> passengersWaiting;
    std::map<ObjectHandle, std::map<ObjectHandle, uint32_t>> mailWaiting;
};
