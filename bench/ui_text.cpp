// Text layout, glyphs a second: a page of 2,000 glyphs (20 lines of 100) of
// Latin words with colour tags, wrapped, and one of kana and kanji, through
// PrintN (the frame's flush outside the timing) and through Measure; beside
// a plain UTF-8 decode loop over the same bytes. And the frame's limit: 128
// prints of 16 glyphs (2,048 glyphs) are to take under 0.5 ms.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/headless_device.h"
#include "game/data/fake_file_source.h"
#include "game/ui/draw2d/draw2d.h"
#include "game/ui/text/text_printer.h"
#include "game/ui/ui_services.h"
#include "platform/gpu/testing.h"
#include "tools/fixtures/ui_text.h"

namespace {

// Times one global CTextPrinter over a Latin and a kana page, both built by a shared Text fixture
// on first use and kept until the process exits. Print, Measure and Decode each take a flag
// choosing the page, and the small functions below them bind that flag for registration. Print and
// Measure reset the printer's style and set its wrap width themselves, because that state outlives
// each benchmark. Page rates divide by glyphs as the printer counts them, so the three can be
// compared directly.
orgl::S_CONTEXT_SETTINGS RecordingSettings() {
  orgl::S_CONTEXT_SETTINGS settings;
  settings.autoSubmitCount = 1u << 20;
  return settings;
}

struct Text : talv::bench::HeadlessDevice {
  Text() : HeadlessDevice(96u << 20, 1920, 1080, RecordingSettings()) {
    plat::test::SetDrawRecording(device->GetD3DDevice(), false, false);
    source.Set(kFontFileId, talv::fixtures::WriteFontFile());
    SetGameDataFileSource(&source, &mainHeap);
    g_UiServices.mainHeap = &mainHeap;
    // The font file, file source and main heap are in place by now. If Draw2DInit fails, the &&
    // leaves the printer uninitialised and ok false.
    ok = Draw2DInit() && g_TextPrinter.Init();
    static const char* const kWords[] = {"The ", "[b]quick[/] ", "brown ", "fox ", "[r]jumps[/] ", "over ",
                                         "the ", "lazy ", "dog, ", "and ", "[y]then[/] ", "rests. "};
    static const char* const kKana[] = {"\xE3\x81\x82", "\xE3\x81\x84", "\xE3\x82\xAB", "\xE4\xB8\x80",
                                        "\xE3\x80\x82", "\xE4\xB8\x83"};
    for (u32 line = 0; line < 20; ++line) {
      std::string latin, kana;
      for (u32 w = 0; CountGlyphs(latin) < 100; ++w) latin += kWords[(line + w) % 12];
      // Each entry is one character of three UTF-8 bytes, so a line is 100 characters in 300
      // bytes.
      for (u32 k = 0; k < 100; ++k) kana += kKana[(line + k) % 6];
      latinLines.push_back(latin);
      kanaLines.push_back(kana);
    }
  }
  // Undoes the setup in reverse, printer before Draw2D, and detaches the global pointers while the
  // heap and source they refer to still exist.
  ~Text() {
    g_TextPrinter.Term();
    Draw2DTerm();
    SetGameDataFileSource(nullptr, nullptr);
    g_UiServices = S_UI_SERVICES{};
  }
  // Expands the markup into a stack buffer before measuring. It uses only the global printer, so
  // the constructor can call it while the fixture is still being built.
  static u32 CountGlyphs(const std::string& marked) {
    char expanded[kExpandedTextBytes];
    g_TextPrinter.ExpandMarkup(expanded, marked.c_str());
    return static_cast<u32>(g_TextPrinter.Measure(expanded, nullptr, nullptr, nullptr, 0));
  }
  u32 PageGlyphs(const std::vector<std::string>& page) const {
    u32 n = 0;
    for (const std::string& line : page) n += CountGlyphs(line);
    return n;
  }

  // Declared before source, which takes fileHeap's address; members are destroyed in reverse
  // order, so the heap outlives it.
  CTestHeap mainHeap, fileHeap;
  CFakeFileSource source{&fileHeap};
  std::vector<std::string> latinLines, kanaLines;
  // Print and FrameLimit skip with an error while this is false.
  bool ok = false;
};

Text& Get() {
  static Text text;
  return text;
}

void Print(benchmark::State& state, bool kana) {
  Text& t = Get();
  if (!t.ok) return state.SkipWithError("no font");
  const std::vector<std::string>& page = kana ? t.kanaLines : t.latinLines;
  for (auto _ : state) {
    // Opening the frame and setting up the printer stay untimed. Style and wrap width are set
    // again for each frame.
    state.PauseTiming();
    t.device->BeginFrame(0, 0, 1.0f, 0);
    t.device->Begin2D();
    g_TextPrinter.BeginFrame();
    g_TextPrinter.ResetStyle();
    g_TextPrinter.wrapWidth = 1800;
    state.ResumeTiming();
    f32 y = 0;
    for (const std::string& line : page) {
      // Lines start at y 0, 45 and so on to 19 * 45 = 855, within the 1080 height.
      g_TextPrinter.Print(line.c_str(), 40, y, 5);
      y += 45;
    }
    state.PauseTiming();
    Draw2DFlushLayers(t.device);
    t.device->End2D();
    t.device->EndFrame(0);
    t.device->Present();
    state.ResumeTiming();
  }
  // Glyphs are counted once, after the timed loop, then multiplied by the frames run.
  state.SetItemsProcessed(static_cast<i64>(state.iterations()) * t.PageGlyphs(page));
}

void Measure(benchmark::State& state, bool kana) {
  Text& t = Get();
  const std::vector<std::string>& page = kana ? t.kanaLines : t.latinLines;
  // Set once before the loop; no device frame is opened, as this only measures.
  g_TextPrinter.ResetStyle();
  g_TextPrinter.wrapWidth = 1800;
  for (auto _ : state)
    for (const std::string& line : page) {
      u32 w, h, lines;
      benchmark::DoNotOptimize(g_TextPrinter.Measure(line.c_str(), &w, &h, &lines, 1));
    }
  state.SetItemsProcessed(static_cast<i64>(state.iterations()) * t.PageGlyphs(page));
}

void Decode(benchmark::State& state, bool kana) {
  Text& t = Get();
  const std::vector<std::string>& page = kana ? t.kanaLines : t.latinLines;
  for (auto _ : state)
    for (const std::string& line : page) {
      u32 codes = 0;
      for (const char* p = line.c_str(); *p; ++codes) {
        u32 code;
        // Returns the position after the decoded character, so the loop runs to the terminating
        // null. Markup characters are decoded too, though the rate still divides by glyphs.
        p = CTextPrinter::DecodeUtf8(p, &code);
      }
      benchmark::DoNotOptimize(codes);
    }
  state.SetItemsProcessed(static_cast<i64>(state.iterations()) * t.PageGlyphs(page));
}

void PrintLatinPage(benchmark::State& state) { Print(state, false); }
void PrintKanaPage(benchmark::State& state) { Print(state, true); }
void MeasureLatinPage(benchmark::State& state) { Measure(state, false); }
void MeasureKanaPage(benchmark::State& state) { Measure(state, true); }
void DecodeLatinPage(benchmark::State& state) { Decode(state, false); }
void DecodeKanaPage(benchmark::State& state) { Decode(state, true); }
BENCHMARK(PrintLatinPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(PrintKanaPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(MeasureLatinPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(MeasureKanaPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(DecodeLatinPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(DecodeKanaPage)->Unit(benchmark::kMicrosecond);

// The frame's limit: 128 prints of 16 glyphs.
void FrameLimit(benchmark::State& state) {
  Text& t = Get();
  if (!t.ok) return state.SkipWithError("no font");
  for (auto _ : state) {
    state.PauseTiming();
    t.device->BeginFrame(0, 0, 1.0f, 0);
    t.device->Begin2D();
    g_TextPrinter.BeginFrame();
    g_TextPrinter.ResetStyle();
    state.ResumeTiming();
    // Four columns by 32 rows: i = 127 lands at x 3 * 480 = 1440 and y 31 * 33 = 1023.
    for (u32 i = 0; i < 128; ++i)
      g_TextPrinter.Print("Sixteen glyphs!!", static_cast<f32>(i % 4) * 480, static_cast<f32>(i / 4) * 33, 5);
    state.PauseTiming();
    Draw2DFlushLayers(t.device);
    t.device->End2D();
    t.device->EndFrame(0);
    t.device->Present();
    state.ResumeTiming();
  }
  // 128 prints of a 16-character string without markup make 2,048 glyphs a frame.
  state.SetItemsProcessed(static_cast<i64>(state.iterations()) * 2048);
}
BENCHMARK(FrameLimit)->Unit(benchmark::kMicrosecond);

}  // namespace
