#pragma once
// Support of the display-list and effect-system tests: draw items that the
// frame build skips, a camera looking down -z, and effect objects whose
// container stays unfinished (length 10) with GPU-updated test effects.
#include <vector>

#include "engine/core/stream.h"
#include "engine/effect/effect_display_list.h"
#include "engine/effect/effect_object.h"
#include "engine/effect/effect_test_support.h"
#include "tools/fixtures/effect_files.h"

namespace orgl::test {

// Items of a type past the operation table: kept in the chain, never built.
inline S_EFFECT_DRAW_ITEM SkippedItem() {
  S_EFFECT_DRAW_ITEM item{};
  item.type = 0xFFFF;
  return item;
}

inline S_CAMERA TestCamera(f32 nearZ = 1.0f, f32 farZ = 1024.0f) {
  S_CAMERA c{};
  c.eye = {0, 0, 0, 1};
  c.target = {0, 0, -1, 1};
  c.up = {0, 1, 0, 0};
  c.view = c.cameraMatrix = kIdentityMatrix;
  c.nearZ = nearZ;
  c.farZ = farZ;
  c.fieldOfView = 1.5707964f;
  c.aspect = 1.0f;
  c.orthoZoom = 1.0f;
  return c;
}

inline std::vector<u8> GPUEffectFile(u32 containers = 1) {
  talv::fixtures::XfFile file;
  file.containers.resize(containers);
  for (talv::fixtures::XfContainer& c : file.containers) {
    c.length = 10.0f;
    talv::fixtures::XfEffect e;
    e.body = TestEffectBody(kTestGPU);
    c.effects.push_back(e);
  }
  return talv::fixtures::WriteEffectDataFile(file);
}

inline CEffectObject* LoadObject(const std::vector<u8>& bytes, IMemoryAllocator* allocator) {
  CByteArrayInputStream stream;
  stream.Open(bytes.data(), 0, bytes.size());
  return CEffectObject::CreateFromStream(&stream, allocator, nullptr);
}

}  // namespace orgl::test
