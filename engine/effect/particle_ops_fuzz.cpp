// Particle operation lists from file bytes: any list, attribute table and
// description must be refused by the body check or run forward and backward
// over one particle slot (exactly a stride long) without a read or write
// outside it or the body.
#include <cstring>
#include <utility>
#include <vector>

#include "engine/effect/effect_element.h"
#include "engine/effect/effect_ribbon.h"
#include "engine/effect/effect_vertex.h"
#include "engine/effect/particle_init_ops.h"
#include "engine/effect/transform_tracker.h"
#include "tools/fixtures/effect_files.h"
#include "tools/testing/fuzz.h"

namespace {

constexpr u32 kStride = 512;
// Flags byte, op count, split and gap words, one byte per attribute id
// (offset / 4; 255 absent), then the ops and the description bytes.
constexpr u32 kHeaderSize = 1 + 1 + 4 + orgl::kListAttributeCount;

u16 U16At(const u8* p) {
  u16 v;
  std::memcpy(&v, p, 2);
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orgl;
  if (size < kHeaderSize) return 0;
  const u8 flags = data[0];
  const u32 count = data[1];
  if (size < kHeaderSize + 4u * count) return 0;
  talv::fixtures::XfElement el;
  el.kind = flags & 1 ? kElementRotatedQuad : kElementScreenQuad;
  el.flags = (flags & 2 ? kElementOnGPU : 0) | (flags & 4 ? kElementIgnoreScale : 0) |
             (flags & 8 ? kElementUnscaledOffset : 0);
  el.stride = kStride;
  el.particleCount = 1;
  el.splitOffset = U16At(data + 2);
  el.gapSize = U16At(data + 4);
  for (u32 id = 0; id < kListAttributeCount; ++id)
    if (data[6 + id] != 255) el.attributes.push_back({id, static_cast<i32>(data[6 + id]) * 4});
  std::vector<std::array<i16, 2>> ops(count);
  const u8* op = data + kHeaderSize;
  for (u32 i = 0; i < count; ++i)
    ops[i] = {static_cast<i16>(U16At(op + 4 * i)), static_cast<i16>(U16At(op + 4 * i + 2))};
  el.ops = std::move(ops);
  const u8* description = op + 4 * count;
  el.params.assign(description, data + size);
  if (el.params.size() > 1024) el.params.resize(1024);
  // Bit 5: a ribbon line of 1-4 samples (its records and sample ring).
  if (flags & 32) {
    el.kind = kElementRibbonLine;
    el.kindFields.assign(20, 0);
    el.kindFields[2] = static_cast<u8>(1 + (flags >> 6));
    const f32 interval = 0.1f;
    std::memcpy(el.kindFields.data() + 4, &interval, 4);
    el.patternFrames = {{0.0f, 0.0f, 1.0f, 1.0f}};
    if (el.params.size() < 92) el.params.resize(92, 0);
    const u16 type = kItemCallback;
    std::memcpy(el.params.data() + 28, &type, 2);
  } else if ((flags >> 6) == 1) {
    // Bits 6-7 without bit 5: a chain (its leader and its record) ...
    el.kind = kElementChain;
    el.patternKind.reset();
  } else if ((flags >> 6) == 2) {
    // ... or a kind-8 group (its record and the tracker in its particle).
    el.kind = kElementGroupVariant;
    el.patternKind.reset();
    el.kindRecords = {{580, talv::fixtures::WriteTexturePattern(1, 2.0f, {{0, 0, 1, 1}, {0, 0, 1, 1}})}};
    el.kindFields.assign(20, 0);
    el.kindFields[16] = static_cast<u8>(flags & 16);  // chain flags bit 4: the spline word copied
  }

  talv::fixtures::XfBody body = talv::fixtures::WriteEffectBody({el});
  auto* e = reinterpret_cast<S_EFFECT_ELEMENT*>(body.bytes.data() + body.elements[0]);
  if (!CheckElementRecord(body.bytes.data(), body.bytes.size(), e)) return 0;

  S_TRANSFORM_TRACKER tracker{};
  S_FLOAT_MATRIX44 world = kIdentityMatrix;
  world.m[0][0] = 2.0f, world.m[3][1] = 5.0f;
  std::memcpy(tracker.current, &world, sizeof world);
  S_SPAWN_CONTEXT context{nullptr, kIdentityMatrix, {1, 2, 3, 1}, flags & 16 ? &tracker : nullptr};
  context.frame.m[3][2] = -4.0f;
  std::vector<u8> slot(kStride, 0x5A);  // exactly one stride: a write past it is caught
  // As EmitParticle hands the slot over: the pointers it follows cleared.
  for (u32 id : {kAttrOwningEmitter, kAttrCollisionBody})
    if (HasAttribute(e, id)) std::memset(ParticleAttribute(e, slot.data(), id), 0, 8);
  const u8* list = ResolveOffset<const u8>(&e->initialisers);
  RunParticleInitOps(list, e, slot.data(), &context);
  if (!(e->flags & kElementOnGPU)) RunParticleReleaseOps(list, e, slot.data());
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  std::vector<std::vector<std::uint8_t>> seeds;
  // Transforms, copies, colours and sizes over a spread-out layout.
  std::vector<u8> s(kHeaderSize, 255);
  const std::pair<u32, u32> layout[] = {{5, 256}, {6, 320}, {9, 336}, {12, 352}, {7, 416}, {27, 480}, {33, 488},
                                        {34, 492}, {35, 496}, {14, 500}, {1, 68}, {36, 72}, {37, 76}, {38, 80},
                                        {39, 84}, {15, 88}, {16, 104}, {28, 120}, {10, 124}, {11, 140}, {19, 156},
                                        {13, 220}, {48, 284}, {61, 288}, {62, 292}, {18, 192}};
  for (const auto& [id, at] : layout) s[6 + id] = static_cast<u8>(at / 4);
  s[0] = 16, s[2] = 0, s[4] = 0;
  const i16 ops[][2] = {{1, 15}, {4, 0}, {12, 13}, {13, 7}, {10, 3}, {11, 2}, {6, 4}, {9, 3}, {15, 48}, {15, 61},
                        {2, 0}, {3, 0}, {0, 0}};
  s[1] = static_cast<u8>(std::size(ops));
  for (const auto& o : ops) {
    for (i16 v : o) {
      s.push_back(static_cast<u8>(v & 0xFF));
      s.push_back(static_cast<u8>(v >> 8));
    }
  }
  s.resize(s.size() + 600, 0);
  seeds.push_back(s);
  // A GPU list with the world-size entries.
  std::vector<u8> gpu(s.begin(), s.begin() + kHeaderSize);
  gpu[0] = 2 | 16;
  gpu[1] = 3;
  for (u8 b : {18, 0, 3, 0, 19, 0, 0, 0, 19, 0, 1, 0}) gpu.push_back(b);
  gpu.resize(gpu.size() + 600, 0);
  seeds.push_back(gpu);
  // A ribbon line: its record, then the third table's ring restart.
  std::vector<u8> ribbon(kHeaderSize, 255);
  ribbon[0] = 32 | 64;
  ribbon[1] = 2;
  ribbon[2] = ribbon[3] = ribbon[4] = ribbon[5] = 0;
  for (u8 b : {0, 0, 3, 0, 16, 0, 0, 0}) ribbon.push_back(b);
  ribbon.resize(ribbon.size() + 200, 0);
  seeds.push_back(ribbon);
  // A kind-8 group's record; a chain's record and leader.
  const std::pair<u8, std::vector<u8>> records[] = {{128 | 16, {0, 0, 7, 0}}, {64, {0, 0, 8, 0, 16, 0, 2, 0}}};
  for (const auto& [kind, entries] : records) {
    std::vector<u8> record(kHeaderSize, 255);
    record[0] = kind;
    record[1] = static_cast<u8>(entries.size() / 4);
    record[2] = record[3] = record[4] = record[5] = 0;
    record.insert(record.end(), entries.begin(), entries.end());
    record.resize(record.size() + 400, 0);
    seeds.push_back(record);
  }
  return seeds;
}
