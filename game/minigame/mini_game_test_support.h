#pragma once
// Base of the mini-game tests: the UI's scripted pads, recorded sounds and a
// main heap that must be empty at the end (UiLogicTest), the 2-D layer
// without a device, and pictures of what a draw printed. The printer makes
// its glyph primitives without a font too, so a print is told by its glyphs'
// rectangles, cells and colour: a picture shows a text when the glyphs of
// that text, printed alone in the mini-games' style, stand in it in a row.
#include <functional>
#include <vector>

#include "engine/core/maths.h"
#include "game/minigame/mini_game_base.h"
#include "game/minigame/mini_game_input.h"
#include "game/minigame/minigame_role_fakes.h"
#include "game/ui/draw2d/draw2d.h"
#include "game/ui/text/text_printer.h"
#include "game/ui/ui_test_support.h"
#include "tools/testing/failing_allocator.h"

namespace talv::testing {

struct S_MINI_GAME_GLYPH {
  f32 rect[4];
  f32 tex[4];
  u32 colour;
  bool operator==(const S_MINI_GAME_GLYPH&) const = default;
};

// A frame's printed glyphs in print order and the primitives queued on each
// layer.
struct S_MINI_GAME_PICTURE {
  std::vector<S_MINI_GAME_GLYPH> glyphs;
  u32 layers[kDraw2DLayerCount] = {};

  bool Has(const std::vector<S_MINI_GAME_GLYPH>& print) const {
    if (print.empty() || print.size() > glyphs.size()) return false;
    for (size_t i = 0; i + print.size() <= glyphs.size(); ++i) {
      bool same = true;
      for (size_t k = 0; same && k < print.size(); ++k) same = glyphs[i + k] == print[k];
      if (same) return true;
    }
    return false;
  }
};

// A fresh frame of the layer's ring and the printer. Without a device the
// queued primitives are dropped, not drawn.
inline void NewMiniGameFrame() {
  Draw2DTerm();
  EXPECT_TRUE(Draw2DInit());
  g_TextPrinter.BeginFrame();
  g_TextPrinter.ResetStyle();
}

inline S_MINI_GAME_PICTURE SnapshotMiniGamePicture() {
  S_MINI_GAME_PICTURE picture;
  for (u32 i = 0; i < g_TextPrinter.GetPrimitiveCount(); ++i) {
    const auto* s = static_cast<const CSprite2D*>(g_TextPrinter.GetPrimitive(i));
    S_MINI_GAME_GLYPH g{};
    for (u32 k = 0; k < 4; ++k) {
      g.rect[k] = s->rect[k];
      g.tex[k] = s->texRect[k];
    }
    g.colour = s->colour;
    picture.glyphs.push_back(g);
  }
  for (u32 layer = 0; layer < kDraw2DLayerCount; ++layer) picture.layers[layer] = Draw2DCountLayer(layer);
  return picture;
}

// What `draw` queues in a fresh frame.
inline S_MINI_GAME_PICTURE DrawMiniGamePicture(const std::function<void()>& draw) {
  NewMiniGameFrame();
  draw();
  S_MINI_GAME_PICTURE picture = SnapshotMiniGamePicture();
  NewMiniGameFrame();
  return picture;
}

// The glyphs of `text` printed alone at (x, y) in the mini-games' style.
inline std::vector<S_MINI_GAME_GLYPH> MiniGameGlyphs(const char* text, f32 x, f32 y, i32 colour = 0,
                                                     i32 limit = -1) {
  return DrawMiniGamePicture([&] {
           MiniGameTextStyle();
           g_TextPrinter.SetColor(colour);
           (void)MiniGamePrintN(limit, text, x, y);
         })
      .glyphs;
}

inline bool Shows(const S_MINI_GAME_PICTURE& picture, const char* text, f32 x, f32 y, i32 colour = 0) {
  return picture.Has(MiniGameGlyphs(text, x, y, colour));
}

// The pads, sounds and heap of UiLogicTest, the layer's ring, the decide
// button at its default and the shared generator at 0.
class MiniGameTest : public UiLogicTest {
 protected:
  void SetUp() override {
    UiLogicTest::SetUp();
    g_MiniGameServices = {};
    ASSERT_TRUE(Draw2DInit());
    g_TextPrinter.BeginFrame();
    g_sharedRandomState.store(0);
  }
  void TearDown() override {
    Draw2DTerm();
    g_MiniGameServices = {};
    UiLogicTest::TearDown();
  }

  // Decide is bit `mask` from now on.
  static void SetDecideMask(u32 mask) {
    s_decideMask = mask;
    s_input.decideButtonMask = [] { return s_decideMask; };
    g_MiniGameServices.input = &s_input;
  }
  // A fresh press of `bits` on pad 0 for the next update; none after it.
  void Press(u32 bits) { input.Press(0, bits); }
  void Release() { input.Release(); }

  static inline u32 s_decideMask = 4;
  static inline ::test::MiniGameInputFake s_input;
};

// The frames of one game kind over its holder, on a test base with `input`
// (MiniGameTest, or UiPartsTest where digits and shapes are drawn): the
// holder's update with the pad as pressed (released after it), then what
// the draw printed.
template <class Holder, class Base>
class MiniGameFrames : public Base {
 protected:
  void StartGame(const SMiniGameKind& kind) {
    m_kind = &kind;
    holder = static_cast<Holder*>(kind.create(g_UiServices.mainHeap));
    ASSERT_NE(holder, nullptr);
  }
  void EndGame() {
    if (holder) m_kind->destroy(g_UiServices.mainHeap, holder);
    holder = nullptr;
  }
  // The update alone.
  void Step(f32 dt = 1.0f) {
    holder->Update(dt);
    this->input.Release();
  }
  void PressStep(u32 bits, f32 dt = 1.0f) {
    this->input.Press(0, bits);
    Step(dt);
  }
  S_MINI_GAME_PICTURE Picture() { return DrawMiniGamePicture([&] { holder->Draw2D(); }); }
  S_MINI_GAME_PICTURE Frame(f32 dt = 1.0f) {
    Step(dt);
    return Picture();
  }
  S_MINI_GAME_PICTURE PressAndStep(u32 bits, f32 dt = 1.0f) {
    this->input.Press(0, bits);
    return Frame(dt);
  }
  // Updates without input until `phase` is current; the updates run, or -1
  // when `limit` ran out first.
  int RunUntilPhase(i32 phase, int limit = 100000, f32 dt = 1.0f) {
    for (int n = 0; n < limit; ++n) {
      if (Phase() == phase) return n;
      Step(dt);
    }
    return Phase() == phase ? limit : -1;
  }
  i32 Phase() const { return holder->game.GetCurrentPhase(); }
  i32 NextPhase() const { return holder->game.GetNextPhase(); }
  auto& C() { return holder->context; }
  template <class StepType>
  StepType& StepOf(i32 phase) {
    return *static_cast<StepType*>(holder->game.GetStep(phase));
  }

  Holder* holder = nullptr;

 private:
  const SMiniGameKind* m_kind = nullptr;
};

// The shared generator's next `n`-range draw from state `x` (the state
// moves on), as the program's RandomBelow takes it.
inline u32 ReferenceDraw(u32& x, u32 n) {
  x = x * 1103515245u + 12345u;
  return (x >> 16) % n;
}

// Creates `kind` on `heap` refusing the first, second ... allocation until
// a holder comes: every refused create answers null with nothing left on
// the heap. The allocations a create takes; the holder is destroyed.
inline i64 CountCreateAllocations(orgl::IMemoryAllocator& heap, const SMiniGameKind& kind) {
  const u32 before = heap.CountUsedBlocks();
  CFailingAllocator failing(&heap);
  for (i64 budget = 0; budget < 64; ++budget) {
    failing.budget = budget;
    CMiniGameHolder* holder = kind.create(&failing);
    if (!holder) {
      EXPECT_EQ(heap.CountUsedBlocks(), before) << kind.name << " budget " << budget;
      continue;
    }
    kind.destroy(&heap, holder);
    EXPECT_EQ(heap.CountUsedBlocks(), before) << kind.name;
    return budget;
  }
  ADD_FAILURE() << kind.name << " was never created";
  return -1;
}

}  // namespace talv::testing
