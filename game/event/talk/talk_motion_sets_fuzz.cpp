// Motion packs, shared motion lists and lip-package files are data: any
// bytes must read or be refused, and every package the face part builds
// is rewritten only inside the file.
#include <algorithm>
#include <array>
#include <vector>

#include "engine/core/resource.h"
#include "engine/scene/face_data.h"
#include "engine/scene/motion_data.h"
#include "game/data/fake_file_source.h"
#include "game/event/talk/talk_motion_sets.h"
#include "tools/fixtures/motion_file.h"
#include "tools/fixtures/talk_motion_files.h"
#include "tools/testing/fuzz.h"

namespace {

// Stands in for the cast and reports a body for whichever person it is asked about, so ApplySlot
// is not turned away for lack of an actor. Handed sequences are not kept; their lengths are summed
// straight away.
class CFuzzTarget final : public ITalkFaceTarget {
 public:
  bool HasActor(u32) const override { return true; }
  // Gives -1 to 6: person 0 has -1, person 7 has 6, and person 8 is back at -1.
  i32 GetActorExpression(u32 person) const override { return static_cast<i32>(person % 8) - 1; }
  void SetFaceSequence(u32, orgl::CFaceSequenceData* sequence, bool) override {
    if (sequence) length += sequence->GetLength();
  }
  f32 length = 0.0f;
};

// Releases the references a parse handed out and nulls the entries. Null entries are skipped
// because an empty pack entry yields no motion. N is a parameter since the two arrays differ in
// size.
template <size_t N>
void Drop(std::array<orgl::CMotionData2*, N>& motions) {
  for (orgl::CMotionData2*& m : motions)
    if (m) orgl::ReleaseResourceRef(m), m = nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<u8> bytes(data, data + size);
  CGameDataTestEnvironment env;
  std::array<orgl::CMotionData2*, CTalkMotionSets::kPackMotions> pack{};
  if (CTalkMotionSets::ParsePack(bytes.data(), bytes.size(), &env.mainHeap, pack)) Drop(pack);
  std::array<orgl::CMotionData2*, CTalkMotionSets::kSharedMotions> shared{};
  if (CTalkMotionSets::ParseShared(bytes.data(), bytes.size(), &env.mainHeap, shared)) Drop(shared);

  // The number added to the base must match the Load(1, 0) below. The same bytes serve as talk
  // file and shared file, so one input reaches both readers.
  env.source.Set(CTalkFacePart::kTalkFileBase + 1, bytes);
  env.source.Set(CTalkFacePart::kSharedFile, bytes);
  CFuzzTarget target;
  CTalkFacePart part;
  part.Init(&env.mainHeap);
  part.SetCast(&target);
  (void)part.Load(1, 0);
  const u32 count = std::min<u32>(part.GetTalkPackageCount(), 64);
  for (u32 i = 0; i < count; ++i) {
    // The face argument runs from -1 to 5 with period 7 while the target's expression has period
    // 8, so 56 slots or more pair each face with each expression.
    part.ApplySlot(i, i, static_cast<i32>(i % 7) - 1, true);
    part.ApplySlot(i, i, static_cast<i32>(i % 7) - 1, false);  // from the rewritten bytes
  }
  part.Update(100.0f);
  for (u32 i = 0; i < 10; ++i) part.ApplyDefault(i);
  part.ResetAll();
  part.Unload();
  return target.length < 0.0f ? 1 : 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  namespace fx = talv::fixtures;
  const std::vector<u8> motion = fx::WriteA2g(fx::A2gTwoBoneMotion());
  std::vector<fx::FaceKey> keys = {{3, 127, 0}, {14, 100, 4}, {60, 90, 2}};
  return {fx::WriteTalkMotionPack({motion, {}, motion}), fx::WriteTalkSharedList({motion, motion}),
          fx::WriteTalkLipFile({fx::TalkLipPackage(keys, keys), fx::TalkLipPackage(keys, {})})};
}
