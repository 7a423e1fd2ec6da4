// A1G motions come from the archives: any bytes are refused or give a motion
// whose every track the lookups let through samples at any time without
// reading outside the data; releasing it returns every byte.
#include <cmath>

#include "engine/scene/motion_data.h"
#include "tools/fixtures/motion_file.h"
#include "tools/testing/fuzz.h"
#include "tools/testing/fuzz_heap.h"

// Loads the bytes as an A1G motion, asks for the tracks of the first eight sets and samples those
// that GetTrack accepts, then releases the motion and traps if the heap still holds memory. The
// loader can accept a motion whose set or track offsets lie outside the data, so GetTrack has to
// succeed before a track is sampled.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  orgl::CMemoryAllocator& heap = talv::FuzzHeap();
  orgl::CByteArrayInputStream stream;
  stream.Open(data ? data : reinterpret_cast<const u8*>(""), 0, size);
  if (orgl::CMotionData* m = orgl::CMotionData::LoadFromStream(&stream, &heap)) {
    const orgl::S_MOTION_POSE rest = {{1, 1, 1, 0}, {0, 0, 0, 1}, {0, 0, 0, 1}};
    volatile f32 sink = 0;
    for (u32 set = 0; set < 8; ++set)
      for (u32 i = 0; i < m->GetTrackCount(set) && i < 64; ++i) {
        orgl::S_MOTION_TRACK track;
        if (!m->GetTrack(set, i, &track)) continue;
        // The duration is read from the file, so half of it and its end aim inside the curves,
        // while the other times probe before, past and NaN.
        for (f32 t : {-1.0f, 0.0f, 0.5f * m->GetDuration(), m->GetDuration(), 1e30f, NAN}) {
          orgl::S_MOTION_POSE pose = rest;
          orgl::CMotionData::SampleBoneTrack(&pose, track, rest, t);
          orgl::S_FLOAT_VECTOR4 a, b;
          f32 c = 0, d = 0, e = 0;
          m->SampleTransform(set, &a, &b, &c, &d, &e, i, t);
          sink = sink + pose.rotation.x + c;
        }
      }
    orgl::ReleaseOwnedResource(m);
  }
  if (heap.GetUsedSize() != 0) __builtin_trap();
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  using namespace talv::fixtures;
  A1gFile file;
  file.duration = 2.0f;
  std::vector<A1gTrack> set;
  for (u32 kind : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 101u, 102u}) {
    A1gTrack t;
    t.kind = kind;
    t.bone = kind;
    A1gCurve c;
    // Two pieces end at 1.0 and at 2.0, the file's duration. The first rises from 0 to 1, and the
    // second starts from its constant 1.
    c.keys = {{0, 0, 1, 0}, {0, 1, 0, 1}};
    c.ends = {1.0f, 2.0f};
    t.curves.assign(orgl::MotionCurveCount(kind), c);
    set.push_back(t);
  }
  // The kinds 0 to 8 sit at their own index, so the second set holds just the kind 4 track.
  file.sets = {set, {set[4]}};
  return {WriteA1g(file)};
}
