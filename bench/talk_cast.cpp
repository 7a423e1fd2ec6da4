// The talk cast per frame: Update and UpdateActorFades over ten actors of
// four attachments each and twenty props, all of 60 bones, the bodies and
// props playing a looping motion, with the continuous gaze on; against
// posing the same 70 visuals directly (the overhead of queues, blends and
// gaze).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/core/stream.h"
#include "engine/scene/motion_data.h"
#include "game/battle/model/scene_chara_visual.h"
#include "game/data/fake_file_source.h"
#include "game/event/scene/event_actor_table.h"
#include "game/event/scene/talk_tables.h"
#include "game/event/talk/talk_cast.h"
#include "game/event/talk/talk_cast_fakes.h"
#include "game/event/talk/talk_motion_sets.h"
#include "bench/scene_actor_bench.h"
#include "tools/fixtures/motion_file.h"
#include "tools/fixtures/talk_motion_files.h"
#include "tools/fixtures/talk_tables.h"

namespace {

// Times one frame of the talk cast in two ways over the same kind of scene. CastScene writes the
// person tables and a motion pack in memory, loads the motion sets from them, creates the rigs and
// then fills the cast, in that order because each stage uses the ones before it. One benchmark
// advances the cast and its fades by a thirtieth of a second; the other skips the cast and calls
// UpdatePose on the rigs itself. Both count kVisuals items an iteration, so their item rates
// compare directly.
constexpr u32 kBones = bench::SActorRig::kBones;
constexpr u32 kActors = 10, kAttachments = 4, kProps = 20;
// An actor takes one visual for its body and one for each attachment: 10 * (1 + 4) + 20 = 70.
constexpr u32 kVisuals = kActors * (1 + kAttachments) + kProps;

class BenchScene final : public test::TalkCastSceneDefaults {
 public:
  orgl::S_FLOAT_VECTOR4 GetEyePosition() override { return {0.0f, 150.0f, 600.0f, 1.0f}; }
  i32 GetFocusPerson() override { return 2; }
};

// Persons 1-10 (actors, four attachments each on bones 5-8) and 101-110
// (two props each), all with one motion pack.
struct CastScene {
  CastScene() {
    namespace fx = talv::fixtures;
    const std::vector<u8> motion = bench::LoopingRigMotion();
    env.source.Set(CTalkMotionSets::kPackFileBase + 1, fx::WriteTalkMotionPack(std::vector<std::vector<u8>>(48, motion)));
    std::vector<fx::ParamRecord> people, extras;
    std::array<STalkMotionRequest, CTalkMotionSets::kEntries> requests{};
    for (u16 i = 0; i < 2 * kActors; ++i) {
      const u16 id = i < kActors ? u16(1 + i) : u16(101 + i - kActors);
      people.push_back(fx::TalkPersonRecord(id, {1, 999, 999, 999}).Put<u16>(10, 999));
      // The request array has a fixed size, so a person past its end gets a table record but no
      // motion request.
      if (i < CTalkMotionSets::kEntries) requests[i].person = static_cast<i16>(id);
      if (i < kActors) {
        fx::ParamRecord e(18);
        e.Put<u16>(0, id);
        // Each attachment is a pair of u16, bone then id, four bytes apart. The last one (k = 3)
        // puts bone 8 at offset 14 and 903 at 16, which ends exactly at the record's 18 bytes.
        for (u16 k = 0; k < kAttachments; ++k) e.Put<u16>(2 + 4 * k, u16(5 + k)).Put<u16>(4 + 4 * k, u16(900 + k));
        extras.push_back(e);
      }
    }
    personBytes = fx::WriteTalkTable(people);
    extrasBytes = fx::WriteTalkTable(extras);
    (void)persons.BindTable(CTalkPersonTable::ePERSONS, personBytes.data(), personBytes.size());
    (void)persons.BindTable(CTalkPersonTable::eCHARACTER_EXTRAS, extrasBytes.data(), extrasBytes.size());
    sets.Init(&env.mainHeap);
    sets.CopyRequests(requests);
    (void)sets.Load(persons);
    // Held by pointer, so a rig keeps its address while the vector grows.
    for (u32 i = 0; i < kVisuals; ++i) rigs.push_back(std::make_unique<bench::SActorRig>());
    (void)cast->Init(&sets);
    for (u32 i = 0; i < kActors; ++i) {
      const orgl::S_FLOAT_VECTOR4 at{static_cast<f32>(i) * 60.0f - 270.0f, 0.0f, 0.0f, 1.0f};
      (void)cast->AddActor(1 + i, -1, at, {0.0f, 0.0f, 1.0f, 0.0f}, &persons);
      cast->SetActorMotion(1 + i, 1, 1);
      cast->FadeActor(1 + i, true, 0.5f);
    }
    for (u32 i = 0; i < kProps; ++i) {
      const orgl::S_FLOAT_VECTOR4 at{static_cast<f32>(i) * 30.0f - 300.0f, 0.0f, -200.0f, 1.0f};
      (void)cast->AddPropAt(static_cast<i32>(101 + i % 10), 0, at, {0.0f, 0.0f, 1.0f, 0.0f}, &persons);
      cast->GetProp(i).loop = 1;
    }
    cast->SetGaze(1, 2);
    // Borrowed from the loaded sets, so it can only be fetched after Load.
    motionA = sets.GetMotion(0, 1);
  }
  ~CastScene() {
    // The cast was initialised with a pointer to the sets, so it lets go of its motions before
    // they are released.
    cast->Reset();
    sets.Release();
  }

  CGameDataTestEnvironment env;
  std::vector<u8> personBytes, extrasBytes;
  CTalkPersonTable persons;
  CTalkMotionSets sets;
  std::vector<std::unique_ptr<bench::SActorRig>> rigs;
  bench::CActorRigVisuals visuals{&rigs, false};
  BenchScene scene;
  // Declared after visuals and scene, whose addresses it takes; members die in reverse order, so
  // the cast goes first.
  std::unique_ptr<CTalkCast> cast = std::make_unique<CTalkCast>(&visuals, &scene);
  const orgl::CMotionData2* motionA = nullptr;
};

void BM_TalkCastFrame(benchmark::State& state) {
  CastScene s;
  for (auto _ : state) {
    s.cast->Update(1.0f / 30.0f, nullptr);
    s.cast->UpdateActorFades(1.0f / 30.0f);
    benchmark::DoNotOptimize(s.rigs.back()->matrices[kBones - 1]);
  }
  state.SetItemsProcessed(state.iterations() * kVisuals);
}
BENCHMARK(BM_TalkCastFrame);

// The posing alone: the same visuals, the bodies and props with the
// motion, the attachments (which play none) in the bind pose.
void BM_TalkCastPosingOnly(benchmark::State& state) {
  CastScene s;
  SSceneVisualPose moving, still;
  moving.motion = s.motionA;
  moving.blend = still.blend = true;
  u32 frame = 0;
  for (auto _ : state) {
    // Steps through 60 frames at 30 a second and wraps: frame 75 poses at 15 / 30 = 0.5 s.
    moving.time = static_cast<f32>(frame++ % 60) / 30.0f;
    for (u32 i = 0; i < kVisuals; ++i) {
      // The first 50 rigs are taken as groups of five with the body in front. Rig 5 is a body, rig
      // 7 an attachment (7 % 5 = 2), and rig 57 a prop, as it lies past the groups.
      const bool attachment = i < kActors * (1 + kAttachments) && i % (1 + kAttachments) != 0;
      (void)s.rigs[i]->visual.UpdatePose(attachment ? still : moving);
    }
    benchmark::DoNotOptimize(s.rigs.back()->matrices[kBones - 1]);
  }
  state.SetItemsProcessed(state.iterations() * kVisuals);
}
BENCHMARK(BM_TalkCastPosingOnly);

}  // namespace
