// The battle layout loader over a full layout (144 officers, 512 troops of
// which 100 follow an officer, 1,536 actions), beside a plain copy of the
// same bytes. The load must stay under 2 ms on the loader thread.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "game/data/campaign_fakes.h"
#include "game/data/fake_file_source.h"
#include "game/data/resources/battle_layout.h"
#include "game/data/resources/resource_test_support.h"
#include "tools/fixtures/battle_layout.h"

namespace {

namespace fx = talv::fixtures;
// The four file ids are derived from this number, so the files set in the fixture and the loads
// must share it.
constexpr u32 kLayout = 10;

struct SFullLayout {
  CGameDataTestEnvironment env;
  ::test::CResourceServicesScope services;
  ::test::CFakeBattleLayoutWorld world;
  CFakeBattleHost battle;

  SFullLayout() {
    g_ResourceServices.battleWorld = &world;
    g_CampaignServices.battle = &battle;
    std::vector<fx::BlRecord> officers, troops, links;
    for (u16 i = 0; i < kMaxLayoutOfficers; ++i) {
      officers.push_back(fx::BlOfficer(i).Put<u16>(184, static_cast<u16>(i + 1)));
      links.push_back(fx::BlLink(i));
    }
    // Troops 0 to 99 follow the officer of their own index. The rest wrap round the officer table
    // and cycle a field through 0 to 4: troop 301 gets officer 13 and value 1.
    for (u16 i = 0; i < kMaxLayoutTroops; ++i)
      troops.push_back(i < 100 ? fx::BlTroop(i, i, kTroopFollowsOfficer) : fx::BlTroop(i, i % kMaxLayoutOfficers)
                                                                               .Put<u16>(14, static_cast<u16>(i % 5)));
    std::vector<fx::BlAction> actions;
    // Integer division spreads the slots evenly and keeps the keys ascending: with 1,536 slots and
    // 144 officers, slots 0 to 10 get key 0, slot 11 gets key 1 and the last slot key 143.
    for (u32 i = 0; i < kLayoutActionSlots; ++i)
      actions.push_back({.key = static_cast<u16>(i * kMaxLayoutOfficers / kLayoutActionSlots),
                         .group = static_cast<u16>(i % 12),
                         .target = 1,
                         .start = static_cast<u16>(i)});
    env.source.Set(GetBattleOfficerFileId(kLayout), fx::WriteOfficerFile(officers));
    env.source.Set(GetBattleTroopFileId(kLayout), fx::WriteTroopFile(troops));
    env.source.Set(GetBattleLinkFileId(kLayout), fx::WriteLinkFile(links));
    env.source.Set(GetBattleActionFileId(kLayout), fx::WriteActionFile(actions));
  }
  ~SFullLayout() {
    // Both globals point at members of this struct, so they are cleared before the members are
    // destroyed.
    g_CampaignServices.battle = nullptr;
    g_ResourceServices = {};
  }
};

void BM_LoadFullLayout(benchmark::State& state) {
  SFullLayout layout;
  CBattleLayoutLoader loader;
  loader.SetAllocator(&layout.env.mainHeap);
  for (auto _ : state) {
    // Each pass starts from a zeroed entry, so nothing carries over from the previous load.
    CBattleLayoutLoader::Entry entry{};
    if (!loader.Load(kLayout, &entry, nullptr, 0, 0)) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(entry.payload.troops);
    // Unloading inside the loop pairs every load with its release, so the time reported covers
    // both.
    loader.Unload(kLayout, &entry);
  }
}
BENCHMARK(BM_LoadFullLayout)->Unit(benchmark::kMicrosecond);

void BM_CopyLayoutBytes(benchmark::State& state) {
  SFullLayout layout;
  std::vector<std::vector<u8>> files;
  // The bytes are gathered before timing starts, so file lookup is not part of the baseline.
  for (u32 id : {GetBattleOfficerFileId(kLayout), GetBattleTroopFileId(kLayout), GetBattleLinkFileId(kLayout),
                 GetBattleActionFileId(kLayout)})
    files.push_back(layout.env.source.Get(id));
  for (auto _ : state) {
    for (const std::vector<u8>& f : files) {
      // A new vector each pass puts allocation, zero fill and release into the baseline beside the
      // copy itself.
      std::vector<u8> copy(f.size());
      std::memcpy(copy.data(), f.data(), f.size());
      benchmark::DoNotOptimize(copy.data());
    }
  }
}
BENCHMARK(BM_CopyLayoutBytes)->Unit(benchmark::kMicrosecond);

}  // namespace
