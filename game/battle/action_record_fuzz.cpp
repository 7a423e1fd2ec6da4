// Arbitrary bytes as a layout's officer records (in the file's units, then
// converted as the loader converts them), the slot their sound events start
// at and the state of the character that runs one of them: the decoded views
// stay inside the action buffer and the effect table, the attack state takes
// the running record's window, places and hit timing, one step of the own
// volumes over a hit shape table from the bytes never reads past a joint
// array or the table, and the hits they register on a character of the
// other side stay within its two records.
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <span>
#include <vector>

#include "engine/effect/effect_test_support.h"
#include "game/battle/action_record_info.h"
#include "game/battle/attack_volume.h"
#include "game/battle/attack_volume_pass.h"
#include "game/battle/attack_volume_test_support.h"
#include "game/battle/character.h"
#include "game/battle/character_behaviour.h"
#include "game/battle/character_spatial_index.h"
#include "game/battle/projectile.h"
#include "game/data/resources/battle_layout.h"
#include "tools/fixtures/battle_params.h"
#include "tools/testing/fuzz.h"

namespace {

constexpr u32 kFuzzRecords = 4;
// Slots past the buffer's end: a first slot there lies outside it.
constexpr u32 kSlotsPastBuffer = 512;
constexpr u32 kBufferBytes = kActionSoundBufferSlots * kActionSoundSlotBytes;

struct SActionRecordFuzzHead {
  u16 firstSlot;
  u16 effectTableCount;
  u8 running;   // the record the owner runs
  u8 status22;  // the extra weapon-bone counter's level; 255: no status 22
  u8 bits;      // 0 target range, 1 counted weapon bones, 2 alternate effects, 3 next-bone model, 4 attacking
  u8 spare;
  f32 motionTime;
  f32 step;
  f32 victimX, victimZ;
  u16 jointCounts[3];
};

volatile u32 g_actionRecordSink = 0;

bool Within(const u8* p, u32 bytes, std::span<const u8> buffer) {
  const auto at = reinterpret_cast<uintptr_t>(p), begin = reinterpret_cast<uintptr_t>(buffer.data());
  return at >= begin && at - begin <= buffer.size() && bytes <= buffer.size() - (at - begin);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  SActionRecordFuzzHead head;
  constexpr size_t kRecordBytes = sizeof(S_OFFICER_RECORD);
  if (size < sizeof(head) + kFuzzRecords * kRecordBytes) return 0;
  std::memcpy(&head, data, sizeof(head));
  const std::span<const u8> shapeFile(data + sizeof(head) + kFuzzRecords * kRecordBytes,
                                      size - sizeof(head) - kFuzzRecords * kRecordBytes);
  SHitShapeTable shapes;
  if (!ReadHitShapeTable(shapeFile, &shapes)) shapes = {};

  // The layout's officers as the loader leaves them: converted, their sound
  // slots pointing into the action buffer (or, from the data, past it).
  static std::vector<u8> slotBlock(size_t{kActionSoundBufferSlots + kSlotsPastBuffer} * kActionSoundSlotBytes, 0x5A);
  const std::span<const u8> soundBuffer(slotBlock.data(), kBufferBytes);
  std::vector<S_LAYOUT_OFFICER> officers(kFuzzRecords);
  for (u32 i = 0; i < kFuzzRecords; ++i) {
    std::memcpy(&officers[i].record, data + sizeof(head) + i * kRecordBytes, kRecordBytes);
    ConvertOfficerRecord(&officers[i].record);
    const u32 slot = head.firstSlot % (kActionSoundBufferSlots + kSlotsPastBuffer);
    officers[i].firstAction = reinterpret_cast<S_ACTION_SLOT*>(slotBlock.data() + size_t{slot} * kActionSoundSlotBytes);
  }
  const auto* records = reinterpret_cast<const ActionRecord*>(officers.data());
  const SActionRecordInfo* infos = BindActionRecordInfos({records, kFuzzRecords, soundBuffer, head.effectTableCount});
  if (!infos) __builtin_trap();
  for (u32 i = 0; i < kFuzzRecords; ++i) {
    const SActionRecordInfo& info = infos[i];
    if (FindActionRecordInfo(&records[i]) != &info) __builtin_trap();
    if (info.soundEvents && (!Within(info.soundEvents, info.soundEventBytes, soundBuffer) ||
                             info.soundEventBytes % kActionSoundSlotBytes != 0))
      __builtin_trap();
    for (u8 b : info.SoundEvents()) g_actionRecordSink = g_actionRecordSink + b;
    if (info.effectCount && (info.firstEffect >= head.effectTableCount ||
                             info.effectCount > head.effectTableCount - info.firstEffect))
      __builtin_trap();
    if (!std::isfinite(info.attack.rehitTime)) __builtin_trap();
  }

  // The owner runs one record with its four own volumes at the head of its
  // list; its victim stands near, on the other side.
  static orgl::test::CTestHeap heap{u64{2} << 20};
  CCharacterSpatialIndex index;
  if (!heap.Get() || !index.Init(heap.Get(), 8)) {
    ReleaseActionRecordInfos();
    return 0;
  }
  const orgl::S_FLOAT_VECTOR4 origin{0.0f, 0.0f, 0.0f, 1.0f};
  index.ResetHalf(0, &origin, nullptr);
  auto owner = std::make_unique<CCharacter>();
  auto victim = std::make_unique<CCharacter>();
  const ActionRecord& running = records[head.running % kFuzzRecords];
  owner->m_action.actionSlots[owner->m_action.currentActionSlot].record = &running;
  owner->m_motionTime = head.motionTime;
  owner->m_stats.flags |= kCharaStatsInBattle | ((head.bits & 4) ? kCharaStatsAltEffects : 0);
  owner->m_stateB |= (head.bits & 1) ? kCharaStateBTargetRange : 0;
  owner->m_stateD |= (head.bits & 2) ? kCharaStateDCountedWeaponBones : 0;
  owner->m_stateA |= (head.bits & 16) ? kCharaStateAAttackState : 0;
  owner->m_bodyVisual.parameterFlags = (head.bits & 8) ? 0x8u : 0u;
  if (head.status22 != 255) {
    owner->m_status.flags |= u64{1} << 22;
    owner->m_status.level22 = head.status22;
  }
  owner->m_ordinal = 1;
  owner->m_stats.forceIndex = 0;
  victim->m_ordinal = 2;
  victim->m_stats.forceIndex = 1;
  victim->m_stats.maxLife = victim->m_stats.life = 1000;
  victim->m_position = victim->m_bodyCentre = {head.victimX, 0.0f, head.victimZ, 1.0f};
  victim->m_height = 100.0f;
  victim->m_bodyRadius = 30.0f;
  CProjectile volumes[4];
  for (u32 k = 0; k < 4; ++k) {
    volumes[k].volumeKind = static_cast<u16>(k);
    volumes[k].volumeOwner = owner.get();
    volumes[k].owner = owner.get();
    volumes[k].attackSerial = 100 + k;
    volumes[k].listNext = k + 1 < 4 ? &volumes[k + 1] : nullptr;
  }
  owner->m_projectiles.first = &volumes[0];
  owner->m_projectiles.last = &volumes[3];

  UpdateAttackState(owner.get());
  if (owner->m_shot.attackWindow != &AttackWindowOf(running)) __builtin_trap();
  const SActionRecordInfo& runningInfo = infos[head.running % kFuzzRecords];
  for (const CProjectile& v : volumes)
    if (v.hitTiming != &runningInfo.attack) __builtin_trap();

  // The body's joints (the character has no model here): up to 64 in each
  // of the three arrays, as many as the data asks for.
  GiveTestVolumeJoints(owner.get(), head.jointCounts);
  owner->m_bodyCentre = origin;
  index.InsertCharacter(0, MakeSpatialCharacterView(*victim), false);
  index.InsertCharacter(0, MakeSpatialCharacterView(*owner), false);
  UpdateAttackVolumes({index.GetHalf(0).quadTree, head.step, head.step, 0}, owner.get(), shapes);
  for (CProjectile& v : volumes) {
    if (v.hitCount > CProjectile::kHitListSize) __builtin_trap();
    for (u32 i = 0; i < v.hitCount; ++i)
      if (CCharacter* touched = v.hitList[i]) (void)RegisterHit(touched, &v, 0);
    v.hitCount = 0;
  }
  if (victim->m_hits.receivedHitCount > SCharaHits::kMaxHits || owner->m_hits.receivedHitCount != 0) __builtin_trap();

  owner->m_projectiles.first = owner->m_projectiles.last = nullptr;
  owner->m_action.actionSlots[owner->m_action.currentActionSlot].record = nullptr;
  index.Term();
  ReleaseActionRecordInfos();
  return 0;
}

// The fixture's attack: a window of 20 frames from frame 16, a hit value of
// 10 and no retry, its places on bones 0 and 1, running with its window open
// over a sphere that reaches the victim; then its sound slots and effect
// range inside their buffer and table, and a record whose window, retry and
// places are out of every range.
std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  namespace fx = talv::fixtures;
  auto record = [](f32 start, f32 length, f32 retry, u16 joint) {
    S_OFFICER_RECORD r{};
    auto put16 = [&r](size_t at, u16 v) { std::memcpy(reinterpret_cast<u8*>(&r) + at, &v, sizeof v); };
    auto put32 = [&r](size_t at, u32 v) { std::memcpy(reinterpret_cast<u8*>(&r) + at, &v, sizeof v); };
    auto putF = [&r](size_t at, f32 v) { std::memcpy(reinterpret_cast<u8*>(&r) + at, &v, sizeof v); };
    put16(8, 10);
    putF(16, start);
    putF(20, length);
    putF(24, retry);
    for (u16 k = 0; k < 4; ++k) put16(72 + 4 * k, static_cast<u16>(joint + k % 2));
    put16(260, 2);
    put16(264, 3);  // sound slots
    put16(266, 2);  // effect records
    put32(268, 4);  // the first effect record
    return r;
  };
  const S_OFFICER_RECORD plain = record(16.0f, 20.0f, 999.0f, 0);
  constexpr f32 kInfinity = std::numeric_limits<f32>::infinity();
  const S_OFFICER_RECORD wild = record(std::numeric_limits<f32>::quiet_NaN(), kInfinity, -kInfinity, 191);
  fx::ParamRecord sphere(sizeof(SHitShapeRecord));
  sphere.Put<u8>(1, 1).Put<i16>(8, 300).Put<u16>(14, 1);
  const std::vector<u8> shapes = fx::WriteParamRecordFile({sphere});
  auto seed = [&](const S_OFFICER_RECORD& running, u16 firstSlot, u16 effects, u8 bits) {
    SActionRecordFuzzHead head{};
    head.firstSlot = firstSlot;
    head.effectTableCount = effects;
    head.status22 = 255;
    head.bits = bits;
    head.motionTime = 0.4f;
    head.step = 1.0f / 60.0f;
    head.victimX = 50.0f;
    for (u16& count : head.jointCounts) count = 2;
    std::vector<u8> out(sizeof(head));
    std::memcpy(out.data(), &head, sizeof(head));
    for (u32 i = 0; i < kFuzzRecords; ++i) {
      const S_OFFICER_RECORD& r = i == 0 ? running : plain;
      const u8* bytes = reinterpret_cast<const u8*>(&r);
      out.insert(out.end(), bytes, bytes + sizeof(r));
    }
    out.insert(out.end(), shapes.begin(), shapes.end());
    return out;
  };
  return {seed(plain, 4, 8, 1 | 16), seed(plain, kActionSoundBufferSlots - 1, 5, 1 | 2 | 4 | 8),
          seed(wild, kActionSoundBufferSlots + 7, 0, 1 | 16)};
}
