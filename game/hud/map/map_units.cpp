// The battle map's unit markers: one batch of quads for every troop of a
// view in the normal and large map, a sprite each (member by member for a
// spawned troop) in the zoomed map, and the icons of game mode 0.
#include "game/hud/map/map_units.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "engine/core/bits.h"
#include "engine/gfx/recording_context.h"
#include "game/battle/state/ai_command_flags.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/state/force_record.h"
#include "game/hud/battle_hud.h"
#include "game/hud/map/battle_sub_hud.h"
#include "game/hud/map/map_draw.h"
#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/draw2d/screen_geometry.h"
#include "game/ui/draw2d/sprite_rects.h"
#include "platform/saturate.h"

namespace {

// Each lane's slot range and direction; lanes 1 and 2, 3 and 4, 6 and 7
// share a range from both ends.
struct SMarkerLane {
  // Both ends are inclusive, so lane 0 holds 617 - 106 + 1 = 512 quads, the pair 1-2 shares 64 and
  // the pair 3-4 shares 8.
  u32 first, last;
  bool down;
  u32 partner;  // kMarkerLanes: none
};
constexpr u32 kMarkerLanes = CUnitMarkerBatch::kLanes;
constexpr SMarkerLane kMarkerLaneTable[kMarkerLanes] = {
    {106, 617, false, kMarkerLanes}, {34, 97, true, 2},  {34, 97, false, 1},   {98, 105, true, 4},
    {98, 105, false, 3},             {2, 33, false, kMarkerLanes}, {618, 1129, true, 7}, {618, 1129, false, 6},
};
// Must stay a permutation of the eight lanes: a lane missing here would still accept quads in
// AddQuad but would not be drawn.
constexpr u32 kLaneOrder[kMarkerLanes] = {0, 1, 3, 2, 4, 6, 7, 5};

constexpr u32 kSpriteSensing = 50, kSpriteBlink = 25, kSpriteCircle = 13;
constexpr u8 kSensingColour[3] = {184, 184, 50};
constexpr f32 kIconSide = 48.0f;

// The troop chain of an officer, its own troop first.
template <class F>
void ForEachTroop(const COfficer* officer, F&& f) {
  // The guard ends the walk after 1024 troops, so a chain that loops back on itself cannot hang
  // the frame.
  u32 guard = 0;
  for (const CTroop* t = officer->firstTroop; t && guard < 1024; t = t->next, ++guard) f(t);
}

}  // namespace

// ---- the batch ------------------------------------------------------------------

CUnitMarkerBatch::CUnitMarkerBatch() {
  for (i32& n : laneCount) n = 0;
}

// Paired lanes grow towards each other, so the room left depends on both counts. With 40 quads in
// lane 1 filling slots 97 down to 58, lane 2 can take 24 more, slots 34 to 57, before the pair is
// full.
bool CUnitMarkerBatch::AddQuad(u32 lane, f32 left, f32 top, f32 right, f32 bottom, u32 sprite, f32 depth) {
  if (lane >= kLanes || sprite >= kSprites) return false;
  const SMarkerLane& l = kMarkerLaneTable[lane];
  const u32 size = l.last - l.first + 1;
  const u32 used = static_cast<u32>(laneCount[lane]) +
                   (l.partner < kMarkerLanes ? static_cast<u32>(laneCount[l.partner]) : 0u);
  if (used >= size) return false;  // a full lane (pair) drops the quad
  const u32 n = static_cast<u32>(laneCount[lane]);
  // The third quad of a lane (n = 2) lands in slot 95 for lane 1 and in slot 36 for lane 2.
  // Execute repeats this formula, so the two must change together.
  SQuad& q = quads[l.down ? l.last - n : l.first + n];
  q.rect[0] = left;
  q.rect[1] = top;
  q.rect[2] = right;
  q.rect[3] = bottom;
  q.depth = depth;
  q.sprite = sprite;
  ++laneCount[lane];
  return true;
}

// Converts the sprite's pixel rectangle to texture fractions. All quads are drawn with the batch's
// one bound texture, so the sprite has to lie on that same sheet; a sprite without a record keeps
// its zero rectangle.
void CUnitMarkerBatch::SetSpriteUV(u32 sprite) {
  const SUiSpriteRecord* record = sprite < kSprites ? MapSymbol(sprite) : nullptr;
  if (!record) return;
  const SUiSpriteRect& r = GetSpriteRect(*record);
  f32 w = 1.0f, h = 1.0f;
  GetSpriteTextureSize(*record, &w, &h);
  spriteUV[sprite][0] = r.x / w;
  spriteUV[sprite][1] = r.y / h;
  spriteUV[sprite][2] = (r.x + r.w) / w;
  spriteUV[sprite][3] = (r.y + r.h) / h;
}

void CUnitMarkerBatch::Execute(C2DContext* ctx) {
  Draw2DBindTexture(ctx, texture);  // once for every quad; skipped when bound
  for (const u32 lane : kLaneOrder) {
    const SMarkerLane& l = kMarkerLaneTable[lane];
    for (i32 n = 0; n < laneCount[lane]; ++n) {
      const SQuad& q = quads[l.down ? l.last - static_cast<u32>(n) : l.first + static_cast<u32>(n)];
      f32 rect[4];
      ScaleRectToScreen(rect, q.rect);
      ctx->DrawRect2D(rect, spriteUV[q.sprite], colour, q.depth);
    }
  }
}

// ---- icons and shared pieces ------------------------------------------------------

i32 GetOfficerKindIcon(u32 kind) {
  switch (kind) {
    case 1: return 31;
    case 2: case 12: case 13: case 14: case 15: case 16: case 17: case 18: return 45;
    case 3: case 10: case 11: return 44;
    case 4: return 32;
    case 5: return 47;
    case 8: return 51;
    case 9: return 48;
    default: return -1;
  }
}

i32 GetOfficerPortraitIcon(u32 person, u32* flag) {
  IHudMapData* data = g_HudServices.mapData;
  const u8 bits = data ? data->GetPersonFlagByte(person) : 0;
  const u32 state = data ? data->GetPersonProgressState(person) : 0;
  const bool f = (bits & kPersonFlagPortraitLit) != 0;
  if (state == 3) {
    *flag = 1;
    return f ? 43 : 53;
  }
  if (state == 2) {
    *flag = 0;
    return (bits & kPersonFlagStateTwoIcon) ? 46 : -1;
  }
  *flag = 1;
  return f ? 41 : 52;
}

u32 CBattleSubHud::GetBlinkSprite() const {
  // The clock is in seconds and each sprite lasts ten frames of a sixtieth, so the six sprites
  // take one second. At 0.5 s the result is 30 / 10 = 3, sprite 28.
  const i32 frames = SaturateToInt<i32>(blinkClock * 60.0f / 10.0f);
  return 25u + static_cast<u32>(frames % 6);
}

void CBattleSubHud::DrawSensingCircle(const f32 p[2]) {
  IHudMapData* data = g_HudServices.mapData;
  const SUiSpriteRecord* sprite = MapSymbol(kSpriteCircle);
  if (!data || !sprite) return;
  // The range is stored in hundreds of map units: a range of 10 is a radius of 1000 units, which
  // Scale() turns into pixels to match the projected centre p.
  const f32 r = static_cast<f32>(data->GetSightParams().sensingRange) * 100.0f * Scale();
  CSprite2D* prim = g_Renderer2D.DrawSprite(*sprite, p[0] - r, p[1] - r, p[0] + r, p[1] + r, 5, 175, nullptr, true);
  // The first colour component goes into the lowest byte and the opacity 175 into the highest,
  // giving 0xAF32B8B8.
  prim->colour = u32{kSensingColour[0]} | u32{kSensingColour[1]} << 8 | u32{kSensingColour[2]} << 16 | 175u << 24;
  prim->depth = MapDepth(8.0f);
}

u32 CBattleSubHud::MissionListMask() const {
  const CBattleHud* hud = g_pBattleMain ? g_pBattleMain->m_battleHud : nullptr;
  return hud ? hud->missionPanel.listMask : 0;
}

// The first matching rule of the batch variants. `areaRules`: the sensing
// unit is an ordinary quad without a size index.
CBattleSubHud::SMarkerChoice CBattleSubHud::ChooseMarker(const COfficer* officer, const CTroop* t, const f32 pos[2],
                                                         bool areaRules) {
  IHudMapData* data = g_HudServices.mapData;
  const u32 side = officer->side & 1;
  // Slot 32 lies outside the accepted slots 0 to 31, so a defeated officer fails the stage-point
  // rule below.
  const u32 slot = officer->Has(eOS_DEFEATED) ? 32u : officer->stagePoint;
  const u32 second = data ? data->GetTroopSecondFlags(t) : 0;
  SMarkerChoice c;
  if (officer->Has(eOS_SENSING)) {
    // The values are sprite, lane, highlighted, size index, blinking and sensing; a size index of
    // -1 selects the plain icon size.
    c = {kSpriteSensing, 0, !areaRules, -1, false, true};
    if (!areaRules && data) {
      const SHudSightParams sight = data->GetSightParams();
      f32 fx = 0.0f, fz = 0.0f;
      const u32 force = CurrentForce();
      if (force < kForces && data->GetForcePosition(force, &fx, &fz)) {
        // With a range and an extension of 10 each, a troop under 1000 units from the force gets
        // size index 1, one under 2000 gets index 0, and one farther away keeps -1.
        const f32 d = std::hypot(pos[0] - fx, pos[1] - fz);
        if (d < static_cast<f32>(sight.sensingRange) * 100.0f)
          c.sizeIndex = 1;
        else if (d < static_cast<f32>(sight.sensingRange + sight.sensingExtension) * 100.0f)
          c.sizeIndex = 0;
      }
    }
  } else if ((MissionListMask() & officer->tagBits) != 0 && t->Has(eTF_LEADER) && !t->Has(eTF_LEADER_FELL)) {
    // Subtracting 11 maps sprites 17 and 18 to lanes 6 and 7, the pair with the shared range 618
    // to 1129.
    const u32 sprite = second != 0 ? 18 : 17;
    c = {sprite, sprite - 11, true, -1, false, false};
  } else if (t->Has(eTF_LEADER) && second == 1 && slot < 32 && data && data->GetStagePointState(1, slot) >= 1 &&
             data->GetStagePointState(1, slot) <= 6) {
    c = {kSpriteBlink, 5, false, -1, true, false};
  } else if (!t->Has(eTF_PRIORITY) || t->Has(eTF_LEADER_FELL)) {
    c = {7 + side, 0, false, -1, false, false};
  } else if (officer->Has(eOS_COMMANDER)) {
    // Side 0 gets sprite 3 in lane 3, side 1 sprite 4 in lane 4. The two lanes have eight slots
    // together, so further commander troops are dropped by AddQuad.
    c = {3 + side, 3 + side, true, -1, false, false};
  } else {
    c = {5 + side, 1 + side, false, -1, false, false};
  }
  return c;
}

// State 2 takes precedence over a size index, so a sensing troop in that state is sized by its
// phase. A blinking marker skips that test and, having size index -1, gets the plain size.
f32 CBattleSubHud::MarkerSize(const SMarkerChoice& c, const CTroop* t, u32 phase) const {
  IHudMapData* data = g_HudServices.mapData;
  if (!c.blinking && data && data->GetTroopMapState(t) == 2) return bobSize[phase];
  if (c.sizeIndex >= 0) return bobSize[c.sizeIndex];
  return unitIconSize;
}

i32 CBattleSubHud::PlayerArea() const {
  IHudMapData* data = g_HudServices.mapData;
  const f32* p = CurrentForcePosition();
  return data && data->HasAreaMap() && p ? data->FindAreaAt(p[0], p[1]) : -1;
}

// ---- the batch variants -----------------------------------------------------------

void CBattleSubHud::DrawMarkerBatch(u32 variant) {
  IHudMapData* data = g_HudServices.mapData;
  const SUiSpriteRecord* base = MapSymbol(0);
  if (!data || !base) return;
  const bool icons = variant == kMarkersWithIcons, area = variant == kMarkersInArea;
  CUnitMarkerBatch* batch = Draw2DNew<CUnitMarkerBatch>();
  batch->texture = base->texture;
  batch->colour = 0xFFFFFFFFu;
  // Texture rectangles have to be set for each sprite that ChooseMarker or GetBlinkSprite can
  // return. One left out would draw from a zero rectangle.
  for (u32 s = 2; s <= 8; ++s) batch->SetSpriteUV(s);
  for (u32 s : {17u, 18u, 25u, 26u}) batch->SetSpriteUV(s);
  if (!icons) {
    // Sprites 27 to 30 complete the blink cycle that starts at 25. The icon variant adds only
    // quads of sprite 5 or 6 and needs none of these.
    for (u32 s = 27; s <= 30; ++s) batch->SetSpriteUV(s);
    batch->SetSpriteUV(kSpriteSensing);
  }
  const i32 playerArea = area ? PlayerArea() : -1;
  const u32 count = data->GetOfficerCount();
  for (u32 k = 0; k < count; ++k) {
    const COfficer* officer = data->GetOfficer(k);
    if (!IsShownUnitOfficer(officer)) continue;
    u32 mapKind = 0, iconMode = 0, visible = 0;
    if (icons) {
      data->GetOfficerMapInfo(officer, &mapKind, &iconMode, &visible);
      if (mapKind == 0) continue;
    }
    // The phase follows the officer's index, so all troops of one officer share it and hidden
    // officers still count: officer 4 has phase 1 whoever is shown.
    const u32 side = officer->side & 1, phase = k % 3;
    ForEachTroop(officer, [&](const CTroop* t) {
      if (t->Has(eTF_PERSON_1398 | eTF_LOST)) return;
      f32 pos[2];
      TroopMapPosition(t, pos);
      if (IsEnclosedAt(pos[0], pos[1])) return;
      if (area && (!data->HasAreaMap() || data->FindAreaAt(pos[0], pos[1]) != playerArea)) return;
      f32 p[2];
      ProjectToMap(pos[0], pos[1], p);
      if (icons) {
        u32 flag = 0;
        const i32 icon = iconMode < 2 ? GetOfficerPortraitIcon(officer->person, &flag) : GetOfficerKindIcon(mapKind);
        const SUiSpriteRecord* sprite = icon >= 0 ? MapSymbol(static_cast<u32>(icon)) : nullptr;
        if (sprite) {
          CSprite2D* prim = g_Renderer2D.DrawSpriteCentered(*sprite, p[0], p[1], kIconSide, 255, 7, nullptr);
          prim->depth = MapDepth(8.0f);
        } else {
          const f32 h = unitIconSize * 0.5f;
          (void)batch->AddQuad(1 + side, p[0] - h, p[1] - h, p[0] + h, p[1] + h, 5 + side, MapDepth(6.0f));
        }
        return;
      }
      SMarkerChoice c = ChooseMarker(officer, t, pos, area);
      if (c.sensing) DrawSensingCircle(p);
      const f32 h = MarkerSize(c, t, phase) * 0.5f;
      const u32 sprite = c.blinking ? GetBlinkSprite() : c.sprite;
      (void)batch->AddQuad(c.lane, p[0] - h, p[1] - h, p[0] + h, p[1] + h, sprite,
                           MapDepth(c.highlighted ? 8.0f : 6.0f));
    });
  }
  Draw2DAddToLayer(batch, 6);
  if (!icons) DrawHighlightedOfficers(false);
}

void CBattleSubHud::DrawHighlightedOfficers(bool zoomed) {
  IHudMapData* data = g_HudServices.mapData;
  SHudStagePoint point;
  if (highlightPoint < 0 || !data || !data->GetPoint(static_cast<u32>(highlightPoint), &point)) return;
  const SUiSpriteRecord* sprite = MapSymbol(GetBlinkSprite());
  // From here to the end of the loop nothing may return early: the additive mode queued for layer
  // 8 would otherwise stay on for what is drawn there next.
  QueueAdditiveRenderMode(8);
  for (u32 slot : point.officers) {
    const COfficer* officer = data->GetOfficer(slot);
    if (!sprite || !IsShownOfficer(officer) || !officer->firstTroop) continue;
    f32 pos[2];
    TroopMapPosition(officer->firstTroop, pos);
    SHudTroopMember member;
    // The zoomed map draws a spawned troop by member, so the highlight goes to member 0's own
    // position; without a character it stays at the troop's position.
    if (zoomed && officer->firstTroop->Has(eTF_SPAWNED) && data->GetTroopMember(officer->firstTroop, 0, &member) &&
        member.hasCharacter) {
      pos[0] = member.x;
      pos[1] = member.z;
    }
    f32 p[2];
    ProjectToMap(pos[0], pos[1], p);
    if (zoomed && !IsInZoomFrame(p)) continue;
    CSprite2D* prim = g_Renderer2D.DrawSpriteCentered(*sprite, p[0], p[1], unitIconSize, GetHighlightAlpha(), 8, nullptr);
    if (!zoomed) prim->depth = MapDepth(6.0f);
  }
  QueueNormalRenderMode(8);
}

void CBattleSubHud::DrawUnitMarkers() { DrawMarkerBatch(kMarkersPlain); }
void CBattleSubHud::DrawUnitMarkersInArea() { DrawMarkerBatch(kMarkersInArea); }
void CBattleSubHud::DrawUnitMarkersWithIcons() { DrawMarkerBatch(kMarkersWithIcons); }

// ---- the zoomed variants ------------------------------------------------------------

bool CBattleSubHud::IsInZoomFrame(const f32 p[2]) const {
  // The centre lies half a side into the frame, while the cull radius is a full side plus 10
  // pixels. At zoom 1 a marker 230 pixels from the centre is kept and one at 240 is skipped.
  const f32 half = zoom * 225.0f * 0.5f;
  const f32 cx = mapRect[0] + 75.0f + offsetX + half, cy = mapRect[1] + 45.0f + viewOffsetY + half;
  return std::hypot(p[0] - cx, p[1] - cy) <= zoom * 225.0f + 10.0f;
}

// Applies rules like those of ChooseMarker, but to each member of a spawned troop and with one
// sprite per marker, so the layer as well as the depth depends on the rule. A change to one set of
// rules does not reach the other.
void CBattleSubHud::DrawZoomedMarkers(bool area) {
  IHudMapData* data = g_HudServices.mapData;
  if (!data) return;
  const i32 playerArea = area ? PlayerArea() : -1;
  const u32 listMask = MissionListMask();
  const u32 count = data->GetOfficerCount();
  const SHudSightParams sight = data->GetSightParams();
  f32 forcePos[2] = {0.0f, 0.0f};
  const u32 force = CurrentForce();
  // forcePos counts only when this is true; otherwise the distance test is skipped and the size
  // index stays -1.
  const bool hasForce = force < kForces && data->GetForcePosition(force, &forcePos[0], &forcePos[1]);
  for (u32 k = 0; k < count; ++k) {
    const COfficer* officer = data->GetOfficer(k);
    if (!IsShownUnitOfficer(officer)) continue;
    const u32 side = officer->side & 1, phase = k % 3;
    ForEachTroop(officer, [&](const CTroop* t) {
      if (t->Has(eTF_PERSON_1398 | eTF_LOST)) return;
      f32 troopPos[2];
      TroopMapPosition(t, troopPos);
      if (IsEnclosedAt(troopPos[0], troopPos[1])) return;
      if (area && (!data->HasAreaMap() || data->FindAreaAt(troopPos[0], troopPos[1]) != playerArea)) return;
      const u32 second = data->GetTroopSecondFlags(t);
      // 255 marks a troop that holds no stage point; its pointState is 0, which fails the blinking
      // rule.
      const u32 slot = t->Has(eTF_LEADER) && officer->stagePoint < 32 ? officer->stagePoint : 255u;
      const u32 pointState = slot < 32 ? data->GetStagePointState(1, slot) : 0;
      auto drawOne = [&](const f32 pos[2], bool member, u64 memberFlags) {
        // A member counts for the own-troop cases only as its officer's own.
        const bool memberOk = !member || (memberFlags & eACF_LEADER) != 0;
        // In a spawned troop only the member flagged as leader can be target-marked or blink;
        // unless the officer is sensing, the other members fall through to sprite 7 or 8.
        const bool own = t->Has(eTF_LEADER) && memberOk;
        const bool standsOut = member && (memberFlags & eACF_LEADER) != 0 && second == 0 && t->Has(eTF_PRIORITY) &&
                               !t->Has(eTF_LEADER_FELL);
        u32 sprite = 0, layer = 5;
        f32 size = unitIconSize;
        bool blinking = false, sensing = false;
        i32 sizeIndex = -1;
        if (officer->Has(eOS_SENSING)) {
          sprite = kSpriteSensing;
          layer = 8;
          sensing = true;
          if (!area && hasForce) {
            const f32 d = std::hypot(pos[0] - forcePos[0], pos[1] - forcePos[1]);
            if (d < static_cast<f32>(sight.sensingRange) * 100.0f)
              sizeIndex = 1;
            else if (d < static_cast<f32>(sight.sensingRange + sight.sensingExtension) * 100.0f)
              sizeIndex = 0;
          }
        } else if ((listMask & officer->tagBits2) != 0 && own && !t->Has(eTF_LEADER_FELL)) {
          sprite = second != 0 ? 18 : 17;
          layer = 8;
        } else if (own && second == 1 && pointState >= 1 && pointState <= 6) {
          sprite = kSpriteBlink;
          blinking = true;
          layer = 8;
        } else if (!t->Has(eTF_PRIORITY) || t->Has(eTF_LEADER_FELL) || !memberOk) {
          sprite = 7 + side;
        } else if (officer->Has(eOS_COMMANDER)) {
          sprite = 3 + side;
          layer = 6 + side;
        } else {
          sprite = 5 + side;
          layer = 6 + side;
        }
        if (!blinking && data->GetTroopMapState(t) == 2)
          size = bobSize[phase];
        else if (sizeIndex >= 0)
          size = bobSize[sizeIndex];
        // In the area variant a sensing troop keeps the plain size even when state 2 chose a phase
        // size just above.
        if (sensing && area) size = unitIconSize;
        f32 p[2];
        ProjectToMap(pos[0], pos[1], p);
        if (!IsInZoomFrame(p)) return;
        const SUiSpriteRecord* record = MapSymbol(blinking ? GetBlinkSprite() : sprite);
        if (!record) return;
        CSprite2D* prim = g_Renderer2D.DrawSpriteCentered(*record, p[0], p[1], size, 255, layer, nullptr);
        // standsOut gives a leading member's marker the depth of a layer 8 marker while it stays
        // on its own layer.
        prim->depth = MapDepth(layer == 8 || standsOut ? 8.0f : 6.0f);
      };
      if (!t->Has(eTF_SPAWNED)) {
        drawOne(troopPos, false, 0);
        return;
      }
      SHudTroopMember m;
      for (u32 n = 0; n < 64 && data->GetTroopMember(t, n, &m); ++n) {
        if (m.flags & eACF_LEAVING) continue;
        // A member without a character falls back to the troop's position, so several of them land
        // on the same spot.
        const f32 pos[2] = {m.hasCharacter ? m.x : troopPos[0], m.hasCharacter ? m.z : troopPos[1]};
        drawOne(pos, true, m.flags);
      }
    });
  }
  DrawHighlightedOfficers(true);
}

void CBattleSubHud::DrawZoomedUnitMarkers() { DrawZoomedMarkers(false); }
void CBattleSubHud::DrawZoomedUnitMarkersInArea() { DrawZoomedMarkers(true); }
