#pragma once
// The mission panel's target display: up to three officer troops at the
// right of the screen (frame, portrait, name and life bar each) and, in the
// first free row, the gauge of a stage point. The rows fade in one after
// another while the briefing banner plays and move between two vertical
// layouts. CHudGaugeSprites is the retained-sprite gauge the point row (and
// the model preview of the menus) draws with. Seconds.
#include "game/hud/hud_common.h"
#include "game/ui/draw2d/draw2d.h"

class CHudBannerBase;
class CTroop;

// A bar of three pieces (left cap, middle, right cap) whose middle piece is
// sized to a value between a minimum and a maximum, over a frame of three
// pieces. Positions are back-buffer pixels; sizes are set from 1920-wide
// units.
class CHudGaugeSprites {
 public:
  static constexpr f32 kFullWidth = 156.0f;  // the middle piece at the maximum

  CHudGaugeSprites() = default;
  virtual ~CHudGaugeSprites() = default;
  CHudGaugeSprites(const CHudGaugeSprites&) = delete;
  CHudGaugeSprites& operator=(const CHudGaugeSprites&) = delete;

  // The three bar pieces take the sprite's texture, its left and right
  // `cap` texels as the caps and the rest as the middle; `height` in
  // 1920-wide units. Nothing for a null sprite.
  void SetBarSprite(const SUiSpriteRecord* sprite, f32 cap, f32 height);
  void SetFrameSprite(const SUiSpriteRecord* sprite, f32 cap, f32 width, f32 height);
  // Nothing when the value is the current one; else kept within min..max
  // and the middle piece sized to it (with the right cap's width when
  // `withCap`).
  void SetValue(f32 v, bool withCap);
  // Moves frame and bar together so the frame's origin lands at (x, y).
  void SetPosition(f32 x, f32 y);
  void SetAlpha(u8 alpha);
  void SetColor(const u8 colour[4]);
  f32 GetBarHeight() const { return bar[1].GetHeight(); }
  f32 GetBarWidth() const { return bar[1].GetWidth() + (capsShown ? bar[0].GetWidth() : 0.0f); }
  void Draw(u32 layer);
  // The right cap at the middle piece's top-right corner, unless the value
  // is the minimum.
  void DrawRightCap(u32 layer);

  CSprite2D bar[3];
  f32 maxValue = 0.0f;
  f32 minValue = 0.0f;
  f32 value = 0.0f;
  f32 fullWidth = kFullWidth;
  u32 capsShown = 0;
  u32 visible = 1;
  CSprite2D frame[3];
  u32 singleFrame = 0;

 private:
  void SizeMiddle(bool withCap);
};

// What SetRows takes: the rows' troops (null none) and the stage point with
// its side for the first free row (32767 none).
struct SHudOfficerRowList {
  const CTroop* troops[3] = {};
  u16 pointIds[3] = {32767, 32767, 32767};
  u32 pointSides[3] = {};
};

class CHudOfficerRows {
 public:
  static constexpr u16 kNoPoint = 32767;
  static constexpr f32 kFadeEnd = 0.27f, kRowFade = 0.054f;
  static constexpr f32 kNameRoom = 240.0f, kNameSize = 30.0f;
  static constexpr u32 kFrameSprite = 137, kBarSprite = 138, kBarFrameSprite = 139, kBadgeSprite = 134;
  static constexpr u32 kSideSprite[2] = {23, 24};

  CHudOfficerRows() = default;

  void SetRows(const SHudOfficerRowList& list);
  void Layout(u32 index);
  void ResetValues();
  // The briefing banner moved on from its first phase.
  void StartFade();
  void Update(f32 seconds);
  // `banner`: the briefing banner (null: none showing).
  void Draw(u32 layer, const CHudBannerBase* banner);

  // The row that shows the stage point's gauge: the first without a troop,
  // when it holds a point; -1 none.
  i32 PointRow() const;
  // A troop's share of life for its bar, 0.01-1.
  static f32 LifeRatio(const CTroop& troop);
  // The glyph width that fits a name into 240 pixels (30 when it fits).
  static f32 NameGlyphWidth(const char* name);
  // Row origins on the 1920x1080 screen.
  static void RowOrigin(u32 layout, u32 row, f32* x, f32* y);
  // The three row alphas for the banner's state.
  void RowAlphas(const CHudBannerBase* banner, u8 out[3]);

  // What each row's last draw showed: its name, portrait (null while
  // hidden) and life bar share.
  struct SRowShown {
    char name[128] = {};
    const SUiSpriteRecord* portrait = nullptr;
    f32 lifeRatio = 0.0f;
  };

  CHudGaugeSprites gauges[3];
  SRowShown shown[3];
  const CTroop* troops[3] = {};
  u16 pointIds[3] = {kNoPoint, kNoPoint, kNoPoint};
  f32 fadeTimer = kFadeEnd;
  u32 layout = 0;

 private:
  void DrawRow(u32 row, u8 alpha, u32 layer);
};
