// A viewer scene's script and message list are data: any bytes must load or
// be refused, and 600 frames of updates and drawing with confirms taken from
// the input must stay inside both files, the slots and the page, and leave
// nothing allocated once the viewer is gone.
#include <cstring>
#include <vector>

#include "game/data/fake_file_source.h"
#include "game/event/viewer/event_viewer_driver.h"
#include "game/ui/draw2d/draw2d.h"
#include "game/ui/text/text_printer.h"
#include "game/ui/ui_services.h"
#include "tools/fixtures/ui_text.h"
#include "tools/fixtures/viewer_folder.h"
#include "tools/testing/fuzz.h"
#include "tools/testing/fuzz_device.h"

namespace fx = talv::fixtures;

namespace {

constexpr u32 kScene = 2;
constexpr int kFrames = 600;
constexpr u32 kConfirm = 0x20;

struct QuietVoice final : ITalkVoicePlayer {
  bool IsPlaying() override { return frames > 0; }
  void Cancel() override { frames = 0; }
  void Request(i32) override { frames = 40; }
  int frames = 0;
};

struct QuietSounds final : IViewerSounds {
  void PlaySe(u32) override {}
  void StopMusic(u32) override {}
};

struct Environment {
  Environment() {
    device = talv::FuzzGraphicsDevice();
    source.Set(kFontFileId, fx::WriteFontFile());
    SetGameDataFileSource(&source, &mainHeap);
    g_UiServices.mainHeap = &mainHeap;
    if (!Draw2DInit() || !g_TextPrinter.Init()) __builtin_trap();
    // The sheet and a few portraits, so the drawing of slots runs too.
    for (auto& [id, bytes] : fx::WriteViewerScene(
             0, {{fx::ViewerSlideIn(1, 0, 0, 0, 0), fx::ViewerSlideIn(1, 1, 0, 0, 0), fx::ViewerSlideIn(1, 2, 0, 0, 0)},
                 {},
                 true}))
      if (id == fx::kViewerSheet || id >= fx::kViewerPortraitBase) source.Set(id, bytes);
  }
  orgl::CDX11GraphicsDevice* device;
  CTestHeap mainHeap, fileHeap;
  CFakeFileSource source{&fileHeap};
  QuietVoice voice;
  QuietSounds sounds;
};

Environment& Env() {
  static Environment* env = new Environment();  // kept to the end: targets may run at exit
  return *env;
}

// Input: u16 script length, the script, then the message list.
std::vector<u8> Join(const std::vector<u8>& script, const std::vector<u8>& messages) {
  std::vector<u8> out(2);
  const u16 n = static_cast<u16>(script.size());
  std::memcpy(out.data(), &n, 2);
  out.insert(out.end(), script.begin(), script.end());
  out.insert(out.end(), messages.begin(), messages.end());
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Environment& env = Env();
  if (size < 2) return 0;
  u16 scriptBytes;
  std::memcpy(&scriptBytes, data, 2);
  const std::size_t split = std::min<std::size_t>(2 + scriptBytes, size);
  env.source.Set(fx::kViewerScriptBase + kScene, std::vector<u8>(data + 2, data + split));
  env.source.Set(fx::kViewerMessageBase + kScene, std::vector<u8>(data + split, data + size));
  const u64 used = env.mainHeap.GetUsedSize();
  {
    EventViewerDriver driver(&env.sounds, &env.voice);
    if (!driver.Create()) __builtin_trap();
    driver.Init();
    driver.Load(kScene);
    driver.Update(0.0f);
    driver.StartFade();
    u32 bits = 0x9E3779B9u ^ static_cast<u32>(size);
    for (int frame = 0; frame < kFrames && !driver.IsDone(); ++frame) {
      bits = bits * 1664525u + 1013904223u;
      const u8 pick = data[frame % size];
      u32 pressed = (bits >> 24) < 24 ? kConfirm : 0u;
      if (pick == 0xFF && (bits >> 16 & 0xFF) == 0) pressed = EventViewerDriver::kSkipButton;
      driver.ReadInput(pressed, kConfirm);
      if (env.voice.frames > 0) --env.voice.frames;
      driver.Update(1.0f / 60.0f);
      g_TextPrinter.BeginFrame();
      driver.Draw2D();
      Draw2DFlushLayers(env.device);
      const CEventViewer& v = *CEventViewer::Get();
      const ViewerScript& script = v.GetScript();
      const ViewerTextPage& page = v.GetTextPage();
      if (script.GetIndex() < 0 || script.GetIndex() > script.GetCount()) __builtin_trap();
      // A script may show an earlier line after a later one: the last line
      // then lies before the first and nothing between prints.
      if (page.GetFirstLine() >= page.GetLineCount() || page.GetLastLine() >= page.GetLineCount() ||
          (page.GetFirstLine() < 0) != (page.GetLastLine() < 0))
        __builtin_trap();
      for (u32 i = 0; i < ViewerPortraits::kSlots; ++i)
        if (v.GetPortraits().GetSlot(i).size < 0 || v.GetPortraits().GetSlot(i).size > 2) __builtin_trap();
    }
    driver.ReleaseResources();
    driver.Unload();
    driver.Destroy();
  }
  if (env.mainHeap.GetUsedSize() != used || env.fileHeap.CountUsedBlocks() != 0) __builtin_trap();
  return 0;
}

int TalvFuzzRegressCost() { return 8; }

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  const std::vector<u8> script = fx::WriteTalkScript(
      {fx::ViewerStartVoice(1), fx::ViewerSlideIn(30, 0, 0, 600, 540, 0), fx::ViewerLine(0, 2),
       fx::ViewerSlideIn(20, 1, 1, 1300, 540), fx::ViewerChangePlaces(30, 0, 1), fx::ViewerLine(1),
       fx::ViewerWait(20), fx::ViewerMove(10, 1, 900, 500), fx::ViewerExchange(0, 1), fx::ViewerVoice(3),
       fx::ViewerCancelVoice(), fx::ViewerLine(2, 4), fx::ViewerSlideOut(30, 0, 0), fx::ViewerSlideOut(30, 1, 2),
       fx::ViewerLine(3), fx::ViewerEnd()});
  const std::vector<u8> lines =
      fx::WriteViewerMessages({"The first line", "A second, longer line that wraps at the page's width once or twice",
                               "three", "[c1]four[c0]"});
  return {Join(script, lines), Join({}, lines), Join(script, {})};
}
