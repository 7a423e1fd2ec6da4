// The key assignment page: the capture's results over the cursor row's
// action, the conflict prompts and their swaps, Escape, cancel that stores
// the rows, and the controls page's view of the key rows.
#include "game/menu/options/key_assign_page.h"

#include <array>
#include <cmath>

#include "game/data/campaign_services.h"
#include "game/data/game_options.h"
#include "game/menu/menu_role_fakes.h"
#include "game/menu/options/control_options_page.h"
#include "game/menu/options/options_test_support.h"
#include "game/menu/options/pad_button_page.h"

namespace {

using talv::testing::PrintedGlyphs;
using talv::testing::S_CAPTURED_QUAD;
using talv::testing::ShowsPartOf;
using talv::testing::SpritesOf;

// The scripted keyboard: key slot n holds code n.
std::array<bool, 256> g_keysDown;

class KeyAssignPageTest : public talv::testing::OptionsTest {
 protected:
  void SetUp() override {
    OptionsTest::SetUp();
    if (HasFatalFailure()) return;
    g_keysDown.fill(false);
    test::UseMenuFakes().shell.isKeyDown = [](u32 code) { return code < 256 && g_keysDown[code]; };
    test::UseMenuFakes().shell.anyKeyDown = [] {
      for (bool down : g_keysDown)
        if (down) return true;
      return false;
    };
    test::UseMenuFakes().shell.keySlotCode = [](u32 slot) { return slot < CKeyAssignList::kKeyNone ? slot : 0u; };
    // Action a has key code 30 + a; the pad tables hold their defaults.
    for (u32 a = 0; a < kMappedKeyCount; ++a) g_GameOptions.m_keys[a] = static_cast<u8>(30 + a);
  }

  CKeyAssignPage* Open(u32 player = 0) {
    page = static_cast<CKeyAssignPage*>(Own(CreateKeyAssignPage(&mainHeap)));
    if (!page) return nullptr;
    OpenPage(page, player);
    return page;
  }
  CKeyAssignList& List() { return *page->panel->list; }
  // The cursor on `row`, then decide: the row waits.
  void Wait(u32 row) {
    List().cursor = row;
    Tap(page, kDecide);
    ASSERT_EQ(page->panel->state, CKeyAssignPanel::kWaitingForKey);
    page->Step(1.0f);
    const bool takesPad = CKeyAssignList::TakesPadButton(CKeyAssignList::ActionOf(row));
    EXPECT_EQ(page->captionMessage, takesPad ? 303u : 302u);
    EXPECT_EQ(page->help->textId, 93u);
    sound.Take();
  }
  // One frame with key `code` down.
  void Key(u32 code) {
    g_keysDown[code] = true;
    page->Step(1.0f);
    g_keysDown[code] = false;
  }
  u32 RowOfAction(u32 action) {
    for (u32 row = 0; row < CKeyAssignList::kRows; ++row)
      if (CKeyAssignList::ActionOf(row) == action) return row;
    return CKeyAssignList::kRows;
  }

  CKeyAssignPage* page = nullptr;
};

TEST_F(KeyAssignPageTest, LoadReadsKeySlotsAndPadButtonsOfTheBlock) {
  g_GameOptions.m_keys[2] = 0;              // no key: not in the table
  g_GameOptions.m_keys[3] = 200;            // past the table
  g_GameOptions.m_buttons[0][5] = 0x12345;  // bit 128 gone from the table
  ASSERT_NE(Open(), nullptr);
  const CKeyAssignList& l = List();
  EXPECT_EQ(l.key[0], 30u);
  EXPECT_EQ(l.key[5], 30u + 6) << "row 5 is action 6";
  EXPECT_EQ(l.key[2], CKeyAssignList::kKeyAbsent);
  EXPECT_EQ(l.key[3], CKeyAssignList::kKeyAbsent);
  EXPECT_EQ(l.pad[4], 0u) << "bit 1 at entry 0";
  EXPECT_EQ(l.pad[6], 3u) << "bit 8 at entry 3";
  EXPECT_EQ(l.pad[10], CKeyAssignList::kPadNone) << "bit 128 absent";
  EXPECT_EQ(l.pad[16], 15u) << "bit 2048";
  EXPECT_EQ(l.pad[0], CKeyAssignList::kPadNone) << "no game button";
  EXPECT_FALSE(l.DiffersFromSaved());

  // A player other than 0 and 1 reads no pad buttons.
  List().Load(5);
  EXPECT_EQ(List().pad[4], CKeyAssignList::kPadNone);
}

TEST_F(KeyAssignPageTest, SelectableKeysLeaveOutFiveSlots) {
  std::vector<u32> slots;
  for (u32 n = 0; n < CKeyAssignList::kSelectableKeys; ++n) slots.push_back(CKeyAssignList::SelectableSlot(n));
  EXPECT_EQ(slots.front(), 1u);
  EXPECT_EQ(slots.back(), 135u);
  for (u32 skipped : {27u, 120u, 122u, 123u, 125u}) EXPECT_EQ(std::count(slots.begin(), slots.end(), skipped), 0);
  EXPECT_EQ(CKeyAssignList::SelectableSlot(CKeyAssignList::kSelectableKeys), CKeyAssignList::kKeyNone);
}

TEST_F(KeyAssignPageTest, CaptureResultsOverTheCursorRowsAction) {
  struct Case {
    const char* name;
    u32 row;
    u32 keyCode;  // 0: none
    u32 padBits;
    f32 stick;
    u32 result;
    std::vector<u32> sounds;
    u32 keyAfter, padAfter;  // of the row
  };
  const u32 free = 90, held = 31;  // code 31 is row 1's (action 1)
  const std::vector<Case> cases = {
      {"free key", 0, free, 0, 0, CKeyAssignList::kBoundKey, {kSeDecide}, free, 32},
      {"own key", 0, 30, 0, 0, CKeyAssignList::kBoundKey, {kSeDecide}, 30, 32},
      {"key of another row", 0, held, 0, 0, CKeyAssignList::kKeyConflict, {kSeRefuse}, 30, 32},
      {"key not selectable", 0, 27, 0, 0, CKeyAssignList::kNotSelectable, {}, 30, 32},
      {"pad on a keys-only action", 0, 0, 0x1, 0, CKeyAssignList::kNoPadButton, {kSeRefuse}, 30, 32},
      {"pad button held by another row", 4, 0, 0x40, 0, CKeyAssignList::kPadConflict, {kSeRefuse}, 34, 0},
      {"own pad button", 4, 0, 0x1, 0, CKeyAssignList::kBoundPad, {kSeDecide}, 34, 0},
      {"pad button past the eight", 4, 0, 0x100, 0, CKeyAssignList::kNotSelectable, {}, 34, 0},
      {"stick out of centre", 4, 0, 0, 0.7f, CKeyAssignList::kStickMoved, {}, 34, 0},
      {"nothing", 4, 0, 0, 0, CKeyAssignList::kWaiting, {}, 34, 0},
  };
  ASSERT_NE(Open(), nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    List().Load(0);
    List().cursor = c.row;
    sound.Take();
    g_keysDown.fill(false);
    if (c.keyCode) g_keysDown[c.keyCode] = true;
    input.Press(0, c.padBits);
    input.pads[0].stick[0] = c.stick;
    EXPECT_EQ(List().Capture(0), c.result);
    input.Release();
    EXPECT_EQ(sound.Take(), c.sounds);
    EXPECT_EQ(List().key[c.row], c.keyAfter);
    EXPECT_EQ(List().pad[c.row], c.padAfter);
  }
  g_keysDown.fill(false);
}

TEST_F(KeyAssignPageTest, KeyConflictYesSwapsTheTwoRowsKeys) {
  menuText = [](u32 list, u32 entry) {
    return list == 18 && entry == 130 ? std::string("take from %s?") : "m" + std::to_string(list) + "." + std::to_string(entry);
  };
  LoadGameData();
  ASSERT_NE(Open(), nullptr);
  for (bool yes : {false, true}) {
    SCOPED_TRACE(yes);
    Wait(0);
    Key(31);
    EXPECT_EQ(sound.Take(), (std::vector<u32>{kSeRefuse, kSeDecide}));
    ASSERT_TRUE(page->panel->GetPromptBox()->IsActive());
    EXPECT_STREQ(page->panel->GetPromptBox()->text, "take from m18.321?") << "action 1's name";
    Answer(page->panel, yes, page);
    EXPECT_EQ(page->panel->state, CKeyAssignPanel::kBrowsing);
  }
  EXPECT_EQ(List().key[0], 31u);
  EXPECT_EQ(List().key[1], 30u);
  EXPECT_TRUE(List().DiffersFromSaved());
}

TEST_F(KeyAssignPageTest, PadConflictYesGivesTheButtonAndTheOtherRowTakesTheOldOne) {
  ASSERT_NE(Open(), nullptr);
  Wait(4);  // action 4, pad button 0 (bit 1)
  input.Press(0, 0x40);  // pad button 4, held by row 8
  page->Step(1.0f);
  input.Release();
  ASSERT_TRUE(page->panel->GetPromptBox()->IsActive());
  Answer(page->panel, true, page);
  EXPECT_EQ(List().pad[4], 4u);
  EXPECT_EQ(List().pad[8], 0u);
}

TEST_F(KeyAssignPageTest, RefusalsShowTheirMessageAndChangeNothing) {
  struct Case {
    u32 row, keyCode, padBits;
    const char* message;
  };
  const Case cases[] = {{0, 27, 0, "m18.94"}, {0, 0, 0x1, "m18.95"}};
  ASSERT_NE(Open(), nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    Wait(c.row);
    input.Press(0, c.padBits);
    if (c.keyCode) Key(c.keyCode);
    else page->Step(1.0f);
    input.Release();
    EXPECT_EQ(sound.Take(), std::vector<u32>{kSeRefuse});
    EXPECT_STREQ(page->panel->GetMessageBox()->text, c.message);
    EXPECT_EQ(page->panel->state, CKeyAssignPanel::kBrowsing);
    Run(page, 20);
    Tap(page, kDecide);
    for (int i = 0; i < 200 && page->PanelBusy(); ++i) page->Step(1.0f);
    EXPECT_FALSE(page->PanelBusy());
    EXPECT_FALSE(List().DiffersFromSaved());
    sound.Take();
  }
}

TEST_F(KeyAssignPageTest, EscapeWhileWaitingGoesBackToBrowsing) {
  ASSERT_NE(Open(), nullptr);
  Wait(2);
  Key(1);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeCancel});
  EXPECT_EQ(page->panel->state, CKeyAssignPanel::kBrowsing);
  EXPECT_FALSE(List().DiffersFromSaved());
  EXPECT_FALSE(page->GetPromptBox()->IsActive());
  page->Step(1.0f);
  EXPECT_EQ(page->captionMessage, 301u);
  EXPECT_EQ(page->help->textId, 92u);
}

TEST_F(KeyAssignPageTest, StaleConflictIsDropped) {
  ASSERT_NE(Open(), nullptr);
  List().conflict = {CKeyAssignList::kConflictKey, 0, 31, 1};
  List().Load(0);
  EXPECT_EQ(List().conflict.kind, CKeyAssignList::kConflictNone) << "reload drops it";
  List().conflict = {CKeyAssignList::kConflictKey, 0, 31, 40};
  EXPECT_FALSE(List().BindConflict());
  List().conflict = {CKeyAssignList::kConflictKey, 0, 35, 1};  // row 1 does not hold slot 35
  EXPECT_FALSE(List().BindConflict());
  List().conflict = {CKeyAssignList::kConflictPad, 4, 9, 8};
  EXPECT_FALSE(List().BindConflict());
  EXPECT_FALSE(List().DiffersFromSaved());
}

TEST_F(KeyAssignPageTest, CancelStoresChangedRowsAndApplies) {
  ASSERT_NE(Open(), nullptr);
  Tap(page, kCancel);
  EXPECT_TRUE(host.keys.empty()) << "nothing changed: nothing applied";
  EXPECT_EQ(page->changed, 0u);

  ASSERT_NE(Open(), nullptr);
  Wait(RowOfAction(6));
  Key(90);
  Wait(4);
  input.Press(0, 0x2);  // pad button 1, held by row 5
  page->Step(1.0f);
  input.Release();
  Answer(page->panel, true, page);
  sound.Take();
  const std::vector<u32> results = [&] {
    Tap(page, kCancel);
    return Run(page, 30);
  }();
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeCancel});
  EXPECT_NE(std::find(results.begin(), results.end(), 2u), results.end());
  EXPECT_EQ(g_GameOptions.m_keys[6], 90u);
  EXPECT_EQ(g_GameOptions.m_buttons[0][1], 1u) << "row 4 binds bit 1 to button 1";
  EXPECT_EQ(g_GameOptions.m_buttons[0][0], 2u) << "row 5 took button 0";
  ASSERT_EQ(host.keys.size(), kMappedKeyCount);
  EXPECT_EQ(host.keys[6], 90u) << "applied to the mapper";
}

TEST_F(KeyAssignPageTest, CancelWhileTheMessageIsUpDoesNothing) {
  ASSERT_NE(Open(), nullptr);
  Wait(0);
  Key(90);
  Wait(0);
  Key(27);
  ASSERT_TRUE(page->PanelBusy());
  Tap(page, kCancel);
  Run(page, 5);
  EXPECT_TRUE(page->IsOpen());
  EXPECT_EQ(g_GameOptions.m_keys[0], 30u) << "not stored";
}

TEST_F(KeyAssignPageTest, DefaultsPromptResetsKeysAndPadTable) {
  g_GameOptions.m_buttons[0][0] = 2;
  ASSERT_NE(Open(), nullptr);
  Tap(page, 0x400);
  ASSERT_TRUE(page->panel->GetPromptBox()->IsActive());
  Answer(page->panel, true, page);
  EXPECT_EQ(g_GameOptions.m_keys[0], CFakeOptionsHost::kFirstDefaultKey);
  EXPECT_EQ(g_GameOptions.m_buttons[0][0], 1u);
  EXPECT_EQ(List().pad[4], 0u);
  EXPECT_EQ(List().key[0], CFakeOptionsHost::kFirstDefaultKey + 0u);
  EXPECT_TRUE(List().DiffersFromSaved()) << "the saved rows stay what the page opened with";
}

// ---- the list's drawing ------------------------------------------------------------------------------

// The input mapper's key table as the scripted keyboard has it: slot n, code n.
class CSlotKeyTable final : public IInputKeyTable {
 public:
  u8 GetKeyCode(u32 slot) override { return static_cast<u8>(slot); }
};

class KeyAssignDrawTest : public KeyAssignPageTest {
 protected:
  static constexpr u32 kMenuSheet = 17226;

  void SetUp() override {
    KeyAssignPageTest::SetUp();
    if (HasFatalFailure()) return;
    g_CampaignServices.keyTable = &keyTable;
    ASSERT_NE(Open(), nullptr);
  }
  void ReleaseMenuObjects() override {
    KeyAssignPageTest::ReleaseMenuObjects();
    g_CampaignServices.keyTable = nullptr;
  }

  // One printed text: its glyphs' box, colour and cells.
  struct SRun {
    f32 left, top, right, bottom;
    u32 colour;
    std::vector<std::array<f32, 4>> cells;
    f32 CentreX() const { return (left + right) / 2; }
    f32 CentreY() const { return (top + bottom) / 2; }
  };
  // The texts printed since the frame began, outlines left out: a text ends
  // where the next glyph does not follow on the same line.
  static std::vector<SRun> Runs() {
    const u32 outline = OutlineColour();
    std::vector<SRun> runs;
    for (const auto& g : PrintedGlyphs()) {
      if (g.colour == outline) continue;
      const std::array<f32, 4> cell = {g.tex[0], g.tex[1], g.tex[2], g.tex[3]};
      if (!runs.empty()) {
        SRun& r = runs.back();
        if (r.top == g.rect[1] && g.rect[0] >= r.left && g.rect[0] - r.right < 8) {
          r.right = g.rect[2];
          r.bottom = std::max(r.bottom, g.rect[3]);
          r.cells.push_back(cell);
          continue;
        }
      }
      runs.push_back({g.rect[0], g.rect[1], g.rect[2], g.rect[3], g.colour, {cell}});
    }
    return runs;
  }
  // The glyph cells of `text` (the frame is begun anew).
  std::vector<std::array<f32, 4>> Cells(const char* text) {
    NewFrame();
    g_TextPrinter.size = g_TextPrinter.lineHeight = 32;
    g_TextPrinter.Print(text, 0, 0, 7);
    g_TextPrinter.ResetStyle();
    std::vector<std::array<f32, 4>> out;
    for (const auto& g : PrintedGlyphs()) out.push_back({g.tex[0], g.tex[1], g.tex[2], g.tex[3]});
    return out;
  }
  static u32 OutlineColour() {
    CTextPrinter& p = g_TextPrinter;
    const u32 before = p.GetPrimitiveCount();
    p.ResetStyle();
    p.SetOutlineColor(55);
    p.SetEdge(1);
    p.Print("x", 0, 0, 7);
    p.ResetStyle();
    const u32 colour = static_cast<const CSprite2D*>(p.GetPrimitive(before))->colour;
    return colour;
  }
  static u32 ColourOf(u32 n) {
    CTextPrinter& p = g_TextPrinter;
    const u32 before = p.GetPrimitiveCount();
    p.ResetStyle();
    p.SetColor(static_cast<i32>(n));
    p.Print("x", 0, 0, 7);
    p.ResetStyle();
    return static_cast<const CSprite2D*>(p.GetPrimitive(before))->colour;
  }
  std::vector<S_CAPTURED_QUAD> Draw() {
    page->Step(1.0f);
    return Drawn([&] { page->Render(7); });
  }
  // The top of the bar of window row n; the row's columns are placed from it.
  static f32 RowTop(u32 n) { return 280.0f + 70.0f * static_cast<f32>(n) - 7.0f; }
  // The quads of the three-slice common sprite n, as {top, left of the first, right of the last}.
  static std::vector<std::array<f32, 3>> Bars(const std::vector<S_CAPTURED_QUAD>& quads, u32 n) {
    std::vector<std::array<f32, 3>> out;
    for (const S_CAPTURED_QUAD& q : quads) {
      if (!ShowsPartOf(q, n)) continue;
      if (!out.empty() && out.back()[0] == q.Top()) {
        out.back()[2] = std::max(out.back()[2], q.Right());
        continue;
      }
      out.push_back({q.Top(), q.Left(), q.Right()});
    }
    return out;
  }
  // The scroll bar's thumb (common sprite 49): top and bottom.
  static std::pair<f32, f32> Thumb(const std::vector<S_CAPTURED_QUAD>& quads) {
    f32 top = 1e9f, bottom = -1e9f;
    for (const S_CAPTURED_QUAD& q : quads) {
      if (!ShowsPartOf(q, 49) || q.Left() != 1770) continue;
      top = std::min(top, q.Top());
      bottom = std::max(bottom, q.Bottom());
    }
    return {top, bottom};
  }
  // Window row n shows the icon of `sprite` in its icon box.
  static bool ShowsIcon(const std::vector<S_CAPTURED_QUAD>& quads, u32 n, u32 sprite) {
    for (const S_CAPTURED_QUAD& q : SpritesOf(quads, sprite, kMenuSheet))
      if (q.Left() == 150 + 578 && q.Top() == RowTop(n) + 12 && q.Right() == 150 + 674 && q.Bottom() == RowTop(n) + 60)
        return true;
    return false;
  }

  CSlotKeyTable keyTable;
};

TEST_F(KeyAssignDrawTest, HeaderBarRowBarsIconsAndTheThumbFollowTheWindow) {
  const auto header = Cells("m18.98");
  std::vector<S_CAPTURED_QUAD> quads = Draw();
  const auto bar51 = Bars(quads, 51);
  ASSERT_EQ(bar51.size(), 1u);
  EXPECT_EQ(bar51[0], (std::array<f32, 3>{222, 150, 1770}));
  // The nine rows' bars, the cursor's lit.
  const auto plain = Bars(quads, 144), lit = Bars(quads, 145);
  ASSERT_EQ(plain.size(), 8u);
  ASSERT_EQ(lit.size(), 1u);
  EXPECT_EQ(lit[0], (std::array<f32, 3>{RowTop(0), 150, 1770}));
  EXPECT_EQ(plain.back()[0], RowTop(8));
  // Rows 5 and 6 are actions 6 and 5: their icons trade places too.
  const std::vector<std::pair<u32, u32>> firstPage = {{0, 42}, {4, 46}, {5, 47}, {6, 48}, {8, 50}};
  for (const auto& [n, icon] : firstPage) EXPECT_TRUE(ShowsIcon(quads, n, icon)) << n;
  EXPECT_EQ(Thumb(quads), (std::pair<f32, f32>{280, 280 + 630.0f * 9 / 24}));
  u32 titles = 0;
  for (const SRun& r : Runs()) titles += r.cells == header;
  EXPECT_EQ(titles, 1u);

  // Twenty rows down: the window starts at row 12 and the thumb with it.
  sound.Take();
  for (int i = 0; i < 20; ++i) Tap(page, kUiButtonDown);
  EXPECT_EQ(sound.Take(), std::vector<u32>(20, kSeCursor));
  EXPECT_EQ(List().cursor, 20u);
  quads = Draw();
  const std::vector<std::pair<u32, u32>> lastPage = {{0, 61}, {5, 58}, {6, 53}, {8, 56}};  // rows 12, 17, 18, 20
  for (const auto& [n, icon] : lastPage) EXPECT_TRUE(ShowsIcon(quads, n, icon)) << n;
  EXPECT_FALSE(ShowsIcon(quads, 0, 42));
  ASSERT_EQ(Bars(quads, 145).size(), 1u);
  EXPECT_EQ(Bars(quads, 145)[0][0], RowTop(8));
  const f32 step = 630.0f / 24;
  EXPECT_EQ(Thumb(quads), (std::pair<f32, f32>{280 + 12 * step, 280 + 12 * step + 630.0f * 9 / 24}));

  // The last row, then a fresh press wraps to the first.
  for (int i = 0; i < 3; ++i) Tap(page, kUiButtonDown);
  EXPECT_EQ(Thumb(Draw()).second, 910);
  Tap(page, kUiButtonDown);
  EXPECT_EQ(List().cursor, 0u);
  quads = Draw();
  EXPECT_EQ(Thumb(quads).first, 280);
  EXPECT_TRUE(ShowsIcon(quads, 0, 42));
}

TEST_F(KeyAssignDrawTest, ColumnsShowTheNameTheKeyThePadButtonOrTheFixedLabel) {
  // Row 5 (action 6) gives pad button 3 and row 6 (action 5) button 1: each
  // row's key column shows the key of the action its button stands for.
  // Row 4's bit is in no entry: no button, its own key.
  g_GameOptions.m_buttons[0][0] = 0x12345;
  g_GameOptions.m_buttons[0][1] = 8;
  g_GameOptions.m_buttons[0][3] = 2;
  List().Load(0);
  ASSERT_EQ(List().pad[5], 3u);
  ASSERT_EQ(List().pad[6], 1u);
  struct Expect {
    u32 n;
    std::string text;
    f32 x, y;  // the first glyph's top left, or the centre for centred texts
    bool centred;
    u32 colour;
  };
  const u32 plain = ColourOf(51), lit = ColourOf(54), title = ColourOf(68);
  const f32 keyX = 150 + 964, padX = 150 + 1324, boxY = 36;
  const std::vector<Expect> expects = {
      {0, "m18.98", 150 + 367, 246, true, title},
      {0, "m18.100", 150 + 1324, 246, true, title},
      {0, "m18.320", 210, RowTop(0) + 18, false, plain},    // action 0's name: plain on the cursor row
      {0, "m18.177", keyX, RowTop(0) + boxY, true, lit},    // key code 30
      {0, "m18.293", padX, RowTop(0) + boxY, true, lit},    // fixed label
      {4, "m18.181", keyX, RowTop(4) + boxY, true, plain},  // its own key code 34
      {4, "None", padX, RowTop(4) + boxY, true, plain},
      {5, "m18.182", keyX, RowTop(5) + boxY, true, plain},  // action 5's key code 35
      {6, "m18.183", keyX, RowTop(6) + boxY, true, plain},  // action 6's key code 36
      {8, "m18.338", 210, RowTop(8) + 18, false, plain},
      {8, "m18.185", keyX, RowTop(8) + boxY, true, plain},  // action 8's own key: its button 4 stands for it
  };
  for (const Expect& e : expects) {
    SCOPED_TRACE(e.text);
    const auto cells = Cells(e.text.c_str());
    Draw();
    const auto runs = Runs();
    const auto at = std::find_if(runs.begin(), runs.end(), [&](const SRun& r) {
      return r.cells == cells && std::fabs((e.centred ? r.CentreY() : r.top) - e.y) < 4;
    });
    ASSERT_NE(at, runs.end());
    EXPECT_NEAR(e.centred ? at->CentreX() : at->left, e.x, 2.0f);
    EXPECT_EQ(at->colour, e.colour);
  }

  // Past the first page: rows 16-18 bind buttons 15, 14, 13 that stand for
  // no action, so they show their own keys.
  List().MoveTo(17);
  Draw();
  const auto own = Cells("m18.193");  // action 17's key code 47
  Draw();
  const auto runs = Runs();
  EXPECT_TRUE(std::any_of(runs.begin(), runs.end(), [&](const SRun& r) {
    return r.cells == own && std::fabs(r.CentreX() - keyX) < 2 && std::fabs(r.CentreY() - (RowTop(8) + boxY)) < 4;
  }));
}

TEST_F(KeyAssignDrawTest, TheWaitingRowsNameIsLit) {
  const auto name = Cells("m18.320");
  const u32 plain = ColourOf(51), lit = ColourOf(54);
  const auto nameColour = [&] {
    Drawn([&] { page->Render(7); });
    for (const SRun& r : Runs())
      if (r.cells == name && r.left == 210) return r.colour;
    return 0u;
  };
  page->Step(1.0f);
  EXPECT_EQ(nameColour(), plain);
  Wait(0);
  EXPECT_EQ(nameColour(), lit);
}

// ---- the controls page and the key rows --------------------------------------------------------------

class ControlsAndKeysTest : public KeyAssignPageTest {
 protected:
  CControlOptionsPage* OpenControls(u32 mode) {
    pad = static_cast<CPadButtonPage*>(Own(CreatePadButtonPage(&mainHeap)));
    controls = static_cast<CControlOptionsPage*>(Own(CreateControlOptionsPage(&mainHeap)));
    if (!pad || !controls) return nullptr;
    pad->Load(0, 0);
    pad->Capture();
    controls->SetPadPage(pad, mode, 1);
    controls->SetKeyPage(page, mode, 1);
    OpenPage(controls);
    return controls;
  }
  // The key page opened, key 90 given to row 0, then backed out of.
  void RebindRowZero() {
    ASSERT_NE(Open(), nullptr);
    Wait(0);
    Key(90);
    Tap(page, kCancel);
    Run(page, 30);
    ASSERT_EQ(g_GameOptions.m_keys[0], 90u);
  }

  CPadButtonPage* pad = nullptr;
  CControlOptionsPage* controls = nullptr;
};

TEST_F(ControlsAndKeysTest, BindingsStayWhenTheControlsPageIsDiscarded) {
  RebindRowZero();
  ASSERT_NE(OpenControls(0), nullptr);
  Tap(controls, kCancel);
  ASSERT_TRUE(controls->GetPromptBox()->IsActive()) << "the key rows differ from their saved copies";
  Answer(controls, true);
  Run(controls, 40);
  EXPECT_EQ(g_GameOptions.m_keys[0], 90u);
}

TEST_F(ControlsAndKeysTest, ConfirmCountsChangedKeyRows) {
  RebindRowZero();
  ASSERT_NE(OpenControls(1), nullptr);
  for (int i = 0; i < 20 && controls->GetCursorRow() != 7; ++i) {
    Tap(controls, kUiButtonDown);
    Run(controls, 1);
  }
  Tap(controls, kDecide);
  EXPECT_EQ(controls->changed, 1u);
}

TEST_F(ControlsAndKeysTest, DefaultsPutTheSavedKeyRowsBack) {
  ASSERT_NE(Open(), nullptr);
  Wait(0);
  Key(90);
  ASSERT_TRUE(List().DiffersFromSaved());
  ASSERT_NE(OpenControls(1), nullptr);
  for (int i = 0; i < 20 && controls->GetCursorRow() != 6; ++i) {
    Tap(controls, kUiButtonDown);
    Run(controls, 1);
  }
  Tap(controls, kDecide);
  Answer(controls, true);
  EXPECT_FALSE(List().DiffersFromSaved());
  EXPECT_EQ(g_GameOptions.m_keys[0], CFakeOptionsHost::kFirstDefaultKey);
}

}  // namespace
