/*
 * Turns battle units and posted events into screen labels for one player's view at a time. A draw
 * rebuilds a fixed candidate array, sorts it by distance, walks it from the far end and queues
 * bars, names and markers that carry the depth of their projected point; icons, lock-on, field
 * target and pop-ups follow on the same layers. The posting methods fill fixed slots in which a
 * null unit means free, Update alone runs their timers, and drawing reads those timers for alpha,
 * height and visibility. Drawing also frees slots whose unit can no longer be read and remembers
 * the last lock-on target. Without the sort array unit labels are skipped, while the other labels
 * still draw.
 */
#include "game/hud/hud_unit_labels.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "game/battle/state/ai_command_flags.h"
#include "game/battle/state/battle_state.h"
#include "game/hud/hud_common.h"
#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/menu/menu_object.h"
#include "game/ui/text/text_printer.h"

namespace {

constexpr u32 kLabelDigitStrip = 112;
constexpr u32 kLabelRingSprite = 28;        // HUD sheet, additive
constexpr u32 kLockOnIconSprite = 189;      // common sheet, + blink frame
constexpr u32 kFieldTargetIconSprite = 187;  // common sheet, + blink frame
constexpr u32 kShortIconSprite = 44;        // + icon kind
// Indexed by marker kind: 0 mask match, 1 on point, 2 officer byte 1 bit 2, 3 flag 64, 4 flag 8, 5
// the base of the distance marker, 6 and 7 its nearer and farther step. DrawUnitMarkers and
// DrawDistanceMarker pass these indices, so the order must not change.
constexpr u32 kMarkerSprites[8] = {74, 75, 73, 72, 43, 163, 160, 159};
constexpr u32 kMarkerRankSprite = 43;
constexpr f32 kTargetSize = 96.0f;
constexpr f32 kNameGlyph = 30.0f;
constexpr f32 kDistanceMarkerLift = 33.0f;

// kCmdRawAnchor is also part of kCmdExcluded: such units never get a bar or name, but DrawIcons
// can still place an icon over them.
constexpr u64 kCmdOfficer = eACF_LEADER, kCmdRawAnchor = eACF_KIND_A;
constexpr u64 kCmdExcluded = eACF_LEAVING | eACF_KIND_A | eACF_KIND_B;
constexpr u64 kCharNoLabel = u64{1} << 20, kCharExcluded = u64{1} << 50;
constexpr u32 kTroopNoLabel = 1u << 10, kTroopAlwaysNamed = 1u << 14, kTroopNoName = 1u << 20;
constexpr u32 kOfficerMarker8 = 8, kOfficerMarker64 = 64;

// Bits are addressed by byte and bit within the byte, lowest byte first: byte 2, bit 2 is bit 18
// of the word.
bool OfficerByteBit(u32 flags, u32 byte, u32 bit) { return (flags >> (8 * byte) >> bit & 1u) != 0; }

// The clamp comes before the cast because converting a float outside the range of u8 is undefined.
u8 AlphaOf(f32 a) { return static_cast<u8>(std::clamp(a, 0.0f, 255.0f)); }

// Which of the two player characters the command stands for; 2: neither.
u32 PlayerCharacterIndex(u64 flags) { return flags & eACF_PLAYER1 ? 0u : flags & eACF_PLAYER2 ? 1u : 2u; }

// Distances stay squared, so they may only be compared with squared limits.
f32 DistanceSqFor(const SHudLabelUnit& u, u32 player) {
  return player < 2 ? u.distanceSq[player] : std::min(u.distanceSq[0], u.distanceSq[1]);
}

bool IsNamed(const SHudLabelUnit& u) {
  return (u.flags & kCmdOfficer) && !(u.troopFlags & kTroopNoName) && (u.rank <= 3 || (u.troopFlags & kTroopAlwaysNamed));
}

// A sprite of `size` centred on the point, with the point's depth.
void DrawCentred(const SUiSpriteRecord* sprite, const f32 point[3], f32 size, u8 alpha, u32 layer) {
  // A missing sprite or a fully faded one queues nothing, so callers need not test either.
  if (!sprite || !alpha) return;
  const f32 h = size / 2.0f;
  if (CSprite2D* prim = g_Renderer2D.DrawSprite(*sprite, point[0] - h, point[1] - h, point[0] + h, point[1] + h,
                                                layer, alpha, nullptr, true))
    prim->depth = point[2];
}

}  // namespace

// clang-format off
const CHudUnitLabels::SPopupLook CHudUnitLabels::kPopupTable0[kPopupKinds0] = {
    {107, 108, -80, 1, 1, 0, 0, 0}, {107, 108, -80, 1, 1, 0, 0, 0}, {107, 108, -80, 1, 1, 0, 0, 0},
    {110, 109, -90, 1, 1, 0, 0, 0}, {107, 114, -170, 0, 0, 1, 1, 0}, {97, 114, -80, 1, 1, 0, 0, 0},
    {97, 114, -80, 1, 1, 0, 0, 0},  {102, 114, -70, 1, 1, 0, 0, 0}, {102, 114, -70, 1, 1, 0, 0, 0},
    {102, 114, -70, 1, 1, 0, 0, 0}, {120, 116, -100, 0, 0, 0, 0, 0}, {120, 116, -100, 0, 0, 0, 0, 0},
    {120, 116, -100, 0, 0, 0, 0, 0}, {120, 116, -120, 0, 0, 0, 0, 0}, {106, 116, -80, 0, 0, 0, 0, 0},
    {119, 116, -80, 0, 0, 0, 0, 0}, {108, 116, -80, 0, 0, 0, 0, 0}, {105, 116, -80, 0, 0, 0, 0, 0},
};
// Same column order as the table above, with the kind as row index. Row 2, {92, 111, -150, 0, 1,
// 0, 0, 1}, starts 150 pixels left of the point and draws sprite 92, the value's digits and then
// sprite 116 in UI colour 111.
const CHudUnitLabels::SPopupLook CHudUnitLabels::kPopupTable1[kPopupKinds1] = {
    {107, 108, -80, 1, 1, 0, 0, 0}, {110, 109, -90, 1, 1, 0, 0, 0}, {92, 111, -150, 0, 1, 0, 0, 1},
    {95, 112, -160, 0, 1, 0, 0, 1}, {118, 113, -140, 0, 1, 0, 0, 1}, {93, 113, -210, 0, 1, 0, 0, 1},
    {96, 111, -220, 0, 1, 0, 0, 1}, {115, 111, -120, 0, 1, 0, 1, 1}, {111, 109, -180, 0, 1, 0, 0, 1},
    {117, 110, -130, 0, 0, 0, 0, 0}, {98, 114, -230, 0, 1, 0, 0, 1}, {104, 114, -240, 0, 1, 0, 0, 1},
    {94, 115, -140, 0, 1, 0, 0, 1}, {103, 114, -150, 0, 1, 0, 0, 1},
};
// clang-format on

bool CHudUnitLabels::Init(orgl::IMemoryAllocator* allocator) {
  // A second Init without Release would overwrite the only pointer to the first array.
  assert(!sortArray && "Init runs once until Release");
  sortArray = CreateSortArray(allocator, kSortCapacity);
  return sortArray != nullptr;
}

// Clearing the pointer makes a repeated Release harmless and lets Init run again.
void CHudUnitLabels::Release(orgl::IMemoryAllocator* allocator) {
  if (sortArray) DestroySortArray(allocator, sortArray);
  sortArray = nullptr;
  candidateCount = 0;
}

// Only depth is tested: a point beyond the left, right, top or bottom edge still succeeds and
// yields coordinates outside the screen.
bool CHudUnitLabels::Project(const SHudCamera& view, const f32 p[3], u32 player, f32 out[3]) {
  f32 clip[4];
  HudTransformPoint(view.viewProjection, p, clip);
  if (clip[3] == 0.0f) return false;
  const f32 z = clip[2] / clip[3];
  // Written as a negated range test so that a NaN depth is rejected too.
  if (!(z >= 0.0f && z <= 1.0f)) return false;
  const f32 y = clip[1] / clip[3];
  out[0] = 960.0f + 960.0f * clip[0] / clip[3];
  // Split halves lie one above the other, so x keeps the full width and only y is squeezed. A
  // normalised y of 0.5 lands at 270 on the full screen, at 135 for player 0 and at 675 for player
  // 1.
  if (HudFlag(eBF_SPLIT_VIEW))
    out[1] = (player == 0 ? 270.0f : 810.0f) - 270.0f * y;
  else
    out[1] = 540.0f - 540.0f * y;
  out[2] = z;
  return true;
}

void CHudUnitLabels::GetLabelAnchor(const f32 raw[3], const SHudCamera& view, f32 out[3]) {
  f32 dx = view.eye[0] - raw[0], dz = view.eye[2] - raw[2];
  const f32 lengthSq = dx * dx + dz * dz;
  // With the camera straight above or below the unit there is no horizontal direction to
  // normalise; +x is taken instead of dividing by almost zero.
  if (lengthSq < 1.1920929e-5f) {
    dx = 1.0f;
    dz = 0.0f;
  } else {
    const f32 length = std::sqrt(lengthSq);
    dx /= length;
    dz /= length;
  }
  // An eye 30 away in x and 40 in z has length 50, so the anchor moves by 6 and 8. Height stays as
  // it was.
  out[0] = raw[0] + 10.0f * dx;
  out[1] = raw[1];
  out[2] = raw[2] + 10.0f * dz;
}

// Rebuilds the list from nothing for each player view. The sort entries point into `candidates`,
// so they hold only until the next call.
void CHudUnitLabels::CollectUnits(u32 player) {
  candidateCount = 0;
  if (!sortArray) return;
  sortArray->count = 0;
  IHudUnits* units = g_HudServices.units;
  if (!units) return;
  const f32 radiusSq = units->GetActivityRadiusSq();
  const u32 n = units->GetCommandCount();
  // The limit applies before sorting: once 512 units are accepted, later commands are left out
  // even if they are nearer.
  for (u32 i = 0; i < n && candidateCount < kSortCapacity; ++i) {
    const CAiCommand* command = units->GetCommand(i);
    SHudLabelUnit u;
    if (!command || !units->ReadLabelUnit(command, &u)) continue;
    if (!u.active || (u.flags & kCmdExcluded) || (u.characterFlags & kCharExcluded)) continue;
    // A player's own character gets no label in that player's view, but the other player's
    // character does. Index 2, for neither, never equals a valid player.
    if (PlayerCharacterIndex(u.flags) == player || (u.troopFlags & kTroopNoLabel)) continue;
    const f32 d = DistanceSqFor(u, player);
    // At 2,500 units the square is 6,250,000, above the near limit, so only officers of rank 3 or
    // less or with the always-named flag go on. kTroopNoName is not tested here, so such an
    // officer can still get a bar without a name.
    if (d > kNearDistanceSq && !((u.flags & kCmdOfficer) && (u.rank <= 3 || (u.troopFlags & kTroopAlwaysNamed))))
      continue;
    // The activity radius also binds the officers let through by the previous test.
    if (d > radiusSq || !u.drawn || (u.characterFlags & kCharNoLabel)) continue;
    SCandidate& c = candidates[candidateCount++];
    c.command = command;
    c.unit = u;
    orgl::S_SORT_ENTRY& entry = sortArray->entries[sortArray->count++];
    entry.key = d;
    entry.kind = 0;
    entry.pointer = &c;
  }
  // DrawForPlayer relies on this order when it walks the entries backwards.
  SortArrayByKey(sortArray);
}

CHudUnitLabels::SBarSize CHudUnitLabels::GetLifeBarSize(const SHudLabelUnit& u, f32 reference) {
  SBarSize s;
  // A maximum life or reference of 0 would divide by zero: minimum widths.
  if (u.maxLife <= 0) return s;
  // A maximum life of 900 gives 27 + 135 = 162.
  const f32 base = static_cast<f32>(u.maxLife) / 100.0f * 3.0f + 135.0f;
  // Units with leaderKind 0 get half the base, 81 for the example of 900, and colour index 0.
  if (u.leaderKind == 0) {
    s.width = std::clamp(base / 2.0f, kMinBar, kMaxBar);
  } else if (u.stateCode == 1) {
    s.width = kMinBar;
    s.kind = 1;
  } else {
    // The kind is also the index into the four bar colours of DrawForPlayer, so it has to stay
    // within 0 to 3.
    s.kind = u.rank == 2 ? 2 : u.rank >= 3 ? 3 : 1;
    // Officers scale with their strength against the player's reference: strength 50 against 100
    // halves a base of 162 to 81. Ranks 2 and up may grow to 216 pixels, others to 162.
    const f32 w = reference > 0.0f ? u.strength / reference * base : kMinBar;
    s.width = std::clamp(w, kMinBar, s.kind == 1 ? kMaxBar : kMaxRankedBar);
  }
  // Negative life counts as 0, and the fill keeps at least one pixel, so even an empty bar shows a
  // sliver.
  const f32 life = static_cast<f32>(std::max(u.life, 0));
  s.fill = std::max(life / static_cast<f32>(u.maxLife) * s.width, 1.0f);
  return s;
}

// Must be queued before the labels it limits. Both layers are needed because bars and texts use
// different ones.
void CHudUnitLabels::SetClipForPlayer(u32 player) {
  const f32 top = player == 0 ? 0.0f : 540.0f;
  QueueClipRectPrim(0.0f, top, 1920.0f, top + 540.0f, kLayerLabels);
  QueueClipRectPrim(0.0f, top, 1920.0f, top + 540.0f, kLayerBars);
}

void CHudUnitLabels::DrawForPlayer(const SHudCamera& view, u32 player) {
  assert(player < 2 && "one draw per player view");
  // Leaves before the clip rectangles are set, so each clip set below is matched by the reset at
  // the end.
  if (HudFlag(eBF_DECIDED)) return;
  const bool split = HudFlag(eBF_SPLIT_VIEW);
  if (split) SetClipForPlayer(player);
  CTextPrinter& printer = g_TextPrinter;
  printer.ResetStyle();

  IHudUnits* units = g_HudServices.units;
  // Half a sine wave over 60 frames: 0 at frame 0, 1 at frame 30, then back towards 0. It drives
  // the pulse of the two ranked bar colours.
  const f32 s = std::sin(3.14159265f * static_cast<f32>(g_BattleGlobals.elapsedFrames % 60) / 60.0f);
  u8 barColours[4][4];
  HudColour(12, barColours[0]);
  HudColour(13, barColours[1]);
  // At the peak green is 84 + 171 = 255 and blue 34 + 221 = 255, the most a byte holds; larger
  // factors would overflow the cast.
  const u8 rank2[4] = {225, static_cast<u8>(84.0f + 171.0f * s), static_cast<u8>(34.0f + 221.0f * s), 255};
  const u8 rank3[4] = {225, static_cast<u8>(84.0f + 85.0f * s), static_cast<u8>(34.0f + 110.0f * s), 255};
  std::copy(rank2, rank2 + 4, barColours[2]);
  std::copy(rank3, rank3 + 4, barColours[3]);
  static constexpr u8 kOutline[4] = {0, 0, 0, 255}, kBackground[4] = {84, 84, 84, 255};
  u8 special[4];
  HudColour(135, special);

  const f32 reference = units ? units->GetReferenceValue(player) : 100.0f;
  const bool lifeBarsOn = units && units->AreLifeBarsShown() &&
                          !(g_BattleGlobals.gameMode == 3 && units->AreLabelsSuppressed());
  CollectUnits(player);
  // Far to near, so nearer labels are queued after those behind them. The decrement inside the
  // test lets the unsigned index stop at 0. Without units CollectUnits leaves the count at 0,
  // which is why the body uses `units` unchecked.
  for (u32 i = sortArray ? sortArray->count : 0; i-- > 0;) {
    const SCandidate& c = *static_cast<const SCandidate*>(sortArray->entries[i].pointer);
    const SHudLabelUnit& u = c.unit;
    const bool namePlate = IsNamed(u);
    // A unit with leaderKind 0 gets a bar only if it also has a name plate.
    if (u.leaderKind == 0 && !namePlate) continue;
    // State 2 takes away the bar but leaves the name and markers.
    const bool lifeBar = lifeBarsOn && u.stateCode != 2;
    if (!lifeBar && !namePlate) continue;
    f32 anchor[3], point[3];
    GetLabelAnchor(u.anchor, view, anchor);
    if (!Project(view, anchor, player, point)) continue;
    if (lifeBar) {
      const SBarSize bar = GetLifeBarSize(u, reference);
      // The outline is 4 pixels wider than the bar and the inner area 2. For a width of 81 that is
      // 85 and 83, and a full bar, fill + 2, covers the grey background exactly.
      const f32 y0 = point[1] - 3.0f, x0 = point[0] - bar.width / 2.0f - 3.0f;
      const u8* fill = u.leaderKind == 1 && u.highlight > 0 ? special : barColours[bar.kind];
      g_Renderer2D.FillRectXYDepth(x0, y0, x0 + bar.width + 4.0f, y0 + 9.0f, kOutline, kLayerBars, point[2], true);
      g_Renderer2D.FillRectXYDepth(x0 + 1.0f, y0 + 1.0f, x0 + bar.width + 3.0f, y0 + 7.0f, kBackground, kLayerBars,
                                   point[2], true);
      g_Renderer2D.FillRectXYDepth(x0 + 1.0f, y0 + 1.0f, x0 + bar.fill + 3.0f, y0 + 7.0f, fill, kLayerBars, point[2],
                                   true);
    }
    if (namePlate) {
      DrawUnitName(u, units->GetDisplayName(c.command), point);
      // Bit 18 replaces the usual officer markers with the distance marker.
      if (OfficerByteBit(u.officerFlags, 2, 2))
        DrawDistanceMarker(point, units->GetPlayerDistance(player, c.command));
      else
        DrawUnitMarkers(u, point);
    }
  }
  DrawIcons(view, player);
  DrawLockOn(view, player);
  if (g_BattleGlobals.gameMode == 0) DrawFieldTarget(view);
  DrawPopups(view, player);

  printer.ResetStyle();
  // The clip comes off only after the last label of this view; otherwise later drawing on these
  // layers would stay confined to this player's half.
  if (split) {
    ResetClipRect(kLayerLabels);
    ResetClipRect(kLayerBars);
  }
}

void CHudUnitLabels::DrawUnitName(const SHudLabelUnit& unit, const char* name, const f32 point[3]) const {
  // Names are cut at the label's 128 bytes on a character boundary.
  char text[128];
  CTextPrinter::CopyText(text, sizeof text, name ? name : "");
  if (!text[0]) return;
  CTextPrinter& p = g_TextPrinter;
  // Size and edge are set before measuring, so that the width used for centring belongs to the
  // text as printed.
  p.size = p.lineHeight = kNameGlyph;
  // Named leaders in the highlight colour, other officers in the plain one.
  p.SetColor(unit.leaderKind == 0 ? 24 : 114);
  p.SetOutlineColor(1);
  p.SetEdge(2);
  f32 width = 0.0f;
  p.MeasureWidth(text, &width, nullptr, 0);
  p.PrintWithDepth(text, point[0] - width / 2.0f, point[1] - 36.0f, point[2], kLayerLabels);
  p.ResetStyle();
}

f32 CHudUnitLabels::DrawNumber(u32 value, f32 x, f32 y, f32 depth, const u8* colour, u8 alpha) {
  const SUiSpriteRecord* strip = HudSprite(kLabelDigitStrip);
  // Returning x unchanged lets the next pop-up part close up to where the number would have been.
  if (!strip) return x;
  const SUiSpriteRect& row = GetSpriteRect(*strip);
  // The strip holds ten digits of equal width, 0 first. A row 320 texels wide gives 32 per digit,
  // so digit 3 starts 96 texels in.
  const f32 texel = static_cast<f32>(row.w) / 10.0f;
  const f32 w = strip->width / 10.0f, h = strip->height;
  // Caps the value at four digits, the size of the buffer below.
  value = std::min(value, 9999u);
  u32 digits[4];
  u32 count = 0;
  // Digits come out lowest first and are drawn in reverse: 305 is stored as 5, 0, 3. Testing at
  // the end makes 0 print one digit.
  do {
    digits[count++] = value % 10;
    value /= 10;
  } while (value && count < 4);
  while (count-- > 0) {
    const f32 tl = row.x + texel * static_cast<f32>(digits[count]);
    if (CSprite2D* prim = g_Renderer2D.DrawSpriteUV(*strip, x, y, x + w, y + h, tl, row.y, tl + texel,
                                                    static_cast<f32>(row.y + row.h), kLayerLabels, alpha, colour, true))
      prim->depth = depth;
    x += w;
  }
  return x;
}

void CHudUnitLabels::DrawMarker(const f32 point[3], u32 markerKind, f32 lift) {
  assert(markerKind < 8);
  const SUiSpriteRecord* sprite = HudSprite(kMarkerSprites[markerKind]);
  if (!sprite) return;
  // The bottom edge sits 36 pixels above the point, level with the top of the name line; `lift`
  // raises it further.
  const f32 left = point[0] - sprite->width / 2.0f - 10.0f, top = point[1] - 36.0f - sprite->height - lift;
  if (CSprite2D* prim = g_Renderer2D.DrawSprite(*sprite, left, top, left + sprite->width, top + sprite->height,
                                                kLayerLabels, 255, nullptr, true))
    prim->depth = point[2];
}

// Chooses one main marker and sometimes adds the rank sprite above it. Precedence is flag 64, mask
// match, byte 1 bit 2 (leaders only), on point, flag 8, then byte 2 bit 2.
void CHudUnitLabels::DrawUnitMarkers(const SHudLabelUnit& u, const f32 point[3]) const {
  const bool hasLeader = u.leaderKind != 0;
  const bool matched = hasLeader && (u.markerMask & markerMode) != 0;
  const bool flag64 = (u.officerFlags & kOfficerMarker64) != 0, flag8 = (u.officerFlags & kOfficerMarker8) != 0;
  const bool byte1 = OfficerByteBit(u.officerFlags, 1, 2), byte2 = OfficerByteBit(u.officerFlags, 2, 2);
  const u32 kind = flag64 ? 3 : matched ? 0 : u.onPoint ? 1 : flag8 ? 4 : 5;
  if (flag64 || matched) {
    DrawMarker(point, kind);
    // Flag 64 alone ends here. A mask match, or a leader with byte 1 bit 2, goes on to the rank
    // sprite.
    if (!matched && !(hasLeader && byte1)) return;
  } else if (hasLeader && byte1) {
    DrawMarker(point, 2);
  } else {
    // With flag 8 alone, kind 4 already shows sprite 43, the rank sprite, so returning here avoids
    // drawing it twice.
    if (u.onPoint || flag8 || byte2) DrawMarker(point, kind);
    return;
  }
  if (!flag8) return;
  const SUiSpriteRecord* sprite = HudSprite(kMarkerRankSprite);
  if (!sprite) return;
  // Twice its own height leaves one sprite height free below for the main marker.
  const f32 left = point[0] - sprite->width / 2.0f - 20.0f, top = point[1] - 36.0f - 2.0f * sprite->height;
  if (CSprite2D* prim = g_Renderer2D.DrawSprite(*sprite, left, top, left + sprite->width, top + sprite->height,
                                                kLayerLabels, 255, nullptr, true))
    prim->depth = point[2];
}

void CHudUnitLabels::DrawDistanceMarker(const f32 point[3], f32 distance) {
  DrawMarker(point, 5);
  i32 a = 0, b = 0;
  // Steps count in hundreds of units. With a = 3 and b = 5, distances under 300 add kind 6, from
  // 300 to under 800 kind 7, and from 800 on only the base marker remains.
  if (g_HudServices.units) g_HudServices.units->GetDistanceSteps(&a, &b);
  if (distance < 100.0f * static_cast<f32>(a))
    DrawMarker(point, 6, kDistanceMarkerLift);
  else if (distance < 100.0f * static_cast<f32>(a + b))
    DrawMarker(point, 7, kDistanceMarkerLift);
}

void CHudUnitLabels::DrawIcons(const SHudCamera& view, u32 player) {
  IHudUnits* units = g_HudServices.units;
  for (SIcon& icon : icons) {
    if (!icon.unit || icon.player != player) continue;
    SHudLabelUnit u;
    if (!units || !units->ReadLabelUnit(icon.unit, &u)) {
      // A unit that cannot be read gives its slot back at once; one that is merely not drawn keeps
      // it while its timer runs on.
      icon = SIcon{};
      continue;
    }
    if (!u.drawn || OfficerByteBit(u.officerFlags, 3, 6)) continue;
    f32 p[3];
    // These units use their plain position, 40 units up, without the shift toward the camera.
    if (u.flags & kCmdRawAnchor) {
      std::copy(u.position, u.position + 3, p);
      p[1] += 40.0f;
    } else {
      GetLabelAnchor(u.anchor, view, p);
      p[1] += 50.0f;
    }
    f32 point[3];
    if (!Project(view, p, player, point)) continue;
    // Alpha follows the remaining time: with 0.15 of 0.3 seconds left the icon is about half
    // transparent.
    DrawCentred(HudSprite(kShortIconSprite + icon.kind), point, kTargetSize, AlphaOf(icon.timer / kIconTime * 255.0f),
                kLayerLabels);
  }
}

void CHudUnitLabels::DrawLockOn(const SHudCamera& view, u32 player) {
  const CAiCommand* target = lockOnTarget[player];
  if (!target) return;
  // Recorded before the unit is read or projected, so a target outside the view also counts as
  // marked when SetLockOnTarget compares.
  lastLockOnTarget[player] = target;
  SHudLabelUnit u;
  IHudUnits* units = g_HudServices.units;
  if (!units || !units->ReadLabelUnit(target, &u)) return;
  f32 p[3], point[3];
  GetLabelAnchor(u.anchor, view, p);
  p[1] -= 20.0f;
  if (!Project(view, p, player, point)) return;
  // The blink frame is 0 or 1 and picks sprite 189 or 190.
  const SUiSpriteRecord* icon = CommonSprite(kLockOnIconSprite + blinkFrame[player]);
  const SLockOnTimers& t = lockOnTimers[player];
  // Three stages: the bare icon during the show delay, nothing during the hold, otherwise ring and
  // icon.
  if (t.showDelay > 0.0f) return DrawCentred(icon, point, kTargetSize, 255, kLayerLabels);
  if (t.hold > 0.0f) return;
  QueueAdditiveRenderMode(kLayerLabels);
  DrawCentred(HudSprite(kLabelRingSprite), point, kTargetSize, 255, kLayerLabels);
  // Normal blending has to return before the icon, or it would be added to the picture like the
  // ring.
  QueueNormalRenderMode(kLayerLabels);
  DrawCentred(icon, point, kTargetSize, 255, kLayerLabels);
}

void CHudUnitLabels::DrawFieldTarget(const SHudCamera& view) const {
  IHudUnits* units = g_HudServices.units;
  if (!fieldTarget || !units || !units->IsFieldTargetShown()) return;
  f32 raw[3], p[3];
  if (!units->GetCharacterAnchor(fieldTarget, raw)) return;
  GetLabelAnchor(raw, view, p);
  f32 clip[4];
  HudTransformPoint(view.viewProjection, p, clip);
  if (clip[3] == 0.0f) return;
  const f32 z = clip[2] / clip[3];
  if (!(z >= 0.0f && z <= 1.0f)) return;
  // This draw takes no player: in split view both halves use the top
  // half's centre.
  const f32 half = HudFlag(eBF_SPLIT_VIEW) ? 270.0f : 540.0f;
  const f32 point[3] = {960.0f + 960.0f * clip[0] / clip[3], half - half * clip[1] / clip[3], z};
  QueueAdditiveRenderMode(kLayerLabels);
  DrawCentred(HudSprite(kLabelRingSprite), point, kTargetSize, 255, kLayerLabels);
  QueueNormalRenderMode(kLayerLabels);
  // Shares player 0's blink frame with that player's lock-on icon.
  DrawCentred(CommonSprite(kFieldTargetIconSprite + blinkFrame[0]), point, kTargetSize, 255, kLayerLabels);
  if (const char* caption = units->GetTargetCaption()) {
    CTextPrinter& printer = g_TextPrinter;
    printer.size = printer.lineHeight = 96.0f;
    printer.SetColor(3);
    printer.PrintWithDepth(caption, point[0] - kTargetSize / 2.0f, point[1] - kTargetSize / 2.0f, z, kLayerLabels);
    printer.ResetStyle();
  }
}

void CHudUnitLabels::DrawPopups(const SHudCamera& view, u32 player) {
  IHudUnits* units = g_HudServices.units;
  const f32 radiusSq = units ? units->GetActivityRadiusSq() : 0.0f;
  for (u32 n = 0; n < kPopupCount; ++n) {
    // Starts at the slot filled last and goes down, wrapping round: with newestPopup 2, n = 3
    // reaches slot 127. Adding kPopupCount first keeps the difference from going below zero.
    SPopup& popup = popups[(newestPopup + kPopupCount - n) % kPopupCount];
    if (!popup.unit) continue;
    SHudLabelUnit u;
    if (!units || !units->ReadLabelUnit(popup.unit, &u)) {
      popup = SPopup{};
      continue;
    }
    if (!u.drawn || DistanceSqFor(u, player) > radiusSq) continue;
    f32 p[3], point[3];
    GetLabelAnchor(u.anchor, view, p);
    // Life falls from 1 to 0, so the pop-up climbs from 10 to 50 units above the anchor; at 0.5 it
    // is at 30.
    p[1] += (1.0f - popup.life) * 40.0f + 10.0f;
    if (!Project(view, p, player, point)) continue;
    // Stacking is in screen pixels, hence after projection: the gap between pop-ups does not
    // shrink with distance.
    point[1] += popup.stackOffset;
    // Opaque for the first half of its life, then fading evenly: a life of 0.25 gives half alpha.
    const u8 alpha = popup.life < 0.5f ? AlphaOf(popup.life * 2.0f * 255.0f) : 255;
    // The kind is not checked here; AddPopup and AddPopupAlt refuse kinds outside their own table.
    const SPopupLook& look = popup.table == 0 ? kPopupTable0[popup.kind] : kPopupTable1[popup.kind];
    u8 colour[4];
    HudColour(look.colour, colour);
    f32 x = point[0] + look.xOffset;
    // Parts left to right at their own sizes, centred on the pop-up's line.
    auto part = [&](u32 sprite) {
      const SUiSpriteRecord* r = HudSprite(sprite);
      if (!r) return;
      const f32 top = point[1] - r->height / 2.0f;
      if (CSprite2D* prim =
              g_Renderer2D.DrawSprite(*r, x, top, x + r->width, top + r->height, kLayerLabels, alpha, colour, true))
        prim->depth = point[2];
      x += r->width;
    };
    // Each part moves x on by its width, so the order of these calls is the order on screen: main
    // sprite, 91 and 110, 99, 113, digits, 116.
    part(look.sprite);
    if (look.c) {
      part(91);
      part(110);
    }
    if (look.d) part(99);
    if (look.a) part(113);
    if (look.b) {
      const SUiSpriteRecord* strip = HudSprite(kLabelDigitStrip);
      const f32 top = point[1] - (strip ? strip->height / 2.0f : 0.0f);
      x = DrawNumber(popup.value, x, top, point[2], colour, alpha);
    }
    if (look.e) part(116);
  }
}

void CHudUnitLabels::AddPopupEntry(const CAiCommand* unit, u32 kind, u32 value, u32 table) {
  if (!unit) return;
  u32 free = kPopupCount;
  for (u32 i = 0; i < kPopupCount; ++i)
    if (!popups[i].unit) {
      free = i;
      break;
    }
  // All in use: the new pop-up is dropped.
  if (free == kPopupCount) return;
  SPopup& p = popups[free];
  p = SPopup{unit, kind, 1.0f, value, table, 0.0f};
  // Counts this unit's pop-ups that no Update has aged yet, including the one just written. The
  // first is thus raised by 32 pixels and a second posted before the next Update by 64.
  u32 fresh = 0;
  for (const SPopup& q : popups) fresh += q.unit == unit && q.life == 1.0f;
  p.stackOffset = kPopupStack * static_cast<f32>(fresh);
  newestPopup = free;
}

void CHudUnitLabels::AddPopup(const CAiCommand* unit, u32 kind, i32 value) {
  if (kind >= kPopupKinds0) return;
  // Kinds 0 to 3 show a tenth of the value, rounded toward zero: 1234 appears as 123.
  if (kind <= 3) value /= 10;
  // Negative values become 0 before the cast; otherwise they would wrap to huge numbers and show
  // as 9999.
  AddPopupEntry(unit, kind, static_cast<u32>(std::max(value, 0)), 0);
}

void CHudUnitLabels::AddPopupAlt(const CAiCommand* unit, u32 kind, i32 value) {
  if (kind >= kPopupKinds1) return;
  if (kind <= 1) value /= 10;
  AddPopupEntry(unit, kind, static_cast<u32>(std::max(value, 0)), 1);
}

void CHudUnitLabels::AddIcon(const CAiCommand* unit, u32 kind, u32 player) {
  if (!unit || kind >= kIconKindNone) return;
  SIcon* slot = nullptr;
  // An icon the same player already has over this unit is overwritten, restarting its time with
  // the new kind, so there is one per unit and player. Otherwise the first free slot is taken, and
  // with all ten in use the icon is dropped.
  for (SIcon& icon : icons)
    if (icon.unit == unit && icon.player == player) slot = &icon;
  if (!slot)
    for (SIcon& icon : icons)
      if (!icon.unit) {
        slot = &icon;
        break;
      }
  if (!slot) return;
  *slot = SIcon{unit, kIconTime, kind, player};
}

u32 CHudUnitLabels::SetLockOnTarget(const CAiCommand* unit, u32 player) {
  assert(player < 2);
  SLockOnTimers& t = lockOnTimers[player];
  // During a hold the old target stays. The player index is returned either way, so it does not
  // tell whether the target was taken.
  if (t.hold > 0.0f) return player;
  lockOnTarget[player] = unit;
  // The unit marked on the last draw shows its ring at once.
  t.showDelay = !unit || unit == lastLockOnTarget[player] ? -1.0f : kShowDelay;
  return player;
}

// Starts the hold that hides the marker; when it runs out, Update clears the target.
void CHudUnitLabels::HoldLockOn(u32 player) {
  assert(player < 2);
  lockOnTimers[player].hold = kHoldTime;
}

void CHudUnitLabels::Update(f32 seconds) {
  IHudUnits* units = g_HudServices.units;
  for (SPopup& p : popups) {
    if (!p.unit) continue;
    p.life -= seconds;
    // Inactive units lose their pop-ups here, and without the unit service every pop-up is
    // dropped.
    if (!units || !units->IsActive(p.unit) || p.life <= 0.0f) p = SPopup{};
  }
  for (SIcon& icon : icons) {
    if (!icon.unit) continue;
    icon.timer -= seconds;
    if (!units || !units->IsActive(icon.unit) || icon.timer <= 0.0f) icon = SIcon{};
  }
  auto blink = [&](u32 player) {
    blinkTimer[player] -= seconds;
    if (blinkTimer[player] < 0.0f) {
      blinkFrame[player] ^= 1u;
      blinkTimer[player] = kBlinkStep;
    }
  };
  for (u32 player = 0; player < 2; ++player) {
    SLockOnTimers& t = lockOnTimers[player];
    // The delay runs out first: a hold set meanwhile starts counting only on a later step.
    if (t.showDelay > 0.0f) {
      t.showDelay -= seconds;
    } else if (t.hold > 0.0f) {
      t.hold -= seconds;
      if (t.hold <= 0.0f) {
        lockOnTarget[player] = nullptr;
        t.hold = -1.0f;
      }
    }
    // The blink timer stands still while the player has no target.
    if (lockOnTarget[player]) blink(player);
  }
  if (fieldTarget) blink(0);
}
