// Steps an owner's volumes over a hit shape table, a window record, joint
// counts and a shot record taken from the bytes, searching a small index
// of characters: shape and joint indices from the data never read past
// their tables, and a table file that does not hold its records is refused.
#include <array>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "engine/effect/effect_test_support.h"
#include "game/battle/attack_volume.h"
#include "game/battle/attack_volume_pass.h"
#include "game/battle/attack_volume_test_support.h"
#include "game/battle/character.h"
#include "game/battle/character_spatial_index.h"
#include "game/battle/projectile.h"
#include "tools/fixtures/battle_params.h"
#include "tools/testing/fuzz.h"

namespace {

struct SAttackVolumeFuzzHead {
  SAttackWindowHeader window;  // the owner's current action record's head
  u16 kindJoints[4];           // its weapon-bone places
  u16 jointCounts[3];
  u16 shapeIndex[4];
  u16 firedJoint;
  f32 attackTime;
  f32 step;
  u32 attackFlags;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  SAttackVolumeFuzzHead head;
  if (size < sizeof(head) + sizeof(ShotParam)) return 0;
  std::memcpy(&head, data, sizeof(head));
  ShotParam shot;
  std::memcpy(&shot, data + sizeof(head), sizeof(shot));
  const std::span<const u8> file(data + sizeof(head) + sizeof(shot), size - sizeof(head) - sizeof(shot));
  SHitShapeTable shapes;
  if (!ReadHitShapeTable(file, &shapes)) shapes = {};

  static orgl::test::CTestHeap heap{u64{2} << 20};
  CCharacterSpatialIndex index;
  if (!heap.Get() || !index.Init(heap.Get(), 8)) return 0;
  const orgl::S_FLOAT_VECTOR4 origin{0.0f, 0.0f, 0.0f, 1.0f};
  index.ResetHalf(0, &origin, nullptr);

  // Joint arrays of up to 64 each, as many as the data asks for.
  auto owner = std::make_unique<CCharacter>();
  auto other = std::make_unique<CCharacter>();
  GiveTestVolumeJoints(owner.get(), head.jointCounts);
  for (u32 k = 0; k < 4; ++k) owner->m_attackVolumes.shapeIndex[k] = head.shapeIndex[k];
  for (u32 k = 0; k < 4; ++k) owner->m_attackVolumes.joints[k] = head.kindJoints[k];
  owner->m_shot.attackWindow = &head.window;
  owner->m_shot.attackTime = head.attackTime;
  owner->m_shot.attackFlags = head.attackFlags;
  const orgl::S_FLOAT_VECTOR4 homing{50.0f, 10.0f, 50.0f, 1.0f};
  owner->m_attackVolumes.homingTarget = &homing;
  other->m_bodyCentre = {20.0f, 0.0f, 10.0f, 1.0f};
  other->m_height = 100.0f;
  other->m_bodyRadius = 30.0f;
  other->m_stats.forceIndex = 1;
  index.InsertCharacter(0, MakeSpatialCharacterView(*other), false);
  index.InsertCharacter(0, MakeSpatialCharacterView(*owner), false);

  CProjectile volumes[5];
  for (u32 i = 0; i < 5; ++i) {
    volumes[i].volumeKind = static_cast<u16>(i);
    volumes[i].volumeOwner = owner.get();
    volumes[i].listNext = i + 1 < 5 ? &volumes[i + 1] : nullptr;
  }
  volumes[4].shot = &shot;
  volumes[4].volumeJoint = head.firedJoint;
  volumes[4].lifetime = 0.5f;
  volumes[4].flags = head.attackFlags & ((1u << 11) | (1u << 20));
  std::array<CCharacter*, kExternalHitListSize> external{};
  if (head.attackFlags & (1u << 31)) volumes[1].externalHitList = external.data();
  owner->m_projectiles.first = &volumes[0];

  const f32 step = head.step;
  for (u32 frame = 0; frame < 6; ++frame) {
    UpdateAttackVolumes({index.GetHalf(0).quadTree, step, step, frame}, owner.get(), shapes);
    for (CProjectile& v : volumes) {
      if (v.hitCount > (v.externalHitList ? kExternalHitListSize : CProjectile::kHitListSize)) __builtin_trap();
      v.hitCount = 0;
    }
  }
  owner->m_projectiles.first = nullptr;
  for (CProjectile& v : volumes) v.externalHitList = nullptr;
  index.Term();
  return 0;
}

// An attack whose four own kinds follow joints of all three arrays and take
// a sphere, a capsule, a box and a mirrored box, with a fired shot; then the
// same with an external hit list and the fired volume's flags.
std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  namespace fx = talv::fixtures;
  SAttackVolumeFuzzHead head{};
  head.window.activeFrom = 0.0f;
  head.window.activeUntil = 1.0f;
  const u16 kindJoints[4] = {0, 3, 64 + 2, 128 + 5};
  for (u32 k = 0; k < 4; ++k) head.kindJoints[k] = kindJoints[k];
  for (u16& count : head.jointCounts) count = 8;
  for (u16 k = 0; k < 4; ++k) head.shapeIndex[k] = k;
  head.firedJoint = 1;
  head.attackTime = 0.1f;
  head.step = 1.0f / 60.0f;
  ShotParam shot;
  shot.activeUntil = 10.0f;
  shot.volumeRadius = 30.0f;
  shot.volumeLength = 50.0f;
  shot.speed = 5.0f;
  auto shape = [](u8 flags, u8 type, i16 a, i16 b, i16 c) {
    fx::ParamRecord r(sizeof(SHitShapeRecord));
    r.Put<u8>(0, flags).Put<u8>(1, type).Put<i16>(2, 0).Put<i16>(4, 10).Put<i16>(6, 0);
    r.Put<i16>(8, a).Put<i16>(10, b).Put<i16>(12, c).Put<u16>(14, 5);
    return r;
  };
  const std::vector<u8> shapes = fx::WriteParamRecordFile(
      {shape(0, 1, 50, 0, 0), shape(0, 2, 20, 80, 0), shape(1, 0, 30, 40, 50), shape(0, 3, -30, 20, 60)});
  auto seed = [&](u32 attackFlags) {
    head.attackFlags = attackFlags;
    std::vector<u8> out(sizeof(head) + sizeof(shot));
    std::memcpy(out.data(), &head, sizeof(head));
    std::memcpy(out.data() + sizeof(head), &shot, sizeof(shot));
    out.insert(out.end(), shapes.begin(), shapes.end());
    return out;
  };
  return {seed(0), seed((1u << 31) | (1u << 11) | (1u << 20))};
}
