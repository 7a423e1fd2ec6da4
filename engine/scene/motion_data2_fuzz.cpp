// A2G motions come from the archives: any bytes are refused or give a motion
// whose every track every sampler reads at any time without leaving its
// blocks; releasing it returns every byte.
#include <algorithm>
#include <cmath>

#include "engine/scene/motion_data.h"
#include "tools/fixtures/motion_file.h"
#include "tools/testing/fuzz.h"
#include "tools/testing/fuzz_heap.h"

// Loads the bytes as an A2G motion and, when the loader accepts them, runs the samplers over its
// tracks at ordinary, negative, huge and NaN times. The release must come before the heap check,
// which also runs for refused input, so a loader that gives up halfway has to return its memory
// too.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  orgl::CMemoryAllocator& heap = talv::FuzzHeap();
  orgl::CByteArrayInputStream stream;
  stream.Open(data ? data : reinterpret_cast<const u8*>(""), 0, size);
  if (orgl::CMotionData2* m = orgl::CMotionData2::LoadFromStream(&stream, &heap)) {
    const orgl::S_MOTION_POSE rest = {{1, 1, 1, 0}, {0, 0, 0, 1}, {0, 0, 0, 1}};
    volatile f32 sink = 0;
    const u32 tracks = m->CountTracks(64);
    // Caps the work for one input, since the track count comes from the file.
    for (u32 i = 0; i < tracks && i < 256; ++i)
      for (f32 seconds : {-1.0f, 0.0f, 0.37f, 1e30f, NAN}) {
        const u32 t = m->FrameTime(seconds);
        orgl::S_MOTION_POSE pose = rest;
        // The same pose passes through the whole chain, so each blending sampler starts from what
        // the sampler before it wrote.
        m->SamplePoseWithRest(&pose, i, t, rest);
        m->SampleBlendPoseWithRest(&pose, i, t, rest, 0.5f);
        m->SampleLogPoseWithRest(&pose, i, t, rest);
        m->SampleBlendLogPose(&pose, i, t, rest, 0.5f);
        m->SamplePose(&pose, i, t);
        m->SampleBlendPose(&pose, i, t, 0.5f);
        orgl::S_FLOAT_MATRIX44 matrix;
        m->SampleMatrix(&matrix, i, t, rest);
        // The volatile sum keeps the sampled values in use, so the compiler can't drop the reads
        // under test.
        sink = sink + pose.rotation.x + matrix.m[3][0];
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
  for (const char* version : {"0200", "0400"}) {
    A2gFile file;
    // Five characters take the terminating zero along with the four digits.
    std::copy_n(version, 5, file.version);
    file.frameCount = 12;
    file.boneIdKind = version[1] == '4' ? 1 : 0;
    // The tracks hold three, one, two and one groups, so the seeds cover full tracks and tracks
    // that lack a rotation, translation or scale.
    file.tracks = {{0, {r, t, s}}, {1, {t}}, {2, {r, s}}, {3, {s}}};
    seeds.push_back(WriteA2g(file));
  }
  return seeds;
}
