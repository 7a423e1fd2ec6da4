// Arbitrary bytes as some of the battle parameter files (the others valid):
// the load refuses them or converts them, every shot record's hit timing is
// its decoded head, every look-up and append over the loaded tables stays
// inside them, and the release gives every block back.
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "game/battle/action_record_info.h"
#include "game/battle/battle_param_tables.h"
#include "game/data/fake_file_source.h"
#include "tools/fixtures/battle_params.h"
#include "tools/testing/fuzz.h"
#include "tools/testing/fuzz_heap.h"

namespace {

namespace fx = talv::fixtures;
volatile u32 g_paramSink = 0;

struct SParamFuzzWorld {
  CFakeFileSource source{&talv::FuzzFileHeap()};
  SParamFuzzWorld() { SetGameDataFileSource(&source, &talv::FuzzHeap()); }
};

// Reads every field of a record, so the sanitizers see a record past the file.
template <typename T>
void Touch(const T* record) {
  if (!record) return;
  u8 bytes[sizeof(T)];
  std::memcpy(bytes, record, sizeof bytes);
  for (u8 b : bytes) g_paramSink = g_paramSink + b;
}

}  // namespace

// Input: u16 mask of the slots (load order) that take fuzzed files, four
// look-up bytes, then the fuzzed files (SplitFuzzFiles).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static SParamFuzzWorld w;
  if (size < 6) return 0;
  const u32 mask = data[0] | (u32{data[1]} << 8);
  const u8* probe = data + 2;
  std::vector<std::vector<u8>> files;
  if (!talv::SplitFuzzFiles(data + 6, size - 6, static_cast<size_t>(std::popcount(mask)), &files)) return 0;
  auto minimal = fx::MinimalBattleParamFiles();
  size_t next = 0;
  for (u32 slot = 0; slot < fx::BattleParamFileIds().size(); ++slot) {
    const u32 id = fx::BattleParamFileIds()[slot];
    w.source.Set(id, (mask >> slot) & 1 ? files[next++] : minimal[id]);
  }

  const u32 fileBlocks = talv::FuzzFileHeap().CountUsedBlocks();
  {
    CBattleParamTables tables;
    (void)tables.Init(nullptr, nullptr);
    const bool loaded = tables.Load();
    // Every shot record's hit-timing head was decoded at load, as the
    // decoder decodes it, with a retry time that is a time or -1.
    for (u32 t = 0; loaded && t < 2; ++t) {
      const u32 count = tables.GetRecordCount(t == 0 ? CBattleParamTables::eSHOTS : CBattleParamTables::eSHOTS_2);
      for (u32 i = 0; i < count; ++i) {
        const ShotParam* shot = tables.GetShotParam(t * kSecondShotTableBase + i);
        const AttackData* timing = tables.GetShotHitTiming(shot);
        if (!shot || !timing) __builtin_trap();
        const AttackData decoded = DecodeShotHitTiming(*shot);
        if (!std::isfinite(timing->rehitTime) || timing->rehitTime != decoded.rehitTime ||
            timing->flags != decoded.flags || timing->value != shot->ownerLifeGain ||
            timing->reactionType != decoded.reactionType)
          __builtin_trap();
      }
    }
    for (u32 i = 0; i < 4; ++i) {
      const u32 id = probe[i] * 37u % 300u;
      Touch(tables.GetShotParam(id));
      Touch(tables.GetShotParam(kSecondShotTableBase + id));
      Touch(tables.GetShotTimeline(id));
      Touch(tables.GetModelSetParams(id));
      Touch(tables.GetActionParams(id));
      Touch(tables.GetEffectOffset(id));
      tables.AppendShotTimeline(id % 4, kSecondShotTableBase + probe[(i + 1) % 4]);
      tables.AppendShotTimeline(kSecondShotTableBase + id, probe[(i + 2) % 4] % 3);
      const ModelEntry* entries[CBattleParamTables::kMaxCollectedEntries] = {};
      const u32 count = tables.CollectModelEntries(probe[i], entries);
      for (u32 k = 0; k < count; ++k) g_paramSink = g_paramSink + static_cast<u32>(GetModelEntryModelId(k, probe[i] % 7, entries));
    }
    u32 commonSize = 0;
    if (const u8* common = tables.GetCommonRecord(&commonSize))
      for (u32 k = 0; k < commonSize; ++k) g_paramSink = g_paramSink + common[k];
    for (u32 f = 0; f < CBattleParamTables::eFILE_COUNT; ++f) {
      u32 fileSize = 0;
      if (const u8* bytes = tables.GetFileData(CBattleParamTables::EFile(f), &fileSize))
        g_paramSink = g_paramSink + bytes[fileSize - 1];
    }
  }
  if (talv::FuzzFileHeap().CountUsedBlocks() != fileBlocks) __builtin_trap();
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  fx::ParamRecord shot(fx::kShotRecordSize);
  shot.Put<f32>(24, 999.f).Put<u16>(168, 1).Put<u16>(172, 2).Put<f32>(176, 15.f);
  fx::ParamRecord timeline = fx::EmptyTimeline();
  fx::PutTimelineSlot(timeline, 0, 1, 30.f, 999.f, 3, 0);
  fx::PutTimelineSlot(timeline, 1, 1, 60.f, 10.f, 3, 1);
  std::vector<fx::ParamRecord> entries;
  for (i16 i = 0; i < 10; ++i) entries.push_back(fx::ModelEntryRecord(static_cast<i16>(i % 3), u8(i == 4), {i, 1437, 1438, -1, 5}));
  fx::ParamRecord offset = fx::IdentityEffectOffset();
  offset.Put<f32>(24, 45.f).Put<f32>(48, -1.f);
  // A second shot whose retry time is not a number: never again (-1).
  fx::ParamRecord unretried(fx::kShotRecordSize);
  unretried.Put<u16>(8, 25).Put<f32>(16, 2.f).Put<f32>(20, 1.f).Put<f32>(24, std::nanf(""));
  const std::vector<u8> shots = fx::WriteParamRecordFile({shot, unretried});
  const std::vector<u8> timelines = fx::WriteParamRecordFile({timeline, fx::EmptyTimeline(), timeline});
  // Slots: 3 shots, 4 second shots, 5 timelines, 6 second timelines, 8 model entries, 10 effect offsets.
  const u8 mask0 = (1 << 3) | (1 << 4) | (1 << 5) | (1 << 6), mask1 = (1 << 0) | (1 << 2);
  return {talv::JoinFuzzFiles({mask0, mask1, 0, 1, 2, 3},
                              {shots, shots, timelines, timelines, fx::WriteParamRecordFile(entries),
                               fx::WriteParamRecordFile({offset, fx::IdentityEffectOffset()})}),
          talv::JoinFuzzFiles({0, 0, 7, 8, 9, 10}, {}),
          talv::JoinFuzzFiles({1, 0, 0, 0, 0, 0}, {std::vector<u8>(40, 0xFF)})};
}
