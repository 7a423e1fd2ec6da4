// A talk script is data: any bytes are refused or bound and run without
// reading or writing outside the file, answering choices with rows the
// input picks. The script runs over a real cast, talk camera and person
// table, so every actor, layout, preset and camera-angle index it names
// meets the checks of the framing and cast commands.
#include <memory>
#include <vector>

#include "game/event/scene/event_sound_table.h"
#include "game/battle/model/scene_chara_visual.h"
#include "game/event/scene/event_actor_table.h"
#include "game/event/scene/fake_music_player.h"
#include "game/event/scene/talk_tables.h"
#include "game/event/talk/talk_camera.h"
#include "game/event/talk/talk_cast.h"
#include "game/event/talk/talk_holders.h"
#include "game/event/talk/talk_script.h"
#include "game/event/talk/talk_script_recorder.h"
#include "tools/fixtures/talk_script.h"
#include "tools/fixtures/talk_tables.h"
#include "tools/testing/fuzz.h"

namespace {

namespace fx = talv::fixtures;

// Visuals without models; bones 0-7 answer an identity pose.
class FuzzTalkVisuals final : public IEventActorVisuals {
 public:
  CSceneCharaVisual* CreateFromSpec(u32, u32, u32, u8) override { return Make(); }
  CSceneCharaVisual* CreateFromChara(u32) override { return Make(); }
  void Release(CSceneCharaVisual*) override {}
  bool GetBoneMatrix(CSceneCharaVisual* v, u32 bone, orgl::S_FLOAT_MATRIX44* out) override {
    if (!v || bone >= 8) return false;
    *out = orgl::kIdentityMatrix;
    out->m[3][1] = 20.0f * static_cast<f32>(bone);
    return true;
  }
  void SetShown(CSceneCharaVisual* v, bool shown) override { v->shown = shown; }
  void Pose(CSceneCharaVisual*, const EventActorPose&) override {}

 private:
  CSceneCharaVisual* Make() {
    made.push_back(std::make_unique<CSceneCharaVisual>());
    return made.back().get();
  }
  std::vector<std::unique_ptr<CSceneCharaVisual>> made;
};

class FuzzTalkScene final : public ITalkCastScene {
 public:
  orgl::S_FLOAT_VECTOR4 GetEyePosition() override { return {0.0f, 150.0f, -400.0f, 1.0f}; }
};

class FuzzEffects final : public ITalkEffectPlayer {
 public:
  EffectHandle Play(u32 id) override { return EffectHandle{1, id}; }
  bool IsAlive(EffectHandle h) override { return h.index != kInvalidEffectHandle.index && (h.index & 1) != 0; }
  void Release(EffectHandle) override {}
  void Place(EffectHandle, const orgl::S_FLOAT_MATRIX44&, f32) override {}
  void SetupView(f32) override {}
  i32 GetStageEffectFile(u32, u32) override { return -1; }
  void QueueBank(u32) override {}
  void LoadQueuedBanks() override {}
  void ReleaseBanks() override {}
};

// Persons 0-15 and 80 with framing words (odd ones on their head bone),
// 40 layout entries, 4 camera angles.
struct FuzzTables {
  FuzzTables() {
    std::vector<fx::ParamRecord> people;
    std::vector<u16> ids(16);
    for (u16 i = 0; i < 16; ++i) ids[i] = i;
    ids.push_back(80);
    for (const u16 id : ids) {
      fx::ParamRecord r = fx::TalkPersonRecord(id, {0, 1, 2, 40}, static_cast<u16>(id % 3 == 0 ? 65535 : id % 4));
      fx::TalkPersonName(r, static_cast<u16>(id + 100));
      fx::TalkPersonFraming(r, static_cast<u16>(id % 9), {5.0f, -3.0f, 12.0f}, 30.0f, id % 2 ? 0.0f : 150.0f);
      people.push_back(r);
    }
    personBytes = fx::WriteTalkTable(people);
    std::vector<fx::ParamRecord> entries;
    for (i16 k = 0; k < 40; ++k)
      entries.push_back(fx::TalkLayoutEntry(static_cast<i16>(45 * k), static_cast<i16>(25 * (k % 7) - 75), 0,
                                            static_cast<i16>(-20 * (k % 5))));
    layoutBytes = fx::WriteTalkTable(entries);
    angleBytes = fx::WriteTalkTable({fx::TalkCameraAngle(0, 0, 0), fx::TalkCameraAngle(200, 90, 0),
                                     fx::TalkCameraAngle(150, -30, 45), fx::TalkCameraAngle(0, 0, 90)});
    (void)persons.BindTable(CTalkPersonTable::ePERSONS, personBytes.data(), personBytes.size());
    (void)persons.BindTable(CTalkPersonTable::eLAYOUT_ENTRIES, layoutBytes.data(), layoutBytes.size());
    (void)persons.BindTable(CTalkPersonTable::eCAMERA_ANGLES, angleBytes.data(), angleBytes.size());
  }
  std::vector<u8> personBytes, layoutBytes, angleBytes;
  CTalkPersonTable persons;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // In a block of its own size: the sanitizer sees any access past it.
  std::vector<u8> bytes(data, data + size);
  const i64 count = TalkScriptCommandCount(bytes);
  if (count < 0) return 0;
  static FuzzTables tables;
  FuzzTalkVisuals visuals;
  FuzzTalkScene scene;
  CTalkCast cast(&visuals, &scene);
  if (!cast.Init(nullptr)) return 0;
  CTalkCamera camera;
  camera.Reset();
  FuzzEffects effectPlayer;
  TalkEffectSet effects;
  effects.Init(&effectPlayer);
  talv::testing::FakeMusicPlayer music;
  talv::testing::RecordingTalkScriptHost host;
  // The spare header bytes choose the rows and the face mode.
  const u8* rows = size >= 16 ? data + 4 : data;
  host.words.faceMode = rows[0] % 3;
  CTalkScriptRunner runner(&host, GetGameMusicPlayer());
  runner.SetCommands(bytes.data() + kTalkScriptHeaderSize, static_cast<u32>(count));
  runner.SetTables(&tables.persons, &effects);
  runner.SetMusicPlayer(&music);
  runner.Bind(&cast, &camera, nullptr);
  for (u32 step = 0; step < 500; ++step) {
    host.words.step = step >= 5 ? 1 : 0;
    host.words.scriptRuns = 1;
    host.words.warmUp = 0;
    for (u16& result : host.words.choiceResults) result = static_cast<u16>(rows[step % 12] % 3);
    runner.TickWait(1.0f);
    const i32 done = runner.Run();
    cast.Update(1.0f / 30.0f, &camera);
    camera.Update(1.0f / 30.0f);
    if (done == 1) break;
  }
  cast.Reset();
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  return {fx::WriteTalkScript({fx::TalkPlace(1, 0), fx::TalkActors({3, 4}), fx::TalkLayouts({0, 1}),
                               fx::TalkEnter(1, {3, 4}), fx::TalkGazeAt(3, 0), fx::TalkBegin(),
                               fx::TalkLine(3, 0, 1, 2, 5, 1), fx::TalkChoice2(0, 1, 2), fx::TalkIf(0, 1, 0),
                               fx::TalkLine(4, 1), fx::TalkElse(), fx::TalkRepeat(), fx::TalkSound(3),
                               fx::TalkIf(0, 0, 0), fx::TalkBreak(), fx::TalkEndIf(), fx::TalkWait(2), fx::TalkLoop(),
                               fx::TalkEndIf(), fx::TalkPlaceChange(2, 0, 1), fx::TalkExit(1, {3, 4})}),
          fx::WriteTalkScript({fx::TalkIf(2, 0), fx::TalkIf(2, 0), fx::TalkElse()}),
          fx::WriteTalkScript({fx::TalkOp(76, {1, 2, 3, 4, 5}), fx::TalkOp(-5), fx::TalkOp(500)}),
          // The framing commands over laid-out actors, and the automatic framing of lines.
          fx::WriteTalkScript({fx::TalkPlace(1, 2), fx::TalkActors({2, 80, 5}), fx::TalkLayouts({0, 3, 11}),
                               fx::TalkEnter(2, {2, 80, 5}), fx::TalkAutoCamera(1), fx::TalkLine(2, 0),
                               fx::TalkLine(5, 1, -1, 2, 100, 1), fx::TalkCamera(4, 2), fx::TalkCamera(13, -1),
                               fx::TalkCameraAtLayout(6, 3), fx::TalkCameraGroup(1), fx::TalkTwoShot(2, 5, 1),
                               fx::TalkCameraOrbitAt(0, 2, 0), fx::TalkCameraOrbitAt(1, -1, 0),
                               fx::TalkCameraOrbitAt(2, -1, 4), fx::TalkMoveToLayout(5, 7), fx::TalkFace(2, 3, 1, 1),
                               fx::TalkEffect(2, 1, 0, 50, 0), fx::TalkStopEffect(2), fx::TalkVariant(5, 2),
                               fx::TalkPartMask(2, 0, 1), fx::TalkFadeDistance(90), fx::TalkChoice3(1, 2, 3, 4),
                               fx::TalkMusic(12, 1), fx::TalkCue(3), fx::TalkPersonCaption(1, 2, 5, 960, 540)})};
}
