// Event files, model-info records and motion bank archives are data: any
// bytes must load (or be refused) into the event scene and play, skip and
// stop through its command handlers, the motion bank and the stage loader
// on the scene's headless view without reading outside the files or
// overflowing the clock. The actors are the game's: the scene's character
// ids resolve through tables that answer any kind byte and visual index,
// and their specs build character visuals over the model pools from the
// fuzzer's model entries, or are refused; every model goes back.
//
// Input: u32 little-endian length n, n bytes of event file, u32 length m,
// m bytes of model entries (the model-info file's, from its entry list),
// then the bank archive (a missing length: all of the rest is the event
// file, or the entries).
#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

#include "game/event/scene/event_sound_table.h"
#include "game/data/fake_file_source.h"
#include "game/event/scene/event_actor_fuzz_support.h"
#include "game/event/scene/event_model_cache.h"
#include "game/event/scene/event_scene.h"
#include "game/ui/draw2d/screen_fade.h"
#include "engine/scene/motion_data.h"
#include "tools/fixtures/event_script.h"
#include "tools/fixtures/motion_file.h"
#include "tools/testing/fuzz.h"

namespace {

class FuzzEffectPlayer : public IEventEffectPlayer {
 public:
  EffectHandle Create(u32, u32, i32) override {
    ++serial;
    return {serial, serial & 1023};
  }
  bool IsAlive(EffectHandle h) override { return h.serial + 3 > serial; }
  void Release(EffectHandle) override {}
  void Detach(EffectHandle) override {}
  void SetFadeTime(EffectHandle, f32) override {}
  void AttachToBone(EffectHandle, u32, i32) override {}
  void SetPose(EffectHandle, const orgl::S_FLOAT_MATRIX44&) override {}
  void SetTransform(EffectHandle, const orgl::S_FLOAT_MATRIX44&) override {}
  void SetFadeIn(EffectHandle, f32) override {}
  void SetFlag(EffectHandle) override {}
  void SetHidden(EffectHandle, bool) override {}
  u32 serial = 0;
  bool LoadBank(u32 event) override {
    (void)event;
    return true;
  }
  void UnloadBank() override {}
};

constexpr i32 kFuzzEvent = 3;

const std::vector<u8>* g_fuzzBank = nullptr;

u64 FuzzFileSize(u32) { return g_fuzzBank->size(); }

bool ReadFuzzBank(u32, void* buffer, u64 offset, u64 size) {
  const std::vector<u8>& file = *g_fuzzBank;
  if (offset > file.size() || size > file.size() - offset) return false;
  if (size) std::memcpy(buffer, file.data() + offset, size);
  return true;
}

std::vector<u8> FuzzInput(const std::vector<u8>& eventFile, const std::vector<u8>& bank,
                          const std::vector<u8>& entries = {}) {
  std::vector<u8> out;
  for (const std::vector<u8>* part : {&eventFile, &entries}) {
    const u32 n = static_cast<u32>(part->size());
    const size_t at = out.size();
    out.resize(at + 4);
    std::memcpy(out.data() + at, &n, 4);
    out.insert(out.end(), part->begin(), part->end());
  }
  out.insert(out.end(), bank.begin(), bank.end());
  return out;
}

// The next length-prefixed part of the input: without a whole length, all
// that is left.
std::span<const u8> TakePart(std::span<const u8>& rest) {
  if (rest.size() < 4) {
    const std::span<const u8> all = rest;
    rest = {};
    return all;
  }
  u32 n;
  std::memcpy(&n, rest.data(), 4);
  rest = rest.subspan(4);
  n = static_cast<u32>(std::min<size_t>(n, rest.size()));
  const std::span<const u8> part = rest.first(n);
  rest = rest.subspan(n);
  return part;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static talv::fuzzing::SActorFuzzWorld world;
  CGameDataTestEnvironment env;
  std::span<const u8> rest(data, size);
  const std::span<const u8> eventFile = TakePart(rest);
  const std::span<const u8> entries = TakePart(rest);
  env.source.Set(kFuzzEvent, std::vector<u8>(eventFile.begin(), eventFile.end()));
  env.source.Set(7498, talv::fuzzing::FuzzModelInfoFile(entries));
  if (!g_ModelInfoTable.Load()) __builtin_trap();
  const std::vector<u8> bank(rest.begin(), rest.end());
  g_fuzzBank = &bank;
  world.Install();
  g_ScreenFade = CScreenFade{};
  FuzzEffectPlayer effects;
  if (!CEventScene::Create(&env.mainHeap, GetGameMusicPlayer())) {
    world.Uninstall();
    return 0;
  }
  CEventScene* scene = CEventScene::Get();
  scene->SetEffectPlayer(&effects);
  static CNoEventStageBuilder noStages;  // headless: stages are registered, none built
  scene->SetStageBuilder(&noStages);
  scene->GetMotionBank().SetReader(ReadFuzzBank, FuzzFileSize);
  scene->Setup(kFuzzEvent, 0, 0, 0, 1, 0);
  scene->PreloadRequest();
  if (scene->Start(kFuzzEvent) && scene->BeginLoad() && scene->Prepare()) {
    for (int i = 0; i < 150 && !scene->HasEnded(); ++i) {
      if (i == 100) scene->RequestSkip();
      if (i == 20) g_ScreenFade.Init();  // black: the end test may pass
      (void)scene->Run(i % 7 == 0 ? 0.5f : 1.0f / 60.0f);
    }
    scene->Stop();
  }
  scene->Unload(true);
  CEventScene::Destroy();
  DestroyEventModelCaches();  // made on this input's heap
  world.Uninstall();
  g_ScreenFade = CScreenFade{};
  EventSceneActiveFlag = 0;
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  using namespace talv::fixtures;
  EventBlockSpec first;
  first.commands = {EventCmd(30, {5, 0, 0}),  EventCmd(130, {1, 0, 9}), EventCmd(680, {4}), EventStamp(1),
                    EventCmd(20, {1, 2, 3, 45}), EventCmd(890, {1, 40, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
                    EventCmd(900, {1, 0, 1, 2, 3}), EventCmd(430, {30, 1, 0, 255, 255, 255}),
                    EventCmd(820, {-1, 0, 7, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1}), EventStamp(30),
                    EventCmd(810, {2000000000}), EventCmd(710, {9999}), EventCmd(350, {0}), EventStamp(60),
                    EventEnd()};
  EventBlockSpec second;
  second.commands = {EventCmd(750, {1, 500, 500}), EventCmd(800, {0}), EventStamp(2), EventCmd(130, {2, 0, 1}),
                     EventCmd(970, {1}), EventEnd()};
  // Actors and their commands, effects on them and in the world.
  EventBlockSpec actors;
  actors.commands = {EventCmd(30, {5, 0, 65535}), EventCmd(30, {7, 600, 65535}), EventStamp(1),
                     EventCmd(70, {0, 511, 15, 0}), EventCmd(70, {0, 3, 1}), EventCmd(720, {0, 15}),
                     EventCmd(550, {0, 4}), EventCmd(560, {0, 0}), EventCmd(640, {0, 1}), EventCmd(670, {0, 0}),
                     EventCmd(830, {0, 2, 2, 2}), EventCmd(840, {0, 1, 1}), EventCmd(850, {0, 0}),
                     EventCmd(910, {0, 0}), EventCmd(320, {700, 1}), EventCmd(650, {0, 1}),
                     EventCmd(930, {-1, 0x10000}), EventCmd(940, {0, 1}), EventCmd(160, {0}),
                     EventCmd(80, {0, 0, 21, 3, 1, 0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 6}),
                     EventCmd(270, {0, 2, 22, 4, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0}),
                     EventCmd(270, {5, 9, 23, 300, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 0}), EventStamp(4),
                     EventCmd(90, {3, 0}), EventCmd(960, {21, 0}), EventStamp(40), EventEnd()};
  // Motions of the bank: command 40 plays them, cuts change their phases.
  EventBlockSpec motions;
  motions.commands = {EventCmd(40, {0, 0}), EventCmd(40, {0, 1}), EventCmd(30, {5, 0, 65535}), EventStamp(0),
                      EventCmd(130, {1, 0, 0}), EventStamp(10), EventCmd(130, {0, 0, 0}), EventCmd(40, {0, 1}),
                      EventStamp(30), EventEnd()};
  A2gFile chara;
  A2gKey key;
  key.c[0] = {0.0f, 0.5f, 0.0f};
  chara.tracks = {{1, {A2gGroup{0, {0}, {key}}}}};
  A1gFile camera;
  A1gTrack track;
  track.kind = 4;
  track.curves.assign(orgl::MotionCurveCount(4), A1gConstant(1.0f, 1.0f));
  camera.sets = {{track}};
  const std::vector<u8> bank = WriteSceneMotionBank({{WriteA2g(chara)}, {WriteA1g(camera)}});
  // Characters by visual spec (ids 1000-2999, 3200-3299, 5000-6999) and by
  // person, over model entries with parts, one naming a part past the records.
  EventBlockSpec specs;
  // 1003, 1010 and 1008 build (kinds 5, 3, 1 over entries 2, 9 and 7), 1002's
  // entry names a part past the records, 1004 is of kind 6, 1001's index
  // lies past the visual list.
  specs.commands = {EventCmd(30, {1003, 0, 65535}), EventCmd(30, {1010, 1, 65535, 0, 0, 2}), EventCmd(30, {1008, 2, 65535}),
                    EventCmd(30, {1002, 3, 65535}), EventCmd(30, {1004, 4, 65535}), EventCmd(30, {1001, 5, 65535}),
                    EventCmd(30, {40, 6, 65535}), EventStamp(1),
                    EventCmd(70, {0, 511, 15, 0}), EventCmd(720, {1, 15}), EventStamp(20), EventEnd()};
  // Sounds, music, the camera parameters and the environment.
  EventBlockSpec sounds;
  sounds.commands = {EventCmd(30, {5, 0, 65535}), EventStamp(1), EventCmd(210, {1}), EventCmd(200, {0, 3, 0, 0, 0}),
                     EventCmd(100, {0, 4, 0, 1, 0, 0, 0, 0}), EventCmd(330, {0, 2, 10, 0, 10, 0}),
                     EventCmd(340, {2, 800}), EventCmd(110, {0, 0}), EventCmd(540, {1, 30}),
                     EventCmd(170, {3, 1, 0, 1}), EventCmd(700, {4, 0, 0, 0}), EventCmd(180, {30}),
                     EventCmd(950, {0, 1, 1, 0, 0}), EventCmd(760, {}),
                     EventFloats(5000, {0.5f, 100.0f, -0.0f, 10.0f, 1.0f, 60.0f, -0.0f}),
                     EventEnvLight(10, {1.0f, 0.5f, 0.5f, 1.0f}, 90.0f, 30.0f, 2.0f), EventTimeOfDay(25.0f),
                     EventStamp(10), EventEnd()};
  const std::vector<u8> entries = talv::fuzzing::SeedModelEntries(12);
  return {FuzzInput(WriteEventFile({WriteEventScriptBlock(sounds)}), {}),
          FuzzInput(WriteEventFile({WriteEventScriptBlock(specs)}), {}, entries),
          FuzzInput(WriteEventFile({WriteEventScriptBlock(first), WriteEventScriptBlock(second)}), {}),
          FuzzInput(WriteEventFile({WriteEventScriptBlock(second)}), {}),
          FuzzInput(WriteEventFile({WriteEventScriptBlock(actors)}), {}),
          FuzzInput(WriteEventFile({WriteEventScriptBlock(motions)}), bank)};
}
