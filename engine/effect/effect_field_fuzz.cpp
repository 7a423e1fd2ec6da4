// Motion trees and force fields from file bytes: any bytes as an element's
// motion record (force terms, field forces and fields reached by offsets
// inside it) must be refused by the body check or step particles without
// a fault; a field tree read from the same bytes is evaluated at points the
// bytes give when the field check accepts it.
#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/effect/effect_element.h"
#include "engine/effect/emit_target.h"
#include "engine/effect/effect_test_support.h"
#include "engine/effect/force_field.h"
#include "engine/effect/particle_motion.h"
#include "engine/effect/transform_tracker.h"
#include "tools/fixtures/bytes.h"
#include "tools/fixtures/effect_files.h"
#include "tools/testing/fuzz.h"
#include "tools/testing/fuzz_heap.h"

namespace {

talv::fixtures::XfElement MotionElement(i32 kind, std::vector<u8> tail) {
  using namespace orgl;
  talv::fixtures::XfElement el;
  el.stride = 432;
  el.particleCount = 8;
  el.flags = kElementWritesStretch;
  el.attributes = {{kAttrPosition, 112},         {kAttrSimPosition, 128}, {kAttrVelocity, 144},
                   {kAttrNoisePhase, 160},       {kAttrMass, 164},        {kAttrDrag, 168},
                   {kAttrSwirl, 172},            {kAttrOwningEmitter, 176}, {kAttrFieldBasis, 192},
                   {kAttrOrientation, 240},      {kAttrInverseOrientation, 304}, {kAttrLocalToWorld, 368},
                   {kAttrStretchOutput, 424},    {kAttrStretchOutput + 1, 428}};
  el.motionKind = kind;
  el.motionTail = std::move(tail);
  return el;
}

void EvaluateFieldTree(const u8* data, size_t size) {
  using namespace orgl;
  std::vector<u64> storage(size / 8 + 2, 0);
  u8* body = reinterpret_cast<u8*>(storage.data());
  std::memcpy(body, data, size);
  auto* field = reinterpret_cast<S_FORCE_FIELD*>(body);
  if (size < sizeof(S_FORCE_FIELD) || !CheckFieldTree(body, size, field)) return;
    RestartFieldTree(field);
  AdvanceFieldTree(field, 1.0f / 30.0f);
  S_FLOAT_VECTOR4 out;
  for (size_t at = 0; at + 16 <= std::min<size_t>(size, 256); at += 16) {
    S_FLOAT_VECTOR4 point;
    std::memcpy(&point, data + at, sizeof point);
    EvaluateField(field, &out, &point);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orgl;
  if (size < 4) return 0;
  i32 kind;
  std::memcpy(&kind, data, 4);
  EvaluateFieldTree(data + 4, size - 4);

  talv::fixtures::XfBody fixture = talv::fixtures::WriteEffectBody({MotionElement(kind, {data + 4, data + size})});
  // The same bytes once more behind the body as an emitter target entry
  // (its element reference pointed at the element).
  const u64 entryAt = (fixture.bytes.size() + 15) & ~u64{15};
  const u64 entryBytes = std::max<u64>(sizeof(S_EMIT_TARGET), std::min<u64>(size - 4, 1024));
  const u64 bodySize = entryAt + entryBytes;
  std::vector<u64> storage(bodySize / 8 + 1, 0);
  u8* body = reinterpret_cast<u8*>(storage.data());
  std::memcpy(body, fixture.bytes.data(), fixture.bytes.size());
  std::memcpy(body + entryAt, data + 4, std::min<u64>(size - 4, entryBytes));
  auto* e = reinterpret_cast<S_EFFECT_ELEMENT*>(body + fixture.elements[0]);
  auto* entry = reinterpret_cast<S_EMIT_TARGET*>(body + entryAt);
  // Checked as a body of its own (its references stay behind the fixture,
  // clear of the element's records), then pointed at the element.
  entry->element = 0;
  entry->parent = nullptr;
  const bool entryFits = EmitTargetFits(body + entryAt, entryBytes, entry);
  entry->element = static_cast<i32>(reinterpret_cast<u8*>(e) - reinterpret_cast<u8*>(&entry->element));
  if (!CheckElementRecord(body, fixture.bytes.size(), e)) return 0;

  alignas(16) S_TRANSFORM_TRACKER emitter{};
  const f32 turn[4][4] = {{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {3, 0, 0, 1}};
  std::memcpy(emitter.current, turn, sizeof turn);
  std::memcpy(emitter.inverse, turn, sizeof turn);
  const S_FLOAT_VECTOR4 global = {0, -9.8f, 0, 0};
  SetFieldGlobal(1, &global);

  CMemoryAllocator& heap = talv::FuzzHeap();
  S_PARTICLE_NODE* memory = CreateParticleMemory(&heap, 64 * 1024);
  if (!memory) __builtin_trap();
  ResetElement(e);
  e->memory = memory;
  if (OperationsOf(e).createResources(e, &heap)) {
    for (u32 step = 0; step < 8; ++step) {
      S_EFFECT_PARTICLE* p = EmitParticle(e, 0.01f);
      if (p && (step & 1)) {
        const S_TRANSFORM_TRACKER* owner = &emitter;
        std::memcpy(ParticleAttribute(e, p, kAttrOwningEmitter), &owner, sizeof owner);
        const f32 mass = 0.5f + static_cast<f32>(step);
        std::memcpy(ParticleAttribute(e, p, kAttrMass), &mass, 4);
      }
      OperationsOf(e).updateParticles(e, 1.0f / 30.0f, true);
    }
    if (entryFits) {
      ResetEmitTarget(entry);
      const S_FLOAT_VECTOR4 position{1, 2, 3, 1}, velocity{0, 1, 0, 0};
      EmitParticles(entry, &kIdentityMatrix, &position,
                    &velocity, nullptr, nullptr, 0.0f);
      // Matrices serve either reading (a point reads the first row).
      S_FLOAT_MATRIX44 placement = kIdentityMatrix, listed = kIdentityMatrix;
      placement.m[3][0] = 4.0f, listed.m[0][1] = 5.0f, listed.m[3][2] = 6.0f;
      S_BURST_REQUEST request{2, data[size - 1] & 0xFu, &placement, &listed};
      const u64 burst = reinterpret_cast<u64>(&request);
      HandleEmitTargetMessage(entry, kEmitMessageBurst, &burst);
      S_EMIT_SETUP setup{};
      S_EMIT_SETUP* setupPointer = &setup;
      const u64 setupValue = reinterpret_cast<u64>(&setupPointer);
      HandleEmitTargetMessage(entry, kEmitMessageReport, &setupValue);
      HandleEmitTargetMessage(entry, kEmitMessageSetUp, &setupValue);
      S_FLOAT_MATRIX44 rotation;
      RotationFromShapeAndCurve(entry, &rotation);
      S_FLOAT_VECTOR4 w;
      ShapePointScaledByCurve(entry, &w);
      VelocityFromShape(entry, &w, &kIdentityMatrix);
      (void)RandomTextureIndex(entry);
      (void)RandomStartFrame(entry);
      OperationsOf(e).updateParticles(e, 1.0f / 30.0f, true);
    }
    ResetElement(e);
  }
  OperationsOf(e).releaseResources(e, &heap);
  SetFieldGlobal(1, nullptr);
  if (memory->freeBytes != memory->size) __builtin_trap();
  DestroyParticleMemory(memory);
  if (heap.GetUsedSize() != 0) __builtin_trap();
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  std::vector<std::vector<std::uint8_t>> seeds;
  auto put = [](std::vector<u8>& b, u32 at, auto v) { talv::fixtures::PutAt(&b, at, v); };
  // Kind 0 (4 bytes), then the motion record from +16: gravity, a swirl term
  // over a field force in the emitter's frame, a noise term; a composite of
  // a vortex and a point source.
  std::vector<u8> s;
  put(s, 0, i32{0});
  auto at = [](u32 recordOffset) { return recordOffset - 16 + 4; };
  put(s, at(16), u32{3});
  put(s, at(20), i32{48 - 20});
  put(s, at(24), i32{96 - 24});
  put(s, at(28), i32{160 - 28});
  put(s, at(48 + 4), i32{0}), put(s, at(48 + 20), -9.8f);
  put(s, at(96 + 4), i32{7}), put(s, at(96 + 16 + 4), i32{7}), put(s, at(96 + 32), i32{192 - 128});
  put(s, at(160 + 4), i32{9}), put(s, at(160 + 16), u32{3}), put(s, at(160 + 20), 2.0f), put(s, at(160 + 24), 0.5f);
  put(s, at(192 + 4), i32{0}), put(s, at(192 + 44), u32{2});
  put(s, at(192 + 48), i32{256 - 240}), put(s, at(192 + 52), i32{400 - 244});
  put(s, at(256 + 4), i32{6}), put(s, at(256 + 52), 1.0f), put(s, at(256 + 96), 0.01f), put(s, at(256 + 100), 2.0f);
  put(s, at(400 + 4), i32{12}), put(s, at(400 + 64), 0.1f), put(s, at(400 + 68), 1.0f);
  s.resize(at(560), 0);
  seeds.push_back(s);
  // Displacement velocity over the world kind over an advecting field force.
  std::vector<u8> w;
  put(w, 0, i32{8});
  put(w, at(16 + 4), i32{7}), put(w, at(32 + 4), i32{1}), put(w, at(48 + 4), i32{11});
  put(w, at(48 + 16), u32{1}), put(w, at(48 + 20), u32{1}), put(w, at(48 + 24), u32{2});
  put(w, at(76), i32{96 - 76}), put(w, at(80), i32{160 - 80});
  put(w, at(96 + 4), i32{1}), put(w, at(96 + 32), 1.0f);
  put(w, at(160 + 4), i32{8}), put(w, at(160 + 32), 1.0f), put(w, at(160 + 96), 1.0f), put(w, at(160 + 104), u32{3});
  w.resize(at(288), 0);
  seeds.push_back(w);
  // Motion kind 3 (nothing); the bytes as an entry: a count curve of 3, a
  // spread point shape, an angle curve and a two-value curve at 68.
  std::vector<u8> t;
  put(t, 0, i32{3});
  auto e = [](u32 entryOffset) { return entryOffset + 4; };
  put(t, e(36), i32{160 - 36}), put(t, e(160 + 12), i32{0}), put(t, e(160 + 16), 3.0f);
  put(t, e(52), i32{208 - 52}), put(t, e(208 + 12), i32{0}), put(t, e(208 + 16), 0.5f);
  put(t, e(68), i32{256 - 68}), put(t, e(256 + 12), i32{2}), put(t, e(256 + 16), 1.0f), put(t, e(256 + 20), 2.0f);
  put(t, e(56), i32{304 - 56}), put(t, e(304), u32{80}), put(t, e(304 + 4), i32{10});
  put(t, e(304 + 16), 1.0f), put(t, e(304 + 36), 1.0f), put(t, e(304 + 56), 1.0f), put(t, e(304 + 76), 1.0f);
  put(t, e(60), i32{400 - 60}), put(t, e(400 + 12), i32{0}), put(t, e(400 + 16), 2.0f);
  t.resize(e(448), 0);
  t.push_back(0x5);  // burst flags: enable, listed point
  seeds.push_back(t);
  return seeds;
}
