// The box collision's two files from one input: a control byte (stage 70-73
// and the progress flags), six floats for a start and an end point, then the
// placement file and the box file. After the load: standing heights, circle
// sweeps and segment queries at the chosen points and around every box.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "game/data/fake_file_source.h"
#include "game/stage/stage_box_collision.h"
#include "tools/fixtures/stage_file.h"
#include "tools/testing/fuzz.h"
#include "tools/testing/fuzz_heap.h"

namespace {

void BoxFuzzCheck(bool condition) {
  // Aborts instead of using assert, so the check also holds in builds without asserts and the
  // fuzzer sees a crash.
  if (!condition) std::abort();
}

using V4 = orgl::S_FLOAT_VECTOR4;

void QueryAround(const CStageBoxCollision& c, const V4& start, const V4& end, f32 radius) {
  (void)c.GetTopHeight(start, -1e20f);
  (void)c.GetTopHeight(end, 0.0f);
  V4 contact{}, normal{};
  f32 fraction = 1.0f;
  // The hits may be -1, 0 or more; fraction starts at 1 so that any crossing before the end is
  // recorded.
  const i32 hits = c.SweepCircle(end, start, radius, 200.0f, &contact, &normal, &fraction);
  BoxFuzzCheck(hits >= -1);
  // A recorded crossing lies on the path.
  if (hits > 0 && std::isfinite(fraction)) BoxFuzzCheck(fraction >= 0.0f);
  (void)c.QuerySegment(end, start, &contact, &normal);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // 25 bytes: the control byte and six 4-byte floats.
  constexpr size_t kHead = 1 + 6 * sizeof(f32);
  if (size < kHead) return 0;
  talv::FuzzFilePair pair;
  if (!talv::SplitFuzzFilePair(data + kHead, size - kHead, &pair)) return 0;
  const u8 control = data[0];
  f32 points[6];
  // Copied because data + 1 need not be aligned for floats. Any bit pattern can arrive, NaN and
  // infinity included.
  std::memcpy(points, data + 1, sizeof points);
  // The control byte serves three uses whose bits overlap: 0x23 gives stage 73, flag bit 0x20 and,
  // through the shift below, radius 4.
  const u32 stage = 70 + control % 4;
  orgl::CMemoryAllocator& heap = talv::FuzzHeap();
  {
    CFakeFileSource files(&heap);
    // An empty half leaves that file out altogether, which exercises the missing-file paths.
    if (!pair.first.empty()) files.Set(CStageBoxCollision::kPlacementFileBase + stage, pair.first);
    if (!pair.second.empty()) files.Set(CStageBoxCollision::kBoxFileBase + stage, pair.second);
    CStageBoxCollision* c = CStageBoxCollision::Create(&heap);
    BoxFuzzCheck(c != nullptr);
    (void)c->Load(stage, static_cast<u8>(control & 0x60), &files);
    // Must hold after a failed load too, where both numbers are 0; the result of Load is ignored
    // for that reason.
    BoxFuzzCheck(c->GetExcludedWallCount() <= c->GetCount(eSTAGE_BOX_WALLS));
    const V4 start{points[0], points[1], points[2], 1.0f}, end{points[3], points[4], points[5], 1.0f};
    QueryAround(*c, start, end, static_cast<f32>(control >> 3));
    for (u32 list = 0; list < eSTAGE_BOX_LISTS; ++list) {
      const u32 n = c->GetCount(static_cast<EStageBoxList>(list));
      // At most 16 boxes per list, so an input with a huge record count stays quick.
      for (u32 i = 0; i < n && i < 16; ++i) {
        const StageBoxCollisionBox* b = c->GetBox(static_cast<EStageBoxList>(list), i);
        BoxFuzzCheck(b != nullptr);
        const V4 centre{b->world.m[3][0], b->world.m[3][1], b->world.m[3][2], 1.0f};
        // Reuses the input's start x and z as an offset, so the fuzzer steers paths into and out
        // of the box.
        const V4 far{centre.x + points[0], centre.y, centre.z + points[2], 1.0f};
        QueryAround(*c, far, centre, 30.0f);
        QueryAround(*c, centre, far, 0.0f);
      }
    }
    CStageBoxCollision::Destroy(c);
  }
  // Checked after the block, once the file source is gone as well. The heap outlives this run, so
  // a leaked block shows here.
  BoxFuzzCheck(heap.CountUsedBlocks() == 0);
  return 0;
}

// Gives the fuzzer well-formed files to mutate: one placement of each kind 0 to 5, 600 apart in x,
// and three box-file walls.
std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  namespace fx = talv::fixtures;
  std::vector<fx::StageBoxShapeFixture> shapes(6);
  for (i16 k = 0; k < 6; ++k) shapes[k].kind = k;
  std::vector<fx::StageBoxPlacementFixture> placements(6);
  for (i16 k = 0; k < 6; ++k) {
    placements[k].shape = k;
    placements[k].position[0] = 600.0f * k;
  }
  // A quarter turn about y, so one placement has a rotated frame.
  placements[3].rotation[1] = placements[3].rotation[3] = 0.70710677f;
  std::vector<fx::StageBoxFixture> boxes(3);
  boxes[1].position[2] = 900.0f;
  boxes[2].position[0] = -900.0f;
  const std::vector<u8> placementFile = fx::BuildStageBoxPlacementFile(shapes, placements);
  const std::vector<u8> boxFile = fx::BuildStageBoxFile(boxes);
  std::vector<std::vector<std::uint8_t>> seeds;
  // 0x50 means stage 70, flag 0x40, radius 10; 0x00 means stage 70 with no flags and radius 0;
  // 0x23 means stage 73.
  for (u8 control : {u8{0x50}, u8{0x00}, u8{0x23}}) {
    std::vector<u8> head(1 + 6 * sizeof(f32));
    head[0] = control;
    const f32 points[6] = {-2000.0f, 50.0f, 30.0f, 4000.0f, 50.0f, 60.0f};
    std::memcpy(head.data() + 1, points, sizeof points);
    seeds.push_back(talv::JoinFuzzFilePair(head, placementFile, boxFile));
  }
  return seeds;
}
