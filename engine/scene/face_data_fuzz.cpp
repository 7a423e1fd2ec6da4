// Face files come from the archives: any "TOD2" and "PAC0" bytes are refused
// or give a pose set and a sequence that evaluate on a fixture model at any
// time without reading outside either; releasing them returns every byte.
// Input: u32 length of the "TOD2" part, that part, then the "PAC0" bytes.
#include <cmath>
#include <cstring>

#include "engine/scene/face_data.h"
#include "engine/scene/model_object_test_support.h"
#include "tools/fixtures/face_file.h"
#include "tools/testing/fuzz.h"
#include "tools/testing/fuzz_heap.h"

namespace {

struct FaceRig {
  FaceRig() {
    talv::fixtures::RigSpec spec = talv::fixtures::RigChain(4);
    // The map has a hole at id 2, so inputs can reach mapped bones, the unmapped entry and ids
    // beyond the map.
    spec.mapA = {0, 1, 0xFFFF, 2, 3};
    model = rig.LoadModel(spec);
    object.modelData = model;
  }
  talv::testing::CRigHeap rig;
  orgl::CModelData* model = nullptr;
  orgl::S_MODEL_OBJECT object;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Built on the first run and shared by all later ones, so a run must leave the model unchanged.
  static FaceRig fixture;
  if (!fixture.model) __builtin_trap();
  orgl::CMemoryAllocator& heap = talv::FuzzHeap();
  u32 split = 0;
  if (size >= 4) std::memcpy(&split, data, 4);
  const std::size_t rest = size >= 4 ? size - 4 : 0;
  // A length larger than the remaining bytes gives everything to the first part and leaves the
  // second one empty.
  const std::size_t tod2 = split < rest ? split : rest;
  const u8* base = size >= 4 ? data + 4 : reinterpret_cast<const u8*>("");
  orgl::CByteArrayInputStream a, b;
  a.Open(base, 0, tod2);
  b.Open(base + tod2, 0, rest - tod2);
  orgl::CFaceData* faces = orgl::CFaceData::LoadFromStream(&a, &heap);
  orgl::CFaceSequenceData* sequence = orgl::CFaceSequenceData::LoadFromStream(&b, &heap);
  if (faces && sequence) {
    talv::testing::CBoneArray bones(4);
    orgl::S_FACE_STATE state = {};
    const orgl::S_MODEL_MESH_GROUP* group = orgl::GetObjectGroup(fixture.object);
    // One state serves all the times, so the cursor goes forwards, backwards, past the end and
    // back again, with negative, huge and NaN times in between.
    for (f32 t : {0.0f, 0.5f, 0.1f, 3.0f, 1.0f, -1.0f, 1e30f, NAN, 0.2f})
      orgl::CFaceSequenceData::Evaluate(sequence, &state, bones.Bones(), group, faces, t);
    // The volatile store keeps the reads of the length and of a bone matrix from being optimised
    // away.
    volatile f32 sink = sequence->GetLength() + bones.Bones()[0].m[3][0];
    (void)sink;
  }
  if (faces) orgl::ReleaseOwnedResource(faces);
  if (sequence) orgl::ReleaseOwnedResource(sequence);
  // Also reached when a loader refused its part, so a block left behind by a failed load traps
  // here too.
  if (heap.GetUsedSize() != 0) __builtin_trap();
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  using namespace talv::fixtures;
  FaceRecord r;
  r.bone = 1;
  r.rotation = {0, 0, 0.3f, 0.95f};
  FaceRecord s = r;
  s.bone = 3;
  // The second pose names the bones in reverse and the third has one record, which exercises
  // pairing by index and the smaller record count.
  const std::vector<u8> poses12 = WriteTod2({{12, {r, s}}, {12, {s, r}}, {12, {r}}});
  // The last pose differs in type from the base of track 2, so that track takes the mismatch path.
  const std::vector<u8> poses13 = WriteTod2({{13, {r, s}}, {13, {r, s}}, {12, {r}}});
  FaceSequence sequence;
  // Track 1 stays without keys and is skipped; track 0 steps through three keys with different
  // weights.
  sequence.tracks[0] = {{1, 127, 0}, {0, 64, 10}, {1, 10, 5}};
  sequence.tracks[2] = {{2, 100, 3}};
  sequence.basePoses = {0, 1, 0};
  const std::vector<u8> pac = WritePac0(sequence);
  std::vector<std::vector<std::uint8_t>> seeds;
  for (const std::vector<u8>* tod : {&poses12, &poses13}) {
    std::vector<u8> seed(4);
    const u32 length = static_cast<u32>(tod->size());
    std::memcpy(seed.data(), &length, 4);
    seed.insert(seed.end(), tod->begin(), tod->end());
    seed.insert(seed.end(), pac.begin(), pac.end());
    seeds.push_back(std::move(seed));
  }
  return seeds;
}
