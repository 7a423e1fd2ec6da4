// Models with motions and Verlet cloth, recorded through the model update
// system and run on its channel's workers, against the same models run on
// one thread.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/cloth/cloth_simulation.h"
#include "engine/cloth/cloth_test_support.h"
#include "engine/core/channel_test_system.h"
#include "engine/core/model_update_system.h"
#include "engine/scene/model_object_operations.h"
#include "engine/scene/model_object_test_support.h"
#include "engine/scene/motion_blend.h"
#include "tools/fixtures/motion_file.h"

namespace test {

constexpr u32 kUpdateModels = 5;
constexpr u32 kUpdateFrames = 12;
constexpr u32 kUpdateBones = 4;
constexpr u32 kPaletteFloats = 36;
constexpr f32 kUpdateStep = 1.0f / 60;

// One model: its bones, its cloth, and the twin run on the main thread.
struct UpdateModel {
  // The workers write bones; mainBones is filled by the test thread, so the two results can be
  // compared.
  talv::testing::CBoneArray bones{kUpdateBones};
  talv::testing::CBoneArray mainBones{kUpdateBones};
  std::vector<f32> mainPalette = std::vector<f32>(kPaletteFloats);
  CTestPose pose, mainPose;
  orgl::S_MODEL_OBJECT binding, mainBinding;
  orgl::CClothObjectSet* cloth = nullptr;
  orgl::CClothObjectSet* mainCloth = nullptr;
  // Null until SetBoneMatrices hands over a buffer; while it is null, no palette command is
  // recorded.
  orgl::S_FLOAT_MATRIX44* output = nullptr;
  f32 time = 0;
};

class UpdateModelSource : public orgl::ICharacterModelSource {
 public:
  u32 GetModelCount() override { return static_cast<u32>(models.size()); }
  orgl::S_CHARACTER_MODEL_STATE GetModelState(u32) override { return {0, 1, kUpdateBones, 1}; }
  u32 GetLayerMask() override { return 1; }
  // Advances the model's clock and records one command block: the pose steps first, then the
  // palette if there is an output buffer, and the cloth step last. The test reads m.time back
  // afterwards, so both evaluations sample the motion at the same time.
  void RecordModelMotionUpdate(u32 i, orgl::CModelObjectChannel* channel, orgl::S_FRAME_BUFFER*, f32 step) override {
    UpdateModel& m = *models[i];
    m.time += step;
    struct {
      const void* motion;
      f32 time;
      u16 set;
    } sample{motion, m.time, 0};
    struct {
      u8 scaleMode;
      const void* world;
    } apply{0, nullptr};
    struct {
      void* out;
      u8 scaleMode, paletteMode;
    } palette{m.output, 0, 0};
    struct {
      void* cloth;
      f32 step;
      u32 pad;
    } simulate{m.cloth, step, 0};
    orgl::CModelCommandBlockWriter writer(orgl::MakeModelCommandHeader(data, m.bones.Bones(), 0));
    // The && stops at the first command that cannot be added, and ASSERT_TRUE then returns before
    // anything is recorded on the channel.
    ASSERT_TRUE(writer.Add(25, nullptr) && writer.Add(23, &sample) && writer.Add(11, nullptr) && writer.Add(7, &apply));
    if (m.output) {
      ASSERT_TRUE(writer.Add(10, &palette));
    }
    ASSERT_TRUE(writer.Add(13, &simulate));
    ASSERT_TRUE(writer.Record(channel));
  }
  void SetBoneMatrices(u32 i, orgl::S_FLOAT_MATRIX44* matrices) override { models[i]->output = matrices; }
  bool IsInitialized() override { return true; }
  bool Initialize(orgl::IMemoryAllocator*) override { return true; }
  void Shutdown() override {}

  orgl::CModelData* data = nullptr;
  orgl::CMotionData* motion = nullptr;
  std::vector<std::unique_ptr<UpdateModel>> models;
};

// Depends on nothing but the model and frame numbers, so a model and its twin get identical roots.
// Model 0 at frame 0 has no turn and sits at x = 0, z = 20; the model number shifts the phase, so
// the models move differently.
inline orgl::S_FLOAT_MATRIX44 ClothMotion(u32 model, u32 frame) {
  const f32 t = static_cast<f32>(frame) * kUpdateStep;
  orgl::S_FLOAT_MATRIX44 m;
  const orgl::S_FLOAT_VECTOR4 y{0, 1, 0, 0};
  ::Mat44FromAxisAngle(&m, &y, std::sin(t * 3.0f + static_cast<f32>(model)) * 0.8f);
  m.m[3][0] = 40 * std::sin(t * 5.0f + static_cast<f32>(model));
  m.m[3][2] = 20 * std::cos(t * 4.0f);
  return m;
}

}  // namespace test

namespace {

class ModelUpdateSystemRun : public ChannelTest {};

// Both runs must agree bit for bit. Each frame moves the two root poses alike, lets the system
// update the worker copies, waits, repeats the work by direct calls on this thread and compares
// palette, bones and cloth points.
TEST_F(ModelUpdateSystemRun, WorkersGiveTheBonesAndClothOfOneThread) {
  talv::testing::CRigHeap rig;
  ASSERT_TRUE(rig.Ok());
  talv::fixtures::RigSpec spec = talv::fixtures::RigChain(test::kUpdateBones, 0.2f);
  spec.inverseBinds = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -1, 0, 0, 1}};
  spec.palettes = {{{0, 0, 0}, {0, 1, 2}, {0, 3, 3}}};
  spec.meshes = {{0, {0}}};
  test::UpdateModelSource source;
  source.data = rig.LoadModel(spec);
  ASSERT_NE(source.data, nullptr);
  talv::fixtures::A1gFile file;
  file.sets = {{talv::fixtures::A1gTurnTrack(0, 0.1f, 1), talv::fixtures::A1gTurnTrack(1, 0.3f, 2), talv::fixtures::A1gTurnTrack(2, 0.5f, 3)}};
  source.motion = rig.Load<orgl::CMotionData>(talv::fixtures::WriteA1g(file));
  ASSERT_NE(source.motion, nullptr);

  // 6 x 6 gives the 36 points compared at the end of each frame.
  auto grid = ::test::MakeGrid(6, 6, 5);
  grid->Params().gustAmplitude = 0.5f;
  for (u32 i = 0; i < test::kUpdateModels; ++i) {
    auto m = std::make_unique<test::UpdateModel>();
    for (auto [pose, binding, set] : {std::tuple{&m->pose, &m->binding, &m->cloth},
                                      std::tuple{&m->mainPose, &m->mainBinding, &m->mainCloth}}) {
      // The pose holds frame 0 before the cloth is created from it, which is why the stepped
      // frames start at 1.
      pose->matrices[0] = test::ClothMotion(i, 0);
      *set = orgl::CClothObjectSet::CreateFromVerletRecords(binding, pose, nullptr, &grid->Record(), 1, 0, 1);
      ASSERT_NE(*set, nullptr);
      (*set)->SetVectorAll({100, 0, 30, 0});
    }
    // The sets were given the address of a pose inside m; moving the unique_ptr into the vector
    // leaves that address unchanged.
    source.models.push_back(std::move(m));
  }

  std::vector<u8> memory(24 << 20);
  orgl::CMemoryAllocator heap;
  heap.Initialize(memory.data(), memory.size(), 4, 4, 16);
  orgl::CModelUpdateSystem system(&heap, {&source, nullptr, orgl::GetClothSimulation(), orgl::GetModelObjectOperations()});
  ASSERT_TRUE(system.Initialize(&heap));

  for (u32 frame = 1; frame <= test::kUpdateFrames; ++frame) {
    for (auto& m : source.models) {
      const u32 i = static_cast<u32>(&m - source.models.data());
      for (auto [pose, set] : {std::pair{&m->pose, m->cloth}, std::pair{&m->mainPose, m->mainCloth}}) {
        // Same calls in the same order for both twins. The root is moved before the snapshots are
        // captured, and all of it happens before UpdateModels.
        pose->matrices[0] = test::ClothMotion(i, frame);
        set->FlipOutputAll(1);
        set->CaptureSnapshots(0);
      }
    }
    system.UpdateModels(test::kUpdateStep);
    system.Sync();  // the worker takes the blocks
    system.Sync();  // and this waits for them and their cloth jobs

    for (auto& m : source.models) {
      // The same evaluation on this thread.
      orgl::S_MODEL_OBJECT object;
      object.modelData = source.data;
      object.boneMatrices = m->mainBones.Bones();
      std::vector<orgl::S_MOTION_POSE> poses(test::kUpdateBones);
      orgl::S_POSE_CONTEXT pose;
      orgl::SetPair(&pose, &object, poses.data(), test::kUpdateBones);
      orgl::ResetToBindPose(pose);
      // m->time was advanced while recording, so it is read only after both Sync calls.
      orgl::PoseSetMotion(pose, source.motion, m->time, 0);
      orgl::SetBonePoses(pose);
      orgl::ApplyPose(&object, nullptr);
      object.paletteOutput = m->mainPalette.data();
      orgl::UpdateBoneMatricesMode0(object);
      m->mainCloth->UpdateBuffered(0, test::kUpdateStep);

      ASSERT_NE(m->output, nullptr);
      // memcmp compares bits, so even a last-digit rounding difference, or 0 against -0, fails.
      EXPECT_EQ(std::memcmp(m->output, m->mainPalette.data(), sizeof(f32) * test::kPaletteFloats), 0) << frame;
      EXPECT_EQ(std::memcmp(m->bones.Bones(), m->mainBones.Bones(), sizeof(orgl::S_FLOAT_MATRIX44) * test::kUpdateBones),
                0)
          << frame;
      const orgl::CVerletClothObject* a = m->cloth->GetVerlet(0);
      const orgl::CVerletClothObject* b = m->mainCloth->GetVerlet(0);
      // A 1/60 s step at the grid's rate of 60 is one sub-step, so the count equals the frame
      // number: 12 after the last frame.
      EXPECT_EQ(a->GetSubSteps(), frame);
      EXPECT_EQ(b->GetSubSteps(), frame);
      EXPECT_EQ(std::memcmp(a->GetPublished(), b->GetPublished(), sizeof(orgl::S_FLOAT_VECTOR4) * 36), 0) << frame;
    }
    system.FlipBuffers();
  }
  // The system stops before the cloth sets it stepped are destroyed, and the two counts come last
  // so that they see what is left after the releases.
  system.Terminate();
  for (auto& m : source.models) {
    orgl::CClothObjectSet::Destroy(m->cloth);
    orgl::CClothObjectSet::Destroy(m->mainCloth);
  }
  orgl::ReleaseResourceRef(source.data);
  orgl::ReleaseResourceRef(source.motion);
  EXPECT_EQ(heap.CountUsedBlocks(), 0u);
  EXPECT_EQ(rig.Used(), 0u);
}

}  // namespace
