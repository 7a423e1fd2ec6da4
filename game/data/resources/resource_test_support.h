#pragma once
// Doubles for the resource caches' tests, fuzzers and benchmarks: a loader
// that records its calls, extra content in memory, motion-flag rows and the
// event-scene switch, and the release level set for one test.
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
