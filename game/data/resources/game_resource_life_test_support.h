/*
 * Supplies test doubles that do no real work: each call is written down and answered with a result
 * the test can set. Most of them write to one shared CNeighbourLog, so a test can compare the
 * order of steps across all neighbours and caches as a single list of strings. The doubles keep a
 * plain pointer to that log, which must outlive them. Sound banks are the exception and keep their
 * own list, so their calls can't be placed among the others.
 */
#pragma once
// Doubles for the manager's life cycle and the load queue: neighbours that
// log their start and stop, the world sub-manager and battle world, sound
// banks, and a loader that logs which cache loaded and unloaded what.
#include <string>
#include <vector>

#include "game/data/resources/game_resource_requests_test_support.h"

namespace test {

class CNeighbourLog {
 public:
  std::vector<std::string> entries;
  void Add(std::string entry) { entries.push_back(std::move(entry)); }
};

// The name comes first in each entry, so several neighbours can share a log and still be told
// apart.
class CFakeNeighbour final : public IResourceNeighbour {
 public:
  CFakeNeighbour(CNeighbourLog* log, std::string name) : m_log(log), m_name(std::move(name)) {}
  bool Start() override {
    m_log->Add(m_name + " start");
    return startResult;
  }
  void Stop() override { m_log->Add(m_name + " stop"); }
  // Set to false to make this start fail; the entry is written before the result is returned, so a
  // failed start shows in the log too.
  bool startResult = true;

 private:
  CNeighbourLog* m_log;
  std::string m_name;
};

class CFakeResourceWorld final : public IResourceWorld {
 public:
  explicit CFakeResourceWorld(CNeighbourLog* log) : m_log(log) {
    // Each word tells where it was read from: row 2, word 3 holds 203.
    for (u32 r = 0; r < kBindRowCount; ++r)
      for (u32 w = 0; w < kBindRowWords; ++w) rows[r][w] = r * 100 + w;
  }
  bool CreateSubManager() override {
    m_log->Add("world create");
    return createResult;
  }
  bool IsSubManagerReady() override {
    m_log->Add("world ready");
    return readyResult;
  }
  void DestroySubManager() override { m_log->Add("world destroy"); }
  bool CreateBattleWorld(const S_BATTLE_WORLD_SETUP&, void*, void* object0, void* object1) override {
    m_log->Add("battle world create");
    // Keeps the two objects as they were at creation, so a test can see whether they were bound
    // before the battle world was made.
    boundAtCreation[0] = object0;
    boundAtCreation[1] = object1;
    return battleResult;
  }
  void DestroyBattleWorld() override { m_log->Add("battle world destroy"); }
  void BindScene(void*) override { m_log->Add("bind scene"); }
  // Null past the last row, so a caller that walks too far is told and does not read foreign
  // memory.
  const u32* GetBindRow(u32 n) override { return n < kBindRowCount ? rows[n] : nullptr; }

  bool createResult = true, readyResult = true, battleResult = true;
  u32 rows[kBindRowCount][kBindRowWords];
  void* boundAtCreation[2] = {};

 private:
  CNeighbourLog* m_log;
};

class CFakePendingLoads final : public IResourcePendingLoads {
 public:
  CFakePendingLoads(CNeighbourLog* log, std::string name) : m_log(log), m_name(std::move(name)) {}
  void Create() override { m_log->Add(m_name + " create"); }
  bool ProcessPending() override {
    m_log->Add(m_name + " process");
    return processResult;
  }
  void Stop() override { m_log->Add(m_name + " stop"); }
  bool processResult = true;

 private:
  CNeighbourLog* m_log;
  std::string m_name;
};

class CFakeRenderSetup final : public IResourceRenderSetup {
 public:
  explicit CFakeRenderSetup(CNeighbourLog* log) : m_log(log) {}
  // There is no scene in these tests, so code that takes one from here must manage with null.
  orgl::CScene* GetScene() override { return nullptr; }
  void BindModelDrawer() override { m_log->Add("render bind drawer"); }
  void ResetDrawTargets() override { m_log->Add("render reset targets"); }
  // Leaves no entry, so the log can't show that the drawer was released.
  void ReleaseModelDrawer() override {}

 private:
  CNeighbourLog* m_log;
};

class CFakeStageEnvironment final : public IResourceStageEnvironment {
 public:
  explicit CFakeStageEnvironment(CNeighbourLog* log) : m_log(log) {}
  void Start() override { m_log->Add("environment start"); }
  void Stop() override { m_log->Add("environment stop"); }
  bool CreateSupport() override {
    m_log->Add("environment support");
    return supportResult;
  }
  void Teardown() override { m_log->Add("environment teardown"); }
  bool supportResult = true;

 private:
  CNeighbourLog* m_log;
};

// Adds and removals share one list, which keeps their order relative to each other.
class CFakeSoundBanks final : public ISoundBankLoads {
 public:
  void AddBank(u32 bank) override { calls.push_back({true, bank}); }
  void RemoveBank(u32 bank) override { calls.push_back({false, bank}); }
  struct SCall {
    bool add;
    u32 bank;
    bool operator==(const SCall&) const = default;
  };
  std::vector<SCall> calls;
};

// Loads every id except `failing` and logs "<name> load|unload <id>".
template <class TPayload>
class CLoggingLoader final : public TResourceLoader<TPayload> {
 public:
  using Entry = typename TResourceLoader<TPayload>::Entry;
  CLoggingLoader(CNeighbourLog* log, std::string name) : m_log(log), m_name(std::move(name)) {}
  u32 Load(u32 id, Entry* out, orgl::CScene*, u32, u32) override {
    m_log->Add(m_name + " load " + std::to_string(id));
    // The load is logged before it is refused, and a refused load leaves the entry untouched.
    if (id == failing) return 0;
    if (fill) fill(id, &out->payload);
    // The address only serves as a handle that is not null. It points into the loader, so the
    // loader must live as long as its entries.
    out->handle = &m_mark;
    return 1;
  }
  void Unload(u32 id, Entry* entry) override {
    m_log->Add(m_name + " unload " + std::to_string(id));
    // Only the handle is cleared; what fill put into the payload stays.
    entry->handle = nullptr;
  }
  // No ordinary id has this value, so nothing fails until a test names an id.
  u32 failing = ~0u;
  // A plain function pointer, so a lambda given here can't capture anything.
  void (*fill)(u32 id, TPayload* payload) = nullptr;

 private:
  CNeighbourLog* m_log;
  std::string m_name;
  u32 m_mark = 0;
};

}  // namespace test
