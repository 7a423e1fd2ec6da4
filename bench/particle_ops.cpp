// A typical particle operation list (quad record with its colour, world
// matrix, two value pairs, scaled sizes) run over a batch of particle slots,
// and its release run, beside a plain struct fill of the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "engine/effect/effect_element.h"
#include "engine/effect/emit_target.h"
#include "engine/effect/particle_init_ops.h"
#include "tools/fixtures/effect_files.h"

namespace {

constexpr u32 kStride = 384;
constexpr u32 kSlots = 1024;
// Byte position in the element record of the offset that leads to the emit entry.
constexpr u32 kEntryField = 588;

// Stores the distance from the field to the target, so a field at 100 and a target at 292 give
// 192. Both must lie in the same buffer, near enough for the distance to fit in 32 bits.
void Link(i32* field, const void* target) {
  *field = static_cast<i32>(reinterpret_cast<const u8*>(target) - reinterpret_cast<const u8*>(field));
}

// Element and context point into body.bytes, so the buffer must not be resized or replaced once
// the constructor is done, and a copied rig would still point into the first one.
struct OpsRig {
  talv::fixtures::XfBody body;
  orgl::S_EFFECT_ELEMENT* element = nullptr;
  orgl::S_SPAWN_CONTEXT context{};
  std::vector<u8> slots = std::vector<u8>(size_t{kStride} * kSlots, 0);

  OpsRig() {
    talv::fixtures::XfElement el;
    el.stride = kStride;
    // Pairs of attribute id and byte offset in the slot. BM_PlainStructFill writes to the same
    // places, 256, 320 and 328, so the two must change together.
    el.attributes = {{5, 256}, {4, 320}, {28, 324}, {33, 328}, {34, 332}};
    el.params.assign(340, 0);
    el.ops = std::vector<std::array<i16, 2>>{{0, 0}, {1, 8}, {5, 0}, {5, 1}, {6, 2}};
    // Rounding up costs at most 15 bytes and the entry with its curves takes 192 + 7 * 32 = 416,
    // which fits in 528.
    el.kindRecords = {{kEntryField, std::vector<u8>(528, 0)}};
    body = talv::fixtures::WriteEffectBody({el});
    element = reinterpret_cast<orgl::S_EFFECT_ELEMENT*>(body.bytes.data() + body.elements[0]);
    if (!orgl::CheckElementRecord(body.bytes.data(), body.bytes.size(), element)) std::abort();
    const uintptr_t record = reinterpret_cast<uintptr_t>(
        orgl::ResolveOffset<u8>(reinterpret_cast<const i32*>(reinterpret_cast<u8*>(element) + kEntryField)));
    // Rounds the record's address up to a multiple of 16, so one ending in 8 moves up by 8.
    auto* entry = reinterpret_cast<orgl::S_EMIT_TARGET*>((record + 15) & ~uintptr_t{15});
    Link(&entry->element, element);
    // Constant curves for both value pairs, the scale and the colour.
    u32 at = 192;
    // Each field gets its own 32-byte curve record after the entry's first 192 bytes: field 64
    // links to 192, 68 to 224, and 104 to 384. Only field 76 gets 2.0.
    for (u32 field : {64u, 68u, 76u, 92u, 96u, 100u, 104u}) {
      u8* record = reinterpret_cast<u8*>(entry) + at;
      const f32 value = field == 76 ? 2.0f : 0.75f;
      std::memcpy(record + orgl::kCurveDataOffset, &value, 4);
      Link(reinterpret_cast<i32*>(reinterpret_cast<u8*>(entry) + field), record);
      at += 32;
    }
    context = {entry, orgl::kIdentityMatrix, {1, 2, 3, 1}, nullptr};
  }
  const u8* List() const { return orgl::ResolveOffset<const u8>(&element->initialisers); }
};

void BM_ParticleInitList(benchmark::State& state) {
  OpsRig rig;
  const u8* list = rig.List();
  for (auto _ : state) {
    // The slots are not cleared or released between iterations, so each pass writes over the last
    // one's results.
    for (u32 i = 0; i < kSlots; ++i) orgl::RunParticleInitOps(list, rig.element, &rig.slots[size_t{i} * kStride], &rig.context);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kSlots);
}
BENCHMARK(BM_ParticleInitList);

void BM_ParticleReleaseList(benchmark::State& state) {
  // A rig of its own, whose slots still hold zeros because no init list has run on them.
  OpsRig rig;
  const u8* list = rig.List();
  for (auto _ : state) {
    for (u32 i = 0; i < kSlots; ++i) orgl::RunParticleReleaseOps(list, rig.element, &rig.slots[size_t{i} * kStride]);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kSlots);
}
BENCHMARK(BM_ParticleReleaseList);

// The same bytes written by a fixed struct fill.
struct Filled {
  u8 drawState[16];
  u8 colour[4];
  f32 world[16];
  f32 pair[2];
  f32 size[2];
};

void BM_PlainStructFill(benchmark::State& state) {
  std::vector<u8> slots(size_t{kStride} * kSlots, 0);
  Filled f{};
  f.world[0] = f.world[5] = f.world[10] = f.world[15] = 1.0f;
  f.colour[0] = 190;
  u32 n = 0;
  for (auto _ : state) {
    for (u32 i = 0; i < kSlots; ++i) {
      // A value that changes with every slot keeps the compiler from treating the fill as one
      // constant block.
      f.pair[0] = static_cast<f32>(++n);
      u8* p = &slots[size_t{i} * kStride];
      // Five separate copies, as the fields are not adjacent in the slot. Together they write 16 +
      // 4 + 64 + 8 + 8 = 100 bytes.
      std::memcpy(p + 32, f.drawState, 16);
      std::memcpy(p + 48, f.colour, 4);
      std::memcpy(p + 256, f.world, 64);
      std::memcpy(p + 320, f.pair, 8);
      std::memcpy(p + 328, f.size, 8);
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kSlots);
}
BENCHMARK(BM_PlainStructFill);

}  // namespace
