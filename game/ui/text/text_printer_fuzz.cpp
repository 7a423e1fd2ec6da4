// Texts are data: any bytes, with any style and mark-up flags, must expand,
// print, measure and pass the glossary and button-guide utilities without
// reading or writing outside their buffers, and leave nothing allocated.
#include <cstring>
#include <string>
#include <vector>

#include "game/data/campaign_data.h"
#include "game/data/fake_file_source.h"
#include "game/data/game_data_table.h"
#include "game/data/text_bank.h"
#include "game/ui/draw2d/draw2d.h"
#include "game/ui/text/text_printer.h"
#include "game/ui/ui_services.h"
#include "tools/fixtures/ui_text.h"
#include "tools/testing/fuzz.h"
#include "tools/testing/fuzz_device.h"

namespace {

// Stands up once what the global printer and tables load from. They are given the addresses of
// source and mainHeap, so this object has to outlive them. The heaps are declared before source
// because its initializer takes the address of fileHeap, and members are built in order of
// declaration.
struct Environment {
  Environment() {
    device = talv::FuzzGraphicsDevice();
    source.Set(kFontFileId, talv::fixtures::WriteFontFile());
    source.Set(17546, talv::fixtures::WriteGlossaryTable({{0, 1, 2, 0}, {3, 65535, 65535, 0}}));
    source.Set(17547, BuildTextBankFile(g_WordTextBank, [](u32, u32 entry) {
                 return entry == 1 ? std::string("Castle") : "Term" + std::to_string(entry);
               }));
    source.Set(17545, talv::fixtures::WriteGlossaryChain({{0, 0, 1}, {1, 0, 0}}));
    SetGameDataFileSource(&source, &mainHeap);
    g_UiServices.mainHeap = &mainHeap;
    // The || chain also fixes the order: the text bank is loaded before it is committed, and the
    // first step to fail traps instead of leaving later inputs to run on a half-built set-up.
    if (!Draw2DInit() || !g_TextPrinter.Init() || !g_WordIndexTable.Load() || !g_TipTable.Load() ||
        !g_WordTextBank.Load() || !g_WordTextBank.Commit(&mainHeap))
      __builtin_trap();
  }
  orgl::CDX11GraphicsDevice* device;
  CTestHeap mainHeap, fileHeap;
  CFakeFileSource source{&fileHeap};
};

Environment& Env() {
  static Environment* env = new Environment();  // kept to the end: targets may run at exit
  return *env;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Environment& env = Env();
  // Taken after Env(), so the one-time loads of the first call do not count as a leak of this
  // input.
  const u64 used = env.mainHeap.GetUsedSize();
  u8 style[12] = {};
  // Input shorter than 12 bytes leaves the rest of style zero and the text empty: 5 bytes give
  // head 5 and a text of 0 bytes.
  const size_t head = size < sizeof style ? size : sizeof style;
  if (head) std::memcpy(style, data, head);
  // Each byte of input beyond the style is one byte of text (zero ends it).
  const std::string text(reinterpret_cast<const char*>(data) + head, size - head);
  CTextPrinter& p = g_TextPrinter;
  p.BeginFrame();
  p.ResetStyle();
  // The ranges go past sensible values on purpose: size 0 to 255, line height -8 to 247, spacing
  // -128 to 127, wrap width 0 to 2032 in steps of 8, with byte 255 for no wrap.
  p.size = static_cast<f32>(style[0]);
  p.lineHeight = static_cast<f32>(style[1]) - 8;
  p.lineSpacing = static_cast<f32>(static_cast<i8>(style[2]));
  p.wrapWidth = style[3] == 255 ? kNoWrap : style[3] * 8;
  p.alignment = style[4] % 4;
  p.stripTags = style[5] & 1;
  p.markupOff = (style[5] >> 1) & 1;
  p.fixedAdvanceOn = (style[5] >> 2) & 1;
  p.fixedAdvance = style[6];
  p.keyPlayer = style[7] % 3;
  p.SetEdge(style[8] % 6);
  if (style[9] & 1) p.SetGradient(style[9] % 3);
  const i32 limit = static_cast<i8>(style[10]);

  char expanded[kExpandedTextBytes];
  p.ExpandMarkup(expanded, text.c_str());
  // The search covers the whole buffer, and must pass before the calls below take expanded as a C
  // string.
  if (std::memchr(expanded, 0, sizeof expanded) == nullptr) __builtin_trap();
  p.PrintN(limit, text.c_str(), 10, 20, 0.5f, 2 + style[11] % 15);
  p.PrintN(limit, expanded, 10, 20, 0.5f, 0);
  p.DrawText(expanded, 0, 0, 0.5f, limit);
  u32 width, height, lines;
  p.Measure(text.c_str(), &width, &height, &lines, 1);
  p.Measure(expanded, &width, &height, &lines, 0);
  char resolved[512];
  p.ResolveGlossaryTags(text.c_str(), resolved, sizeof resolved);
  if (std::memchr(resolved, 0, sizeof resolved) == nullptr) __builtin_trap();
  u32 rows[16];
  S_TERM_RECTS rects[16];
  // count goes in as the room in rows and rects and comes back as the number of terms found, so it
  // may never grow.
  u32 count = 16;
  p.LocateGlossaryTerms(text.c_str(), rows, &count, rects);
  if (count > 16) __builtin_trap();
  SButtonGuide guide;
  CTextPrinter::SplitButtonGuide(text.c_str(), &guide);
  if (guide.count > SButtonGuide::kEntries) __builtin_trap();
  for (u32 i = 0; i < SButtonGuide::kEntries && i < guide.count; ++i)
    if (std::strlen(guide.labels[i]) >= SButtonGuide::kLabelBytes) __builtin_trap();

  Draw2DFlushLayers(env.device);
  if (env.mainHeap.GetUsedSize() != used) __builtin_trap();
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  // Padding the style to exactly 12 bytes makes the text start where the target splits it. The
  // first seed gives size 42, line height 50 - 8 = 42, no wrap, limit -1 (byte 255) and layer 2 +
  // 3 = 5.
  auto seed = [](std::vector<u8> style, const std::string& text) {
    style.resize(12, 0);
    style.insert(style.end(), text.begin(), text.end());
    return style;
  };
  return {
      seed({42, 50, 3, 255, 0, 0, 0, 0, 0, 0, 255, 3}, "[b]Blue[/] white [ss]x[sa]y [w30]z[p]after"),
      seed({30, 38, 6, 112, 2, 0, 40, 1, 4, 1, 40, 5},
           "Hello world \xE3\x81\x82\xE3\x80\x82 [h]Castle[/] \xEE\x80\x91 tail\n[h0]x[/]"),
      seed({42, 50, 3, 12, 1, 4, 0, 0, 2, 0, 255, 0},
           "\xEE\x80\x91" "Decide \xE3\x80\x80\xEE\x80\x90" "Back  \xEE\x80\x85"),
      seed({42, 50, 3, 255, 0, 1, 0, 0, 0, 0, 255, 0}, "X\x85YZ [h99999999999]q [w9999999]r [unclosed"),
  };
}
