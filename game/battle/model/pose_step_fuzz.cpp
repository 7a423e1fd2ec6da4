// Motions come from the archives: any loadable motion, used as current,
// previous and layer motion at any time and weight, under the joint limit
// and layer a character's kind bits, class, model kind (the input's last
// two bytes) and parameter flag give, yields a pose and joint matrices
// without reading or writing outside the skeleton's buffers.
#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/scene/motion_data.h"
#include "game/battle/model/skeleton_matrices.h"
#include "tools/fixtures/motion_file.h"
#include "tools/testing/fuzz.h"
#include "tools/testing/fuzz_heap.h"

namespace {

constexpr u32 kJoints = 120;

// The inputs of a character of kind bits 22 and 23 (bits 0 and 1 of
// `character`), class (bits 2-3), parameter flag 0x800 (bit 4) and `kind`.
struct SCharacterInputs {
  u32 limit;
  bool layered, shortLayer;
};
SCharacterInputs InputsOf(u32 character, u16 kind) {
  const u32 flags = (character & 16) ? 0x800u : 0u;
  return {PoseJointLimit(character & 1, static_cast<u8>(character >> 2 & 3), kind, flags),
          PoseUsesLayer(character & 2, kind, flags), PoseLayerIsShort(kind, flags)};
}

void RunPose(const orgl::CMotionData2* motion, u32 slots, f32 seconds, f32 weight, const SCharacterInputs& c) {
  std::vector<PoseJoint> bind(kJoints), working(kJoints), stored(kJoints);
  std::vector<i16> parents(kJoints);
  std::vector<orgl::S_FLOAT_MATRIX44> matrices(kJoints);
  for (u32 i = 0; i < kJoints; ++i) {
    bind[i] = {{1, 1, 1}, 0, {0, 0, 0, 1}, {0, 1, 0}, 1};
    parents[i] = static_cast<i16>(i32(i) - 1);
  }
  parents[61] = 0;
  working = stored = bind;
  SPoseBuffer record{parents.data(), working.data(), stored.data(), kJoints};
  CCharaModelSet set;
  set.poseRecord = &record;
  set.poseView = {nullptr, bind.data(), matrices.data(), kJoints, kJoints, nullptr, &set.blocks[0], &record, nullptr};
  set.blocks[0].root = orgl::kIdentityMatrix;
  const SCharaMotion m{motion, 0};
  MotionChannel& ch = set.channels[0];
  ch.motionIn = (slots & 1) ? &m : nullptr;
  ch.motion = (slots & 2) ? &m : nullptr;
  ch.frame = seconds;
  ch.frameAtBlend = seconds * 0.5f;
  ch.blendWeight = weight;
  ch.stepSeconds = (slots & 4) ? 0.0f : 1.0f;
  ch.pullJoint = static_cast<u16>(slots * 37);
  set.channels[2].motion = &m;
  set.channels[2].frame = seconds;
  SPoseStepInputs in;
  in.jointLimit = c.limit;
  in.sway = slots & 8;
  in.heightA = slots & 16;
  in.fixedRange = slots & 32;
  in.layered = c.layered;
  in.shortLayer = c.shortLayer;
  in.worldStepSeconds = 1.0f / 60.0f;
  in.actionModelSet = in.actionChannels = &set;
  UpdateCharacterPose(in, &set);
  set.scaleMode = slots & 1;
  UpdateCharacterMatrices(&set);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  orgl::CMemoryAllocator& heap = talv::FuzzHeap();
  orgl::CByteArrayInputStream stream;
  stream.Open(data ? data : reinterpret_cast<const u8*>(""), 0, size);
  if (orgl::CMotionData2* m = orgl::CMotionData2::LoadFromStream(&stream, &heap)) {
    const u16 kind = size >= 2 ? static_cast<u16>(data[size - 2] | data[size - 1] << 8) : 0;
    u32 slots = 0;
    for (const f32 seconds : {-1.0f, 0.4f, 1e30f, NAN})
      for (const u32 character : {0u, 1u, 2u, 5u, 16u, 19u}) {
        RunPose(m, slots & 127, seconds, f32(slots % 3) * 0.5f, InputsOf(character, kind));
        ++slots;
      }
    orgl::ReleaseOwnedResource(m);
  }
  if (heap.GetUsedSize() != 0) __builtin_trap();
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  using namespace talv::fixtures;
  std::vector<std::vector<std::uint8_t>> seeds;
  const A2gSeedGroups groups = A2gSampleGroups();
  const A2gGroup &r = groups.rotation, &t = groups.translation, &s = groups.scale;
  A2gFile file;
  file.frameCount = 12;
  for (u32 i = 0; i < 119; ++i) file.tracks.push_back({i, {r, t}});
  seeds.push_back(WriteA2g(file));
  file.tracks = {{0, {r, t, s}}, {1, {t}}, {61, {r, s}}, {100, {s}}, {4000, {t}}};
  seeds.push_back(WriteA2g(file));
  return seeds;
}
