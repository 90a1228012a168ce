#pragma once
// The owners of the town's buildings and people, each one instance built on first use from the
// Town's document.
#include <map>

class BaseTownBuilding;
class TownMan;

class BuildingsFactory {
public:
    static BuildingsFactory* GetInstance();
    static BuildingsFactory* PeekInstance() { return sInstance; }
    virtual ~BuildingsFactory();
    BuildingsFactory(const BuildingsFactory&) = delete;
    BuildingsFactory& operator=(const BuildingsFactory&) = delete;

    BaseTownBuilding* GetById(int id) const;  // null for an id that is not registered

    std::map<int, BaseTownBuilding*> mBuildings;

private:
    BuildingsFactory();
    static inline BuildingsFactory* sInstance = nullptr;
};

class TownManFactory {
public:
    static TownManFactory* GetInstance();
    static TownManFactory* PeekInstance() { return sInstance; }
    virtual ~TownManFactory();
    TownManFactory(const TownManFactory&) = delete;
    TownManFactory& operator=(const TownManFactory&) = delete;

    TownMan* GetById(int id) const;  // null for an id that is not registered

    std::map<int, TownMan*> mPeople;

private:
    TownManFactory();
    static inline TownManFactory* sInstance = nullptr;
};
