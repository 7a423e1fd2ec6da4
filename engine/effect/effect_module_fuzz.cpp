// Parameter modules, region actions (tracker and shape) and splines read
// from file bytes: any bytes as three modules and a region of an element's
// body must be refused by the body check or run reset, emission, updates
// with the region and release without a fault (a write past a slot breaks
// the next slot's links) and hand back every byte. Spline keys from the
// bytes are solved and evaluated.
#include <cstring>
#include <vector>

#include "engine/effect/effect_container.h"
#include "engine/effect/effect_curves.h"
#include "engine/effect/effect_element.h"
#include "engine/effect/effect_test_support.h"
#include "engine/effect/transform_tracker.h"
#include "engine/scene/camera.h"
#include "tools/fixtures/bytes.h"
#include "tools/fixtures/effect_files.h"
#include "tools/testing/fuzz.h"
#include "tools/testing/fuzz_heap.h"

namespace {

constexpr u32 kStride = 160;
constexpr u32 kHeaderSize = 16;

// A header of u16 blob offsets (three modules, the region), a flags byte
// and spline keys' count; the blob follows.
struct FuzzHeader {
  u16 module[3];
  u16 region;
  u8 flags;  // bit 0 region, bits 1-3 modules present
  u8 splineKeys;
  u8 spare[6];
};
static_assert(sizeof(FuzzHeader) == kHeaderSize);

talv::fixtures::XfElement FuzzElement() {
  talv::fixtures::XfElement el;
  el.stride = kStride;
  el.attributes = {{orgl::kAttrPosition, 112}, {orgl::kAttrAlpha, 128}, {orgl::kAttrSlotHash, 132}};
  el.firstList = {0, 0};
  el.secondList = {0};
  el.regionKind = 0;
  el.particleCount = 8;
  return el;
}

class FixedEntry final : public orgl::IModelAttachment {
 public:
  orgl::S_FLOAT_MATRIX44* GetAttachMatrix(u32, orgl::S_FLOAT_MATRIX44* out) const override {
    *out = matrix;
    return out;
  }
  orgl::S_FLOAT_MATRIX44* GetAttachMatrix2(u32, orgl::S_FLOAT_MATRIX44* out) const override { return out; }
  orgl::S_FLOAT_MATRIX44* MultiplyByAttachMatrix(u32, orgl::S_FLOAT_MATRIX44* out,
                                                 const orgl::S_FLOAT_MATRIX44*) const override {
    return out;
  }
  orgl::S_FLOAT_MATRIX44* GetBoneWorldMatrix(u32, orgl::S_FLOAT_MATRIX44* out) const override { return out; }
  const orgl::S_FLOAT_MATRIX44* GetMatrixPointer(u32) const override { return &matrix; }
  orgl::S_FLOAT_MATRIX44 matrix = orgl::kIdentityMatrix;
};

void SolveSpline(const u8* keys, u64 available, u32 count) {
  using namespace orgl;
  if (count > 32) count = 32;
  if (u64{count} * 16 > available) count = static_cast<u32>(available / 16);
  std::vector<u64> block(SplineBlockSize(count) / 8 + 2, 0);
  S_CUBIC_SPLINE* spline = SplineInit(block.data(), count);
  for (u32 i = 0; i <= count; ++i) {
    S_FLOAT_VECTOR4 key = {};
    if (i < count) std::memcpy(&key, keys + 16 * i, 16);
    SplineSetKey(spline, i, key);  // one past the capacity is ignored
  }
  SplineSolve(spline);
  S_FLOAT_VECTOR4 out;
  for (f32 s : {-1.0f, 0.0f, 0.5f, static_cast<f32>(count), 1e30f, -1e30f, __builtin_nanf("")})
    SplineEvaluate(spline, &out, s);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orgl;
  if (size < kHeaderSize) return 0;
  FuzzHeader header;
  std::memcpy(&header, data, sizeof header);
  const u8* blobBytes = data + kHeaderSize;
  const u64 blobSize = size - kHeaderSize;
  SolveSpline(blobBytes, blobSize, header.splineKeys);

  talv::fixtures::XfBody fixture = talv::fixtures::WriteEffectBody({FuzzElement()});
  const u64 blob = (fixture.bytes.size() + 7) & ~u64{7};
  std::vector<u64> storage((blob + blobSize + 7) / 8 + 1, 0);
  u8* body = reinterpret_cast<u8*>(storage.data());
  std::memcpy(body, fixture.bytes.data(), fixture.bytes.size());
  std::memcpy(body + blob, blobBytes, blobSize);
  const u64 bodySize = blob + blobSize;
  auto* e = reinterpret_cast<S_EFFECT_ELEMENT*>(body + fixture.elements[0]);
  // Point the list entries and the region into the blob (or at nothing).
  auto repoint = [&](i32* field, u16 offset, bool present) {
    const i64 target = static_cast<i64>(blob) + (offset & ~7u);
    *field = present ? static_cast<i32>(target - (reinterpret_cast<u8*>(field) - body)) : 0;
  };
  i32* first = ResolveOffset<i32>(&e->firstList);
  i32* second = ResolveOffset<i32>(&e->secondList);
  repoint(&first[0], header.module[0], header.flags & 2);
  repoint(&first[1], header.module[1], header.flags & 4);
  repoint(&second[0], header.module[2], header.flags & 8);
  repoint(&e->regionAction, header.region, header.flags & 1);
  if (!CheckElementRecord(body, bodySize, e)) return 0;

  // The effect the body belongs to: the camera and a moving entry to follow.
  CEffectContainer container;
  test::CTestEffect effect(&container);
  CCamera camera;
  camera.view = kIdentityMatrix;
  FixedEntry entry;
  container.SetAttachment(1, &camera);
  container.SetAttachment(2, &entry);
  const CEffect* effectPointer = &effect;
  std::memcpy(ElementBody(e) + kBodyEffectOffset, &effectPointer, sizeof effectPointer);

  CMemoryAllocator& heap = talv::FuzzHeap();
  S_PARTICLE_NODE* memory = CreateParticleMemory(&heap, 64 * 1024);
  if (!memory) __builtin_trap();
  ResetElement(e);
  e->memory = memory;
  if (OperationsOf(e).createResources(e, &heap)) {
    for (u32 step = 0; step < 24; ++step) {
      entry.matrix.m[3][0] = static_cast<f32>(step);
      for (u32 k = 0; k < 2; ++k) {
        S_EFFECT_PARTICLE* p = EmitParticle(e, 0.01f);
        if (!p || !(p->flags & kParticleAlive)) continue;
        const f32 position[4] = {0.25f * static_cast<f32>(step), 0.5f, -0.5f, 1.0f};
        std::memcpy(reinterpret_cast<u8*>(p) + 112, position, sizeof position);
      }
      OperationsOf(e).updateParticles(e, 1.0f / 30.0f, true);
      ForEachLiveParticle(e, [&](S_EFFECT_PARTICLE* p, S_POOL_BLOCK*) {
        // The module lists' busy answers read inside the record too.
        i32* lists[2] = {ResolveOffset<i32>(&e->firstList), ResolveOffset<i32>(&e->secondList)};
        for (i32* list : lists)
          if (auto* m = ResolveOffset<S_PARTICLE_MODULE>(&list[0])) (void)IsModuleBusy(m, p, p);
      });
    }
    ResetElement(e);
    if (IsBusy(e)) __builtin_trap();
  }
  OperationsOf(e).releaseResources(e, &heap);
  if (memory->freeBytes != memory->size) __builtin_trap();
  DestroyParticleMemory(memory);
  if (heap.GetUsedSize() != 0) __builtin_trap();
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  std::vector<std::vector<std::uint8_t>> seeds;
  auto seed = [&](FuzzHeader header, std::vector<u8> blob) {
    std::vector<std::uint8_t> bytes(kHeaderSize);
    std::memcpy(bytes.data(), &header, kHeaderSize);
    bytes.insert(bytes.end(), blob.begin(), blob.end());
    seeds.push_back(std::move(bytes));
  };
  auto put = [](std::vector<u8>& b, u32 at, auto v) { talv::fixtures::PutAt(&b, at, v); };
  // A scalar constant, a keyed module, a byte wrapper and a region with a box.
  std::vector<u8> blob;
  put(blob, 4, i32{4}), put(blob, 8, i32{116}), put(blob, 28, i32{0}), put(blob, 32, 0.5f);
  put(blob, 128 + 4, i32{5}), put(blob, 128 + 8, i32{124}), put(blob, 128 + 16, i32{108}),
      put(blob, 128 + 28, u32{2}), put(blob, 128 + 32, 0.0f), put(blob, 128 + 36, 1.0f), put(blob, 128 + 40, 0.05f),
      put(blob, 128 + 44, 2.0f);
  put(blob, 256 + 4, i32{7}), put(blob, 256 + 8, i32{51}), put(blob, 256 + 20, i32{4}), put(blob, 256 + 24, i32{128}),
      put(blob, 256 + 48, 0.75f);
  const u32 r = 384;
  put(blob, r + 4, i32{4}), put(blob, r + 8, u32{1});
  put(blob, r + 16 + 4, u32{1u << 24 | 1u << 16});  // source 0, compose: translation from A
  put(blob, r + 16 + 224, i32{2}), put(blob, r + 16 + 232, i32{-1});
  for (u32 d = 0; d < 4; ++d) put(blob, r + 256 + 20 * d, 1.0f);
  put(blob, r + 384, u32{124}), put(blob, r + 388, u32{1});
  for (u32 d = 0; d < 4; ++d) put(blob, r + 384 + 16 + 20 * d, 1.0f);
  put(blob, r + 384 + 80, 4.0f), put(blob, r + 384 + 84, 4.0f), put(blob, r + 384 + 88, 4.0f);
  blob.resize(r + 384 + 128, 0);
  seed(FuzzHeader{{0, 128, 256}, static_cast<u16>(r), 0xF, 4, {}}, blob);
  // Depth and alpha kinds, a scratch multiplier and a tagging sphere.
  std::vector<u8> depth = blob;
  put(depth, 4, i32{29}), put(depth, 8, i32{116});
  put(depth, 256 + 4, i32{33}), put(depth, 256 + 8, i32{116}), put(depth, 256 + 20, i32{4}),
      put(depth, 256 + 44, i32{0}), put(depth, 256 + 48, 0.5f);
  put(depth, r + 4, i32{1}), put(depth, r + 388, u32{0});
  seed(FuzzHeader{{0, 128, 256}, static_cast<u16>(r), 0xF, 0, {}}, depth);
  return seeds;
}
