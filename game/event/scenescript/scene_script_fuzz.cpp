// A 2-D scene script is data: any bytes must start or be refused, and Begin
// with 600 frames of updates and drawing, with pad presses taken from the
// input, must stay inside the script, the slots and the lists, and leave
// nothing allocated once the player is gone. No map renderer; the war-map
// page family is a stand-in.
#include <cstring>
#include <vector>

#include "game/event/scenescript/scene_script_hosts.h"
#include "game/data/chara_rules.h"
#include "game/data/fake_file_source.h"
#include "game/data/game_data_table.h"
#include "game/event/scenescript/scene_script_test_support.h"
#include "game/ui/draw2d/draw2d.h"
#include "game/ui/text/text_printer.h"
#include "game/ui/ui_services.h"
#include "tools/fixtures/scene_script.h"
#include "tools/fixtures/ui_sheets.h"
#include "tools/fixtures/ui_text.h"
#include "tools/testing/fuzz.h"
#include "tools/testing/fuzz_device.h"

namespace fx = talv::fixtures;
using talv::testing::SceneScriptServices;

namespace {

constexpr u32 kScript = 6;
constexpr int kFrames = 600;

struct Environment {
  Environment() {
    device = talv::FuzzGraphicsDevice();
    source.Set(kFontFileId, fx::WriteFontFile());
    SetGameDataFileSource(&source, &mainHeap);
    g_UiServices.mainHeap = &mainHeap;
    if (!Draw2DInit() || !g_TextPrinter.Init()) __builtin_trap();
    source.Set(7404, fx::WriteSheetFile(1, true));
    source.Set(GetPersonAssetFileId(0, 0), fx::WriteSheetFile(1, true));
    // Every person's location picture (no person data: one file for all).
    source.Set(GetPersonAppearanceField(0, false) + CSceneScriptPlayer::kLocationPictureBase,
               fx::WriteSheetFile(1, true));
    source.Set(fx::kMapLocationTable, fx::WriteMapLocations({{10, 0, 20, 0}, {30, 0, 40, 4}, {50, 0, 60, 6}}));
    if (!g_MapPointTable.Load()) __builtin_trap();
    for (auto& [id, bytes] :
         fx::WriteSceneScriptFiles(kScript, {{}, {{"Ana", "A line of text."}, {"", "[c1]Narration[c0]"}}}))
      source.Set(id, bytes);
    SceneScriptServices::Install(&pages);
  }
  orgl::CDX11GraphicsDevice* device;
  CTestHeap mainHeap, fileHeap;
  CFakeFileSource source{&fileHeap};
  talv::testing::CFakeSceneHost host;
  talv::testing::FakeMusicPlayer music;
  talv::testing::CFakeWarMapPages pages;
};

Environment& Env() {
  static Environment* env = new Environment();  // kept to the end: targets may run at exit
  return *env;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Environment& env = Env();
  env.source.Set(fx::kSceneScriptBase + kScript, std::vector<u8>(data, data + size));
  env.host = {};
  env.music = {};
  const u64 used = env.mainHeap.GetUsedSize();
  {
    // The war map's view is the game's own: without a map nothing projects.
    if (!CSceneScriptPlayer::Create({&env.host, GetGameSceneMapView(), &env.music})) __builtin_trap();
    CSceneScriptPlayer& player = *CSceneScriptPlayer::Get();
    if (player.Start(kScript, size & 1)) {
      player.Begin();
      u32 bits = 0x9E3779B9u ^ static_cast<u32>(size);
      for (int frame = 0; frame < kFrames && player.IsRunning(); ++frame) {
        bits = bits * 1664525u + 1013904223u;
        const u8 pick = size ? data[frame % size] : 0;
        u32 pressed = (bits >> 24) < 24 ? 0x4u : 0u;
        if ((bits >> 16 & 0xFF) == 0) pressed |= pick & 0x841u;
        SceneScriptServices::pressed = pressed;
        player.Update(1.0f / 60.0f);
        g_TextPrinter.BeginFrame();
        player.Draw();
        Draw2DFlushLayers(env.device);
        const SceneScriptRunner& runner = player.GetRunner();
        if (runner.index < 0 || runner.index > runner.count) __builtin_trap();
        if (player.GetPinLayer().CountUsed() > CScenePinLayer::kSlotCount) __builtin_trap();
      }
      SceneScriptServices::pressed = 0;
    }
    player.End();
    CSceneScriptPlayer::Destroy();
  }
  if (env.mainHeap.GetUsedSize() != used || env.fileHeap.CountUsedBlocks() != 0) __builtin_trap();
  return 0;
}

int TalvFuzzRegressCost() { return 8; }

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  return {fx::WriteTalkScript({fx::SceneMapCamera(1, 0, 30), fx::ScenePlate(3, 1, 4, 2), fx::SceneLabel(1, 1),
                               fx::ScenePin(3, 1, 0, 2), fx::SceneTalk(3, 0, 1), fx::SceneMovePin(3, 2, 7, 30),
                               fx::SceneNarration(1), fx::SceneWait(20), fx::ScenePlaySound(12),
                               fx::SceneFadeOut(0, 1, 10), fx::SceneFadeIn(1, 0, 10), fx::SceneCloseText(1),
                               fx::ScenePin(3, 0, 0, 0), fx::SceneLabel(1, 0), fx::ScenePlayMusic(5),
                               fx::SceneStopMusic(30), fx::SceneStopSounds()}),
          fx::WriteTalkScript({fx::SceneTalk(1, 1), fx::SceneWait(-5), fx::TalkOp(40)}, 3), fx::WriteTalkScript({})};
}
