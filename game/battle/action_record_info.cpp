// The decoded action records: one decoder for the hit timing of actions and
// shots, and the index of the bound tables by record address.
#include "game/battle/action_record_info.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "game/battle/battle_param_tables.h"

namespace {

// Sound types 35 and above select no hit sound.
constexpr u16 kAttackSoundTypeNone = 65535;

struct SBoundTable {
  const ActionRecord* records = nullptr;
  u32 count = 0;
  std::unique_ptr<SActionRecordInfo[]> infos;
};

// Sorted by the records' address. Decodings replaced by a newer one stay in
// the retired list: a hit or a volume may still point at them this frame.
std::vector<SBoundTable> g_boundTables;
std::vector<std::unique_ptr<SActionRecordInfo[]>> g_retiredInfos;

uintptr_t AddressOf(const void* p) { return reinterpret_cast<uintptr_t>(p); }

}  // namespace

AttackData DecodeHitTiming(u64 flags, u16 value, u16 reactionType, f32 retryTime) {
  AttackData a;  // speeds 0, reaction ids 65535, category 0, guard damage 0, reaction speed 1
  a.flags = flags;
  a.value = value;
  a.reactionType = reactionType;
  a.rehitTime = std::isfinite(retryTime) ? retryTime : -1.0f;
  a.soundType = kAttackSoundTypeNone;
  return a;
}

AttackData DecodeActionHitTiming(const ActionRecord& r) {
  return DecodeHitTiming(r.flags, r.hitValue, r.reactionType, r.retryTime);
}

AttackData DecodeShotHitTiming(const ShotParam& s) {
  return DecodeHitTiming(s.WindowFlags(), s.ownerLifeGain, s.ReactionType(), s.timeC);
}

SActionRecordInfo DecodeActionRecordInfo(const ActionRecord& r, std::span<const u8> soundBuffer,
                                         u32 effectTableCount) {
  SActionRecordInfo info;
  info.attack = DecodeActionHitTiming(r);
  // The sound slots must lie whole in the buffer, on a slot boundary.
  const uintptr_t begin = AddressOf(soundBuffer.data()), end = begin + soundBuffer.size();
  const uintptr_t first = AddressOf(r.soundEvents);
  const u64 bytes = u64{r.soundEventCount} * kActionSoundSlotBytes;
  if (r.soundEvents && r.soundEventCount && r.soundEventCount <= kActionSoundBufferSlots && first >= begin &&
      first < end && (first - begin) % kActionSoundSlotBytes == 0 && bytes <= end - first) {
    info.soundEvents = r.soundEvents;
    info.soundEventBytes = static_cast<u32>(bytes);
  }
  if (r.effectCount && r.firstEffect < effectTableCount && r.effectCount <= effectTableCount - r.firstEffect) {
    info.firstEffect = r.firstEffect;
    info.effectCount = r.effectCount;
  }
  return info;
}

const SActionRecordInfo* BindActionRecordInfos(const SActionRecordSource& source) {
  if (!source.records || source.count == 0) return nullptr;
  auto decoded = std::make_unique<SActionRecordInfo[]>(source.count);
  for (u32 i = 0; i < source.count; ++i)
    decoded[i] = DecodeActionRecordInfo(source.records[i], source.soundBuffer, source.effectTableCount);
  auto at = std::lower_bound(g_boundTables.begin(), g_boundTables.end(), AddressOf(source.records),
                             [](const SBoundTable& t, uintptr_t a) { return AddressOf(t.records) < a; });
  if (at != g_boundTables.end() && at->records == source.records && at->count == source.count &&
      std::equal(decoded.get(), decoded.get() + source.count, at->infos.get()))
    return at->infos.get();
  // Tables whose records the new one overlaps were freed and their memory
  // reused: their decodings no longer describe anything.
  const uintptr_t newBegin = AddressOf(source.records), newEnd = newBegin + u64{source.count} * sizeof(ActionRecord);
  auto overlaps = [&](const SBoundTable& t) {
    const uintptr_t b = AddressOf(t.records), e = b + u64{t.count} * sizeof(ActionRecord);
    return b < newEnd && newBegin < e;
  };
  for (SBoundTable& t : g_boundTables)
    if (overlaps(t)) g_retiredInfos.push_back(std::move(t.infos));
  std::erase_if(g_boundTables, [](const SBoundTable& t) { return !t.infos; });
  at = std::lower_bound(g_boundTables.begin(), g_boundTables.end(), newBegin,
                        [](const SBoundTable& t, uintptr_t a) { return AddressOf(t.records) < a; });
  at = g_boundTables.insert(at, SBoundTable{source.records, source.count, std::move(decoded)});
  return at->infos.get();
}

const SActionRecordInfo* FindActionRecordInfo(const ActionRecord* record) {
  if (!record || g_boundTables.empty()) return nullptr;
  const uintptr_t a = AddressOf(record);
  auto after = std::upper_bound(g_boundTables.begin(), g_boundTables.end(), a,
                                [](uintptr_t x, const SBoundTable& t) { return x < AddressOf(t.records); });
  if (after == g_boundTables.begin()) return nullptr;
  const SBoundTable& t = *(after - 1);
  const u64 offset = a - AddressOf(t.records);
  if (offset % sizeof(ActionRecord) != 0 || offset / sizeof(ActionRecord) >= t.count) return nullptr;
  return &t.infos[offset / sizeof(ActionRecord)];
}

void ReleaseActionRecordInfos() {
  g_boundTables.clear();
  g_retiredInfos.clear();
}
