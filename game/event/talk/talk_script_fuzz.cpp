// A talk script is data: any bytes are refused or bound and run without
// reading or writing outside the file, answering choices with rows the
// input picks. The script runs over a real cast, talk camera and person
// table, so every actor, layout, preset and camera-angle index it names
// meets the checks of the framing and cast commands. The actors' bodies are
// the game's character visuals over the model pools: visual specs, model
// ids (with the model option for its persons) and, for the special persons,
// the static model records, which are the input's bytes past the script's
// commands; a body that cannot be built is refused, and every model goes back.
#include <cstddef>
#include <vector>

#include "game/data/fake_file_source.h"
#include "game/data/item_data.h"
#include "game/data/roster_data.h"
#include "game/event/scene/event_actor_fuzz_support.h"
#include "game/event/scene/event_actor_visuals.h"
#include "game/event/scene/event_sound_table.h"
#include "game/battle/model/scene_chara_visual.h"
#include "game/event/scene/event_actor_table.h"
#include "game/event/scene/fake_music_player.h"
#include "game/event/scene/talk_tables.h"
#include "game/event/talk/talk_camera.h"
#include "game/event/talk/talk_cast.h"
#include "game/event/talk/talk_cast_fakes.h"
#include "game/event/talk/talk_holders.h"
#include "game/event/talk/talk_script.h"
#include "game/event/talk/talk_script_recorder.h"
#include "tools/fixtures/talk_script.h"
#include "tools/fixtures/talk_tables.h"
#include "tools/testing/fuzz.h"

namespace {

namespace fx = talv::fixtures;

class FuzzTalkScene final : public test::TalkCastSceneDefaults {
 public:
  explicit FuzzTalkScene(CEventActorVisuals* visuals) : m_visuals(visuals) {}
  orgl::S_FLOAT_VECTOR4 GetEyePosition() override { return {0.0f, 150.0f, -400.0f, 1.0f}; }
  CSceneCharaVisual* CreateFromRecord(const CCharaLookRecord* record) override {
    return m_visuals->CreateFromRecord(record);
  }

 private:
  CEventActorVisuals* m_visuals;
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
  static talv::fuzzing::SActorFuzzWorld world;
  CGameDataTestEnvironment env;
  env.source.Set(7498, talv::fuzzing::FuzzModelInfoFile(talv::fuzzing::SeedModelEntries(12)));
  const size_t commandsEnd = kTalkScriptHeaderSize + static_cast<size_t>(kTalkCommandSize) * static_cast<size_t>(count);
  env.source.Set(kGenericLookFile, std::vector<u8>(bytes.begin() + static_cast<std::ptrdiff_t>(commandsEnd), bytes.end()));
  if (!g_ModelInfoTable.Load()) __builtin_trap();
  BuildGenericLookRecords();
  world.Install();
  CEventActorVisuals visuals(world.rig.Heap());
  FuzzTalkScene scene(&visuals);
  CTalkCast cast(&visuals, &scene);
  if (!cast.Init(nullptr)) {
    world.Uninstall();
    return 0;
  }
  for (u32 special : {6011u, 6024u, 6041u, 6108u, 6109u, 6111u}) (void)cast.LoadSpecialModel(special);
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
  world.Uninstall();
  CreateGenericLookTable();
  return 0;
}

namespace {

// Bodies by every route: a visual spec (1003), persons by model id with and
// without the model option (5, 4), a special person (6011), over the default
// static model records or records 0-11 of the input with appearance bytes.
std::vector<u8> SpecialsSeed(bool records) {
  std::vector<u8> seed = fx::WriteTalkScript({fx::TalkPlace(1, 0), fx::TalkActors({1003, 5, 4, 6011}),
                                              fx::TalkLayouts({0, 1, 2, 3}), fx::TalkEnter(1, {1003, 5, 4, 6011}),
                                              fx::TalkLine(5, 0), fx::TalkExit(1, {1003, 5, 4, 6011})});
  if (records) {
    constexpr u32 kRecordBytes = 76;
    for (u32 r = 0; r < 12; ++r)
      for (u32 b = 0; b < kRecordBytes; ++b) seed.push_back(static_cast<u8>(b < 16 ? r + b : 0));
  }
  return seed;
}

}  // namespace

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  return {fx::WriteTalkScript({fx::TalkPlace(1, 0), fx::TalkActors({3, 4}), fx::TalkLayouts({0, 1}),
                               fx::TalkEnter(1, {3, 4}), fx::TalkGazeAt(3, 0), fx::TalkBegin(),
                               fx::TalkLine(3, 0, 1, 2, 5, 1), fx::TalkChoice2(0, 1, 2), fx::TalkIf(0, 1, 0),
                               fx::TalkLine(4, 1), fx::TalkElse(), fx::TalkRepeat(), fx::TalkSound(3),
                               fx::TalkIf(0, 0, 0), fx::TalkBreak(), fx::TalkEndIf(), fx::TalkWait(2), fx::TalkLoop(),
                               fx::TalkEndIf(), fx::TalkPlaceChange(2, 0, 1), fx::TalkExit(1, {3, 4})}),
          fx::WriteTalkScript({fx::TalkIf(2, 0), fx::TalkIf(2, 0), fx::TalkElse()}),
          // Bodies by every route: a visual spec (1003), persons by model id
          // with and without the model option (5, 4), a special person (6011)
          // over the default static model records.
          SpecialsSeed(false), SpecialsSeed(true),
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
                               fx::TalkMusic(12, 1), fx::TalkCue(3), fx::TalkPersonCaption(1, 2, 5, 960, 540)}),
          // The actors' and scene's words: gaze, look, eyes, offset,
          // visibility, model words, the origin, the caption, a turn and a
          // half fade.
          fx::WriteTalkScript({fx::TalkActors({3, 4}), fx::TalkEnter(0, {3, 4}), fx::TalkGaze(2), fx::TalkGazeSubject(3),
                               fx::TalkLookMode(3, 1), fx::TalkEyes(4, 2), fx::TalkOffset(3, 10, 0, -10),
                               fx::TalkVisible(4, 1), fx::TalkVisible(4, 0), fx::TalkModel(3, 1), fx::TalkModel(3, 3),
                               fx::TalkModelFlagWord(4, 1), fx::TalkOrigin(5, 0, 5, 90), fx::TalkCameraScale(1),
                               fx::TalkStageWord(1), fx::TalkPendingWord(7), fx::TalkBackdrop(-1),
                               fx::TalkCaptionOpen(), fx::TalkCaptionClose(), fx::TalkTurnEx(3, 2, 0, 1),
                               fx::TalkFadeOutHalf(), fx::TalkCameraAuto(), fx::TalkExit(0, {4})})};
}
