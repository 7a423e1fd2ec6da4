#pragma once
// Base of the camp panels' tests: the parts' set-up with the chara table
// (weapon records, attribute icons, slot-kind prices), the main and menu
// text banks (weapon names "W<id>", attribute names "A<kind>", descriptions
// "D<kind>", common menu texts "M<entry>"), pictures in the image bank, and
// a reader of what a draw put on screen: its quads with their texture and
// blend word, the sprites among them and its printed texts, decoded glyph by
// glyph.
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "game/data/campaign_fakes.h"
#include "game/data/campaign_services.h"
#include "game/data/person_data.h"
#include "game/data/roster_data.h"
#include "game/data/text_bank.h"
#include "game/ui/draw2d/image_bank.h"
#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/parts/parts_test_support.h"
#include "game/ui/text/glyph_lists.h"

namespace talv::testing {

// One quad of a capture with what drew it.
struct S_PANEL_QUAD {
  S_CAPTURED_QUAD quad;
  const void* texture = nullptr;
  u32 blendWord = 0;
};

// One print: its decoded text, where its first glyph lies, its size (of
// its first glyph) and colour.
struct S_PRINTED {
  std::string text;
  f32 x = 0, y = 0, size = 0;
  u32 colour = 0;
  f32 right = 0;  // of its last glyph
};

struct S_PANEL_PICTURE {
  std::vector<S_PANEL_QUAD> quads;  // in drawing order
  std::vector<S_PRINTED> texts;     // in drawing order
  std::vector<S_PANEL_QUAD> sprites;  // quads that are not glyphs

  // Points into `texts`: keep the picture while the result is used.
  const S_PRINTED* Find(const std::string& text) const {
    for (const S_PRINTED& t : texts)
      if (t.text == text) return &t;
    return nullptr;
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> out;
    for (const S_PRINTED& t : texts) out.push_back(t.text);
    return out;
  }
};

class CampPanelTest : public UiPartsTest {
 protected:
  static constexpr u32 kCharaFile = 7480;
  static constexpr u32 kAdditiveBlendWord = 0x114400;

  void SetUp() override {
    UiPartsTest::SetUp();
    if (HasFatalFailure()) return;
    chara.assign(CCharaParamTable::kMinSize, 0);
    // Attribute kind k shows icon k (common sprite 198 + k).
    for (u32 k = 0; k < CCharaParamTable::kAttributeKindCount; ++k) SetAttributeIcon(k, static_cast<u8>(k % 33));
    LoadMenuTexts();
    g_CampaignServices = {};
    g_CampaignServices.addOns = &addOns;
    g_RosterData = CRosterData{};
    LoadTables();
  }
  void ReleaseParts() override {
    g_ImageBank.Term();
    g_CharaParamTable.Unload();
    g_MainTextBank.Unload();
    g_MenuTextBank.Unload();
    g_CampaignServices = {};
    g_RosterData = CRosterData{};
  }

  // The chara table and the banks again after fixture changes.
  void LoadTables() {
    g_CharaParamTable.Unload();
    files.Set(kCharaFile, chara);
    ASSERT_TRUE(g_CharaParamTable.Load());
    g_MainTextBank.Unload();
    files.Set(g_MainTextBank.GetFileId(), BuildTextBankFile(g_MainTextBank, [this](u32 list, u32 entry) {
                auto it = mainTexts.find({list, entry});
                if (it != mainTexts.end()) return it->second;
                if (list == 4) return "W" + std::to_string(entry);
                if (list == 5) return "A" + std::to_string(entry);
                return std::string();
              }));
    ASSERT_TRUE(g_MainTextBank.Load());
    ASSERT_TRUE(g_MainTextBank.Commit(&mainHeap));
  }
  void LoadMenuTexts() {
    g_MenuTextBank.Unload();
    files.Set(g_MenuTextBank.GetFileId(), BuildTextBankFile(g_MenuTextBank, [this](u32 list, u32 entry) {
                auto it = menuTexts.find({list, entry});
                if (it != menuTexts.end()) return it->second;
                if (list == 1) return "D" + std::to_string(entry);
                if (list == 6) return "M" + std::to_string(entry);
                return std::string();
              }));
    ASSERT_TRUE(g_MenuTextBank.Load());
    ASSERT_TRUE(g_MenuTextBank.Commit(&mainHeap));
  }

  // ---- fixture records (call LoadTables after changing them)
  void SetWeaponRecord(u32 weapon, u8 weaponClass, u16 portrait, u8 flags = 0) {
    const u32 at = CCharaParamTable::kWeaponOffset + 12 * weapon;
    PutField<u16>(chara, at + 8, portrait);
    chara[at + 10] = weaponClass;
    chara[at + 11] = flags;
  }
  void SetAttributeIcon(u32 kind, u8 icon) { chara[CCharaParamTable::kAttributeOffset + 8 * kind + 5] = icon; }
  void SetSlotPrice(u32 kind, u32 price) { PutField<u32>(chara, CCharaParamTable::kSlotKindOffset + 12 * kind, price); }

  // Loads picture `image` into the image bank's on-demand set, as a load
  // that has finished.
  const SUiSpriteRecord* LoadPicture(u32 image) {
    if (!g_ImageBank.Set(1).IsInitialized()) {
      EXPECT_TRUE(g_ImageBank.Set(1).Init(&mainHeap, 4));
    }
    files.Set(image, fixtures::WriteSheetFile(1, true));
    EXPECT_TRUE(g_ImageBank.Set(1).Request(image, false));
    return g_ImageBank.GetSprite(image);
  }

  static CEquipItem Weapon(u16 id, u8 grade, std::vector<std::pair<u8, u8>> attributes = {}) {
    CEquipItem w = MakeEmptyWeapon();
    w.weaponId = id;
    w.rank = grade;
    for (size_t i = 0; i < attributes.size() && i < kAttributeSlots; ++i) {
      w.kinds[i] = attributes[i].first;
      w.levels[i] = attributes[i].second;
    }
    return w;
  }

  // ---- reading a picture
  // What `draw` puts on screen, drawn in a fresh frame of the printer.
  S_PANEL_PICTURE Draw(const std::function<void()>& draw) {
    if (glyphs.empty()) LearnGlyphs();
    S_PANEL_PICTURE picture;
    picture.quads = CaptureQuads(draw);
    S_PRINTED* open = nullptr;
    f32 lastLeft = 0;
    for (const S_PANEL_QUAD& q : picture.quads) {
      auto it = glyphs.find(GlyphKey(q));
      if (it == glyphs.end()) {
        picture.sprites.push_back(q);
        open = nullptr;
        continue;
      }
      // Glyph quads are as high as the line; their width is the advance, the
      // glyph's texel width scaled from 36 to the size.
      const f32 texels = (q.quad.corner[3].u - q.quad.corner[0].u) * kProportionalGlyphs.texWidth;
      const f32 size = texels > 0 ? q.quad.Width() * 36.0f / texels : q.quad.Height();
      // A print goes on while its glyphs run left to right on one line in one colour.
      if (!open || q.quad.Top() != open->y || q.quad.Colour() != open->colour || q.quad.Left() < lastLeft ||
          q.quad.Left() > lastLeft + 1.5f * q.quad.Height()) {
        picture.texts.push_back({std::string(), q.quad.Left(), q.quad.Top(), size, q.quad.Colour(), 0});
        open = &picture.texts.back();
      }
      open->text += it->second;
      open->right = q.quad.Right();
      lastLeft = q.quad.Left();
    }
    return picture;
  }

  // The quads of common sprite n drawn whole (not sliced).
  static std::vector<S_PANEL_QUAD> FindSprite(const S_PANEL_PICTURE& picture, u32 n) {
    std::vector<S_PANEL_QUAD> out;
    for (const S_PANEL_QUAD& q : picture.sprites)
      if (ShowsSprite(q.quad, n)) out.push_back(q);
    return out;
  }
  // The quads of a picture: its texture tells it from other pictures.
  std::vector<S_PANEL_QUAD> FindPicture(const S_PANEL_PICTURE& picture, const SUiSpriteRecord* record) {
    const auto key = SpriteKey(record);
    std::vector<S_PANEL_QUAD> out;
    for (const S_PANEL_QUAD& q : picture.sprites)
      if (WholeKey(q) == key) out.push_back(q);
    return out;
  }
  // A table colour as a glyph or sprite carries it with the alpha.
  static u32 Colour(u32 index, u8 alpha = 255) {
    return ApplyGammaToColor((GetTextTableColour(index) & 0xFFFFFF) | u32{alpha} << 24);
  }
  static bool HasRect(const S_PANEL_QUAD& q, f32 left, f32 top, f32 right, f32 bottom) {
    return std::abs(q.quad.Left() - left) < 1e-3f && std::abs(q.quad.Top() - top) < 1e-3f &&
           std::abs(q.quad.Right() - right) < 1e-3f && std::abs(q.quad.Bottom() - bottom) < 1e-3f;
  }

  std::vector<u8> chara;
  std::map<std::pair<u32, u32>, std::string> mainTexts, menuTexts;
  CFakeAddOns addOns;

 private:
  using Key = std::tuple<const void*, i32, i32>;
  using WholeSpriteKey = std::tuple<const void*, i32, i32, i32, i32>;
  static i32 Fixed(f32 v) { return static_cast<i32>(std::lround(v * 4096.0f)); }
  static Key GlyphKey(const S_PANEL_QUAD& q) {
    return {q.texture, Fixed(q.quad.corner[0].u), Fixed(q.quad.corner[0].v)};
  }
  static WholeSpriteKey WholeKey(const S_PANEL_QUAD& q) {
    return {q.texture, Fixed(q.quad.corner[0].u), Fixed(q.quad.corner[0].v), Fixed(q.quad.corner[3].u),
            Fixed(q.quad.corner[3].v)};
  }

  std::vector<S_PANEL_QUAD> CaptureQuads(const std::function<void()>& draw) {
    g_TextPrinter.BeginFrame();
    g_TextPrinter.ResetStyle();
    BeginCapture();
    draw();
    Draw2DFlushLayers(device);
    std::vector<S_PANEL_QUAD> out;
    for (const S_CAPTURED_DRAW& d : EndCapture())
      for (const S_CAPTURED_QUAD& q : d.quads) out.push_back({q, d.texture, d.blendWord});
    return out;
  }
  // Every character the fixtures print, once, to learn its glyph.
  void LearnGlyphs() {
    static const std::string kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-";
    const std::vector<S_PANEL_QUAD> quads =
        CaptureQuads([] { g_TextPrinter.Print(kAlphabet.c_str(), 0, 0, kPartsLayer); });
    ASSERT_EQ(quads.size(), kAlphabet.size());
    for (size_t i = 0; i < quads.size(); ++i) glyphs[GlyphKey(quads[i])] = kAlphabet[i];
  }
  WholeSpriteKey SpriteKey(const SUiSpriteRecord* record) {
    if (!record) return {};
    const f32 r[4] = {0, 0, 10, 10};
    const std::vector<S_PANEL_QUAD> quads =
        CaptureQuads([&] { g_Renderer2D.DrawSpriteInRect(*record, r, kPartsLayer, 255, nullptr, true); });
    return quads.size() == 1 ? WholeKey(quads[0]) : WholeSpriteKey{};
  }

  std::map<Key, char> glyphs;
};

}  // namespace talv::testing
