#pragma once
// Shared set-up of the event and talk actor benchmarks: scene visuals over
// rigs of their own, handed out by a stand-in of the game's visuals adapter.
#include <memory>
#include <vector>

#include "game/battle/model/scene_chara_visual.h"
#include "game/event/scene/event_actor_table.h"
#include "tools/fixtures/motion_file.h"

namespace bench {

// One actor's model: a pose view over its own buffers, `kBones` joints in a
// binary tree.
struct SActorRig {
  static constexpr u32 kBones = 60;
  SActorRig() : bind(kBones), working(kBones), stored(kBones), parents(kBones), matrices(kBones) {
    for (u32 i = 0; i < kBones; ++i) {
      bind[i] = {{1, 1, 1}, 0, {0, 0, 0, 1}, {0, 1, 0}, 1};
      parents[i] = static_cast<i16>(i == 0 ? -1 : (i - 1) / 2);
    }
    record = {parents.data(), working.data(), stored.data(), kBones};
    set.poseRecord = &record;
    set.poseView = {nullptr, bind.data(), matrices.data(), kBones, kBones, nullptr, &set.blocks[0], &record, nullptr};
    visual.modelSet = &set;
  }
  std::vector<PoseJoint> bind, working, stored;
  std::vector<i16> parents;
  std::vector<orgl::S_FLOAT_MATRIX44> matrices;
  SPoseBuffer record;
  CCharaModelSet set;
  CSceneCharaVisual visual;
};

// Hands out the prepared rigs in turn (null once they are used up); with
// `poses`, poses them as the game's adapter does.
class CActorRigVisuals final : public IEventActorVisuals {
 public:
  CActorRigVisuals(std::vector<std::unique_ptr<SActorRig>>* rigs, bool poses) : m_rigs(rigs), m_poses(poses) {}
  CSceneCharaVisual* CreateFromSpec(u32, u32, u32, u8) override { return nullptr; }
  CSceneCharaVisual* CreateFromChara(u32) override {
    return m_next < m_rigs->size() ? &(*m_rigs)[m_next++]->visual : nullptr;
  }
  void Release(CSceneCharaVisual*) override {}
  bool GetBoneMatrix(CSceneCharaVisual* v, u32 bone, orgl::S_FLOAT_MATRIX44* out) override {
    const orgl::S_FLOAT_MATRIX44* m = v->GetBoneMatrix(bone);
    if (m) *out = *m;
    return m != nullptr;
  }
  void SetShown(CSceneCharaVisual* v, bool shown) override { v->shown = shown; }
  void Pose(CSceneCharaVisual* v, const EventActorPose& actor) override {
    if (!m_poses) return;
    SSceneVisualPose pose;
    pose.motion = actor.motion ? actor.motion->motion : nullptr;
    pose.time = actor.time;
    pose.blend = actor.motion != nullptr;
    pose.timeB = actor.faceTime;
    pose.world = actor.world;
    pose.rootFlag = actor.rootFlag;
    pose.partMask = actor.partMask;
    pose.clothVector = actor.clothVector;
    pose.clothReset = actor.clothReset;
    (void)v->UpdatePose(pose);
  }
  CSceneCharaVisual* CreateFromCharaWithOption(u32 modelId) override { return CreateFromChara(modelId); }
  CSceneCharaVisual* CreateFromRecord(const CCharaLookRecord*) override { return nullptr; }
  bool IsReady() override { return true; }

 private:
  std::vector<std::unique_ptr<SActorRig>>* m_rigs;
  bool m_poses;
  size_t m_next = 0;
};

// A 60-frame motion over every joint of the rig: a rotation looping over
// frames 0-30 and a moving translation.
inline std::vector<u8> LoopingRigMotion() {
  using namespace talv::fixtures;
  A2gFile file;
  file.frameCount = 60;
  A2gKey r, t;
  r.c[1] = {0.3f, 0, 0};
  t.c[0] = {0, 1, 0};
  t.c[3] = {0, 0.5f, 0};
  for (u32 i = 0; i < SActorRig::kBones; ++i) file.tracks.push_back({i, {{0, {0, 30}, {r, r}}, {1, {0}, {t}}}});
  return WriteA2g(file);
}

}  // namespace bench
