// Subtitle files are data: any bytes must load (or be refused) and show at
// any time without reading outside the file, and leave nothing allocated.
#include <cstring>
#include <vector>

#include "game/data/fake_file_source.h"
#include "game/data/game_options.h"
#include "game/ui/draw2d/draw2d.h"
#include "game/ui/parts/subtitle_track.h"
#include "game/ui/text/text_printer.h"
#include "game/ui/ui_services.h"
#include "tools/fixtures/ui_subtitles.h"
#include "tools/fixtures/ui_text.h"
#include "tools/testing/fuzz.h"
#include "tools/testing/fuzz_device.h"

namespace {

struct Environment {
  Environment() {
    device = talv::FuzzGraphicsDevice();
    source.Set(kFontFileId, talv::fixtures::WriteFontFile());
    SetGameDataFileSource(&source, &mainHeap);
    g_UiServices.mainHeap = &mainHeap;
    // With this byte at zero Update would fire cues but never reach DrawLine.
    reinterpret_cast<u8*>(&g_GameOptions)[kSubtitleOptionByte] = 1;
    if (!Draw2DInit() || !g_TextPrinter.Init()) __builtin_trap();
  }
  orgl::CDX11GraphicsDevice* device;
  CTestHeap mainHeap, fileHeap;
  // Declared after fileHeap, so the heap is constructed before the source that gets its address.
  CFakeFileSource source{&fileHeap};
};

Environment& Env() {
  static Environment* env = new Environment();  // kept to the end: targets may run at exit
  return *env;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Environment& env = Env();
  // Taken after Env(), so the lasting allocations of the set-up are not counted as leaks. The
  // track is made anew and released for each input, which also keeps a spent cue from carrying
  // over.
  const u64 used = env.mainHeap.GetUsedSize();
  env.source.Set(CSubtitleTrack::kFirstFileId, std::vector<u8>(data, data + size));
  CSubtitleTrack* track = GetSubtitleTrackMain();
  if (!track) __builtin_trap();
  track->Load(0);
  // For the first seed, 0.5 shows two entries at once, 1.0 and 2.5 fall exactly on span ends and
  // 10.25 lies inside the cue.
  for (const f32 time : {-1.0f, 0.0f, 0.5f, 1.0f, 2.5f, 10.25f, 1e30f}) {
    g_TextPrinter.BeginFrame();
    g_TextPrinter.ResetStyle();
    track->Update(time);
    Draw2DFlushLayers(env.device);
  }
  ReleaseSubtitleTrack();
  // The file heap must be empty even when the file was refused, which covers Load's own Free.
  if (env.mainHeap.GetUsedSize() != used || env.fileHeap.GetUsedSize() != 0) __builtin_trap();
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  using talv::fixtures::WriteSubtitleFile;
  return {
      WriteSubtitleFile({{0.0f, 1.0f, "Hello"}, {0.5f, 2.5f, "[b]Two[/] lines\nof text"}, {10.0f, 11.5f, "", true}}),
      WriteSubtitleFile({{0.0f, 3.0f, std::string(300, 'W')}}),
      WriteSubtitleFile({}),
  };
}
