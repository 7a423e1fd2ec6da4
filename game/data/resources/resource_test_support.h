#pragma once
// Doubles for the resource caches' tests, fuzzers and benchmarks: a loader
// that records its calls, extra content in memory, motion-flag rows and the
// event-scene switch, and the release level set for one test.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "game/data/resource_release_level.h"
#include "game/data/resources/resource_cache.h"
#include "game/data/resources/resource_lookups.h"
#include "game/data/resources/resource_services.h"

namespace test {

struct SFakePayload {
  u32 value;
};

struct SLoaderCall {
  u32 id, a, b;
  const void* loader;
};

// Loads every id except those in `failing`; the payload is the id.
class CFakeResourceLoader final : public TResourceLoader<SFakePayload> {
 public:
  u32 Load(u32 id, Entry* out, orgl::CScene*, u32 a, u32 b) override {
    calls.push_back({id, a, b, this});
    if (failing.count(id)) return 0;
    out->payload.value = id;
    out->handle = &handleMark;
    return 1;
  }
  void Unload(u32 id, Entry* entry) override {
    unloads.push_back(id);
    entry->payload.value = 0;
    entry->handle = nullptr;
  }
  std::vector<SLoaderCall> calls;
  std::vector<u32> unloads;
  std::set<u32> failing;
  u32 handleMark = 0;
};

// Sets the release level for its lifetime, 0 again after.
class CReleaseLevelScope {
 public:
  explicit CReleaseLevelScope(i32 level) { Set(level); }
  ~CReleaseLevelScope() { Set(0); }
  CReleaseLevelScope(const CReleaseLevelScope&) = delete;
  CReleaseLevelScope& operator=(const CReleaseLevelScope&) = delete;
  static void Set(i32 level) {
    while (GetResourceReleaseLevel() > level) LowerResourceReleaseLevel();
    while (GetResourceReleaseLevel() < level) RaiseResourceReleaseLevel();
  }
};

class CFakeExtraContent final : public IExtraContentSource {
 public:
  void Set(u32 kind, u32 index, std::vector<u8> stored) { entries[{kind, index}] = std::move(stored); }
  bool HasEntry(u32 kind, u32 index) override { return entries.count({kind, index}) != 0; }
  void* ReadEntry(u32 kind, u32 index, orgl::IMemoryAllocator* allocator, u64* size) override {
    auto it = entries.find({kind, index});
    if (it == entries.end()) return nullptr;
    void* block = allocator->AllocAligned(it->second.empty() ? 1 : it->second.size(), 16, &orgl::kAllocInfoGame);
    if (!block) return nullptr;
    if (!it->second.empty()) std::memcpy(block, it->second.data(), it->second.size());
    if (size) *size = it->second.size();
    return block;
  }
  std::map<std::pair<u32, u32>, std::vector<u8>> entries;
};

class CFakeMotionFlags final : public IMotionFlagRows {
 public:
  u8 GetMotionFlagByte(u32 row, u32 byte) override {
    auto it = bytes.find({row, byte});
    return it == bytes.end() ? 0 : it->second;
  }
  std::map<std::pair<u32, u32>, u8> bytes;
};

class CFakeTextureSwitch final : public IEventSceneTextureSwitch {
 public:
  bool IsTextureSwitchOn() override { return on; }
  bool on = false;
};

// The battle world's tables for the battle layout loader; the effect
// parameter table is a 16-byte block of the given allocator, officer i's
// parameters start at 2 i and the table holds 2 per officer.
class CFakeBattleLayoutWorld final : public IBattleLayoutWorld {
 public:
  struct SReassign {
    u32 personId, oldPersonId;
    f32 oldFloat;
  };
  const u8* GetBattleRow(u32 n) override {
    auto it = battleRows.find(n);
    return it == battleRows.end() ? nullptr : it->second.data();
  }
  const u16* GetSubstitutionBlock(u32 n, u32* count) override {
    auto it = substitutions.find(n);
    if (it == substitutions.end()) return nullptr;
    *count = static_cast<u32>(it->second.size());
    return it->second.data();
  }
  u8* GetPersonRows(u32 table, u32* rowCount) override {
    std::vector<u8>& rows = persons[table & 1];
    *rowCount = static_cast<u32>(rows.size() / 256);
    return rows.empty() ? nullptr : rows.data();
  }
  void ReassignPerson(u32 personId, u32 oldPersonId, f32 oldFloat) override {
    reassigned.push_back({personId, oldPersonId, oldFloat});
  }
  void* CreateEffectParamTable(orgl::IMemoryAllocator* allocator) override {
    void* table = allocator->AllocAligned(16, 16, &orgl::kAllocInfoGame);
    if (table) std::memset(table, 0, 16);
    return table;
  }
  bool FillEffectParamTable(void* table, u32 fileId, u32* firstIndices, u32 officerCount,
                            orgl::IMemoryAllocator*) override {
    filledFrom.push_back(fileId);
    for (u32 i = 0; i < officerCount; ++i) firstIndices[i] = 2 * i;
    const u32 count = 2 * officerCount;
    std::memcpy(table, &count, sizeof(count));
    return true;
  }
  u32 GetEffectParamCount(const void* table) override {
    u32 count;
    std::memcpy(&count, table, sizeof(count));
    return count;
  }
  void DestroyEffectParamTable(void* table, orgl::IMemoryAllocator* allocator) override { allocator->Free(table); }

  // Battle row n with bit 0 of +16 and the four extra troop file words.
  void SetExtraTroops(u32 n, std::vector<u16> files) {
    std::vector<u8>& row = battleRows[n];
    row.assign(144, 0);
    row[16] = 1;
    files.resize(4, 0xFFFF);
    for (u32 k = 0; k < 4; ++k) std::memcpy(row.data() + 104 + 2 * k, &files[k], 2);
  }
  // Person `id`'s row (table by id) names officer `officer` at +254.
  void SetPerson(u32 id, u16 officer, u32 rows = 0) {
    const u32 table = id < 5000 ? 0 : 1, row = table ? id - 5000 : id;
    std::vector<u8>& t = persons[table];
    if (t.size() < (std::max(row + 1, rows)) * 256u) t.resize(std::max(row + 1, rows) * 256u, 0xFF);
    std::memcpy(t.data() + u64{row} * 256 + 254, &officer, 2);
  }

  std::map<u32, std::vector<u8>> battleRows;
  std::map<u32, std::vector<u16>> substitutions;
  std::vector<u8> persons[2];
  std::vector<SReassign> reassigned;
  std::vector<u32> filledFrom;
};

// Installs the services and the file tables for its lifetime.
struct CResourceServicesScope {
  CFakeExtraContent extraContent;
  CFakeMotionFlags motionFlags;
  CFakeTextureSwitch textureSwitch;
  std::unique_ptr<S_RESOURCE_FILE_TABLES> tables =
      std::make_unique<S_RESOURCE_FILE_TABLES>(GetDefaultResourceFileTables());

  CResourceServicesScope() {
    g_ResourceServices = {&motionFlags, &textureSwitch, nullptr, &extraContent};
    SetResourceFileTables(tables.get());
  }
  ~CResourceServicesScope() {
    g_ResourceServices = {};
    SetResourceFileTables(nullptr);
  }
  CResourceServicesScope(const CResourceServicesScope&) = delete;
  CResourceServicesScope& operator=(const CResourceServicesScope&) = delete;
};

}  // namespace test
