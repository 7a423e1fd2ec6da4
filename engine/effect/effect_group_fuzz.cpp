// Group elements reach children, spawners, target entries and fields
// through offsets in file data: any bytes as a body with a group at the
// offset byte 0 picks must be refused by the check or run emission, steps,
// spawning, messages, registration, reset and release without a fault and
// hand back every byte.
#include <cstring>
#include <vector>

#include "engine/effect/effect.h"
#include "engine/effect/effect_camera.h"
#include "engine/effect/effect_draw_test_support.h"
#include "engine/effect/effect_group.h"
#include "engine/effect/effect_group_test_support.h"
#include "tools/testing/fuzz.h"
#include "tools/testing/fuzz_heap.h"

namespace {

class GroupFuzzRegister final : public orgl::IEffectEngine {
 public:
  void RegisterDrawItem(void* item) override { Keep(item); }
  void RegisterSortedDrawItem(void* item, f32) override { Keep(item); }
  void RegisterLight(const void*) override { ++lights; }
  void Keep(void* item) {
    if (items.size() < 256) items.push_back(static_cast<orgl::S_EFFECT_DRAW_ITEM*>(item));
  }
  std::vector<orgl::S_EFFECT_DRAW_ITEM*> items;
  u32 lights = 0;
};

void SendGroupMessages(orgl::S_EFFECT_ELEMENT* e, u32 step) {
  using namespace orgl;
  for (u32 sub = 0; sub < 36; sub += 5) {
    S_EFFECT_PARAM param = MakeFloatParam(sub, 0.125f * static_cast<f32>(step));
    S_EFFECT_PARAM* pointer = &param;
    OperationsOf(e).handleMessage(e, MessageCommand(kMessageColour, 149), &pointer, nullptr);
  }
  alignas(8) u8 record[64];
  for (u32 i = 0; i < sizeof record; ++i) record[i] = static_cast<u8>(step * 7 + i);
  S_EFFECT_PARAM draw{0, 8, 0, reinterpret_cast<uintptr_t>(record), nullptr};
  S_EFFECT_PARAM* pointer = &draw;
  OperationsOf(e).handleMessage(e, MessageCommand(kMessageSetDrawParams, 149), &pointer, nullptr);
  OperationsOf(e).handleMessage(e, MessageCommand(kMessageGetDrawParams, 149), &pointer, nullptr);
  // Forwarded restarts and resets to every list, one index past the lists.
  for (u32 cls : {146u, 148u, 149u, 150u}) {
    for (u32 index : {255u, step % 3}) {
      struct {
        u32 command, unused;
        u64 value;
      } forward{MessageCommand(1, cls, index), 0, 0};
      OperationsOf(e).handleMessage(e, 7, &forward, nullptr);
    }
  }
}

// A root particle as the group's attribute initialisers lay it out: a
// fresh tracker, age 0, a life, and a rate in every spawn slot.
void MakeRoot(orgl::S_EFFECT_ELEMENT* e, u32 step) {
  using namespace orgl;
  if (!IsGroupKind(e->kind)) {
    EmitParticle(e, 0.01f);
    return;
  }
  S_EFFECT_PARTICLE* p = AllocateParticle(e);
  if (!p) return;
  u8* b = reinterpret_cast<u8*>(p);
  const S_GROUP_PARTICLE_LAYOUT& l = GroupParticleLayout(e->kind);
  InitTransformTracker(b + l.tracker);
  StoreField(b + l.age, 0.0f);
  StoreField(b + l.life, 0.5f + 0.25f * static_cast<f32>(step));
  const u32 slots = e->kind == kElementGroupVariant ? 1 : GroupPart(e)->spawnerCount;
  for (u32 i = 0; i < slots; ++i) {
    StoreField(b + l.slots + i * kSpawnSlotBytes + kSpawnSlotRate, 1.5f + static_cast<f32>(step));
    StoreField(b + l.slots + i * kSpawnSlotBytes + kSpawnSlotRemainder, 0.0f);
  }
  OperationsOf(e).updateParticle(e, p, 0.01f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orgl;
  if (size < 2) return 0;
  const u64 bodySize = size - 2;
  std::vector<u64> storage((bodySize + 7) / 8 + 1, 0);
  u8* body = reinterpret_cast<u8*>(storage.data());
  std::memcpy(body, data + 2, bodySize);
  const u64 at = (u64{data[0]} | u64{data[1]} << 8) * 8;
  if (at + kGroupRecordSize > bodySize) return 0;
  auto* group = reinterpret_cast<S_EFFECT_ELEMENT*>(body + at);
  if (!CheckElementRecord(body, bodySize, group)) return 0;

  CMemoryAllocator& heap = talv::FuzzHeap();
  S_PARTICLE_NODE* memory = CreateParticleMemory(&heap, 256 * 1024);
  if (!memory) __builtin_trap();
  ResetElement(group);
  group->memory = memory;
  if (OperationsOf(group).createResources(group, &heap)) {
    CEffectCamera camera;
    camera.effectProjection = kIdentityMatrix;
    camera.effectViewProjection = kIdentityMatrix;
    camera.eye = {0.0f, 0.0f, -10.0f, 1.0f};
    camera.view = kIdentityMatrix;
    GroupFuzzRegister reg;
    for (u32 step = 0; step < 40; ++step) {
      if (step < 4) MakeRoot(group, step);
      StepElement(group, 1.0f / 30.0f, true);
      if (step % 10 == 5) SendGroupMessages(group, step);
      if (step % 13 == 7) OperationsOf(group).endOrphans(group);
    }
    OperationsOf(group).registerDraw(group, &reg, &camera);
    // The registered items drawn into a frame (chain segments through their
    // callback).
    {
      test::CTestFrame frame(4096, 64);
      CEffectDrawContext context;
      frame.Build(&context, reg.items);
    }
    (void)OperationsOf(group).isBusy(group);
    ResetElement(group);
  }
  ReleaseCollision(group, true);
  OperationsOf(group).releaseResources(group, &heap);
  if (memory->freeBytes != memory->size) __builtin_trap();
  DestroyParticleMemory(memory);
  if (heap.GetUsedSize() != 0) __builtin_trap();
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  using namespace orgl;
  std::vector<std::vector<std::uint8_t>> seeds;
  auto add = [&](const test::GroupBodyWriter& w, u32 group) {
    std::vector<std::uint8_t> seed = {static_cast<u8>(group / 8), static_cast<u8>(group / 8 >> 8)};
    seed.insert(seed.end(), w.Bytes().begin(), w.Bytes().end());
    seeds.push_back(std::move(seed));
  };
  {
    // A kind-3 group spawning into a quad child that knows its emitter.
    test::GroupBodyWriter w;
    const u32 g = w.Element(kElementGroup, 352);
    w.Put<u8>(g + 524, kGroupEndAtLife | kGroupEndFinished | kGroupEndOrphans);
    const u32 c = w.Element(kElementScreenQuad, 128);
    w.Attribute(c, kAttrOwningEmitter, 112);
    w.Spawners(g, {w.Spawner(g, 1 | kSpawnerSubStep, {w.Target(c, kEmitInheritVelocity | 1)})});
    w.Children(g, {c});
    w.Bursts(g, {w.Target(c)});
    w.Fields(g, {w.Field(), w.Field()});
    add(w, g);
  }
  {
    // Kind 8 with a spline over a chain child and a nested kind-3 group.
    test::GroupBodyWriter w;
    const u32 g = w.Element(kElementGroupVariant, 384);
    w.Put<u16>(g + 576, kChainSpline | 4u << 8);
    w.Put<u16>(g + 578, 6);
    const u32 chain = w.Element(kElementChain, 232);
    w.Attribute(chain, kAttrOwningEmitter, 224);
    const u32 inner = w.Element(kElementGroup, 352);
    w.Attribute(inner, kAttrOwningEmitter, 344);
    const u32 leaf = w.Element(kElementScreenQuad, 128);
    w.Spawners(inner, {w.Spawner(inner, 0, {w.Target(leaf)})});
    w.Children(inner, {leaf});
    w.Spawners(g, {w.Spawner(g, kSpawnerVariantParent, {w.Target(chain), w.Target(inner, 2)})});
    w.Children(g, {chain, inner});
    add(w, g);
  }
  return seeds;
}
