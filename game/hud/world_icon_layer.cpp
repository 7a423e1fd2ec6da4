/*
 * Turns the candidates of g_pHudWorldIconSource into sprites, labels and badges. The two Collect
 * methods filter the candidates, project their anchors and append icons through Add, which also
 * files a sort entry with the squared distance as key and a pointer into icons. Sorting reorders
 * the entries alone, so icons keeps the order of collection. DrawIcon gets the key back and
 * derives the size and the label range from it. Nothing can be listed until Init has created the
 * sort array.
 */
#include "game/hud/world_icon_layer.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "game/battle/state/battle_state.h"
#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/menu/blink_pulse.h"
#include "game/ui/menu/menu_object.h"
#include "game/ui/text/text_printer.h"

// While this is null, Draw still clears the previous icons but collects none.
IHudWorldIconSource* g_pHudWorldIconSource = nullptr;

namespace {

constexpr u32 kIconSheet = 17220, kSiteSheet = 17223;
constexpr u32 kSiteCount = 72;
// Marks an empty pick; 0 would not do, since it is an ordinary sprite number.
constexpr u32 kNoSprite = ~0u;

struct SIconPick {
  u32 sprite = kNoSprite;  // on kIconSheet
  u32 labelMode = 0;
  bool badge = false;
};

// bit must be below 32, as a wider shift of a 32-bit word is undefined.
bool Bit(u32 word, u32 bit) { return (word >> bit & 1u) != 0; }

// Maps a kind to its icon, label mode and badge. An empty pick is not final: CollectPeople may
// still replace it with the talk icon.
SIconPick GetPersonKindIcon(const SHudPersonCandidate& p) {
  switch (p.kind) {
    case 1: return {11, 0, p.eventPending};
    case 2: case 12: case 13: case 14: case 15: case 16: case 17: case 18: return {22, 0, p.eventPending};
    case 3: case 10: case 11: return {20, 0, p.eventPending};
    case 4: return {12, 0, p.eventPending};
    case 5: return {23, 0, p.eventPending};
    case 6:
    case 7: {
      if (p.distanceSq > CHudWorldIconLayer::kLabelDistanceSq) return {};
      const u32 f = p.recordFlags;
      // The first set bit wins in the order 10, 8, 0, so flags with bits 8 and 0 both set give 41.
      return {Bit(f, 10) ? 27u : Bit(f, 8) ? 41u : Bit(f, 0) ? 42u : 7u, 2, false};
    }
    case 8: return {30, 0, p.eventPending};
    case 9: return {28, 0, p.eventPending};
    default: return {};
  }
}

// A quest giver's icon; blinking unless its quest is taken (state 2).
SIconPick GetQuestIcon(const SHudPersonCandidate& p, bool* blink) {
  *blink = true;
  if (p.questState == 2) {
    *blink = false;
    if (Bit(p.questFlags, 5)) return {21, 2, false};
    if (Bit(p.recordFlags, 0)) return {42, 2, false};
    // The kind's own icon and badge are kept and only the label moves beside it. If the kind has
    // no icon the pick stays empty, which leaves the talk icon possible.
    SIconPick pick = GetPersonKindIcon(p);
    pick.labelMode = 2;
    return pick;
  }
  if (p.questState == 3) return {Bit(p.questFlags, 0) ? 26u : 32u, 0, false};
  return {Bit(p.questFlags, 0) ? 24u : 31u, 0, false};
}

const SUiSpriteRecord* GetSiteIcon(const SHudSiteCandidate& s, bool* badge) {
  *badge = false;
  switch (s.iconKind) {
    case 0: return HudSheetSprite(kSiteSheet, 14);
    // State is an offset into neighbouring sprites: states 0 to 2 give 13 to 15 here and 17 to 19
    // for kind 2.
    case 1: return HudSheetSprite(kIconSheet, 13 + s.state);
    case 2: return HudSheetSprite(kIconSheet, 17 + s.state);
    case 3: return HudSheetSprite(kIconSheet, 21);
    case 5:
      *badge = s.eventPending;
      return HudSheetSprite(kIconSheet, 29);
    // Null makes CollectSites leave the site out, whereas an unknown kind falls through to the
    // default icon.
    case 4: case 6: case 7: case 8: return nullptr;
    default: return HudSheetSprite(kSiteSheet, 14);
  }
}

// Taking the array by reference keeps sizeof dst at 128; a plain pointer would yield the size of
// the pointer. A null name becomes an empty label.
void CopyLabel(char (&dst)[128], const char* src) { CTextPrinter::CopyText(dst, sizeof dst, src ? src : ""); }

}  // namespace

bool CHudWorldIconLayer::Init(orgl::IMemoryAllocator* allocator) {
  // A second Init would overwrite the pointer and lose the first array.
  assert(!sortArray && "Init runs once until Release");
  sortArray = CreateSortArray(allocator, kIconCount);
  if (!sortArray) return false;
  Reset();
  return true;
}

void CHudWorldIconLayer::Release(orgl::IMemoryAllocator* allocator) {
  if (sortArray) DestroySortArray(allocator, sortArray);
  sortArray = nullptr;
}

void CHudWorldIconLayer::Reset() {
  for (HudWorldIcon& icon : icons) icon = HudWorldIcon{};
  iconCount = 0;
  if (sortArray) sortArray->count = 0;
}

bool CHudWorldIconLayer::Project(const SHudCamera& camera, const f32 p[3], f32 out[4]) {
  f32 clip[4];
  HudTransformPoint(camera.viewProjection, p, clip);
  const f32 z = clip[2] / clip[3];
  // Written as a negated range test so that a NaN from 0 / 0 is rejected too. On false, out is
  // left untouched.
  if (!(z >= 0.0f && z <= 1.0f)) return false;
  // Maps -1..1 to a 1920 x 1080 screen with y downward: clip (1, 0.5, 1, 2) becomes x 1440, y 405
  // and depth 0.5.
  out[0] = clip[0] / clip[3] * 960.0f + 960.0f;
  out[1] = 540.0f - clip[1] / clip[3] * 540.0f;
  out[2] = z;
  out[3] = clip[3];
  return true;
}

HudWorldIcon* CHudWorldIconLayer::Add(f32 key, u32 kind) {
  // Candidates beyond the 512th are dropped.
  if (!sortArray || iconCount >= kIconCount || sortArray->count >= sortArray->capacity) return nullptr;
  // Icon and entry are taken together, after all the limits are checked, so the two counts stay
  // equal. The pointer remains good because icons is a fixed member array.
  HudWorldIcon* icon = &icons[iconCount++];
  orgl::S_SORT_ENTRY& entry = sortArray->entries[sortArray->count++];
  entry.key = key;
  entry.kind = kind;
  entry.pointer = icon;
  return icon;
}

void CHudWorldIconLayer::CollectPeople(const SHudCamera& camera, f32 radiusSq, u8 q) {
  IHudWorldIconSource* source = g_pHudWorldIconSource;
  const u32 n = source->GetPersonCount();
  for (u32 i = 0; i < n; ++i) {
    SHudPersonCandidate p;
    if (!source->GetPerson(i, &p) || p.distanceSq > radiusSq || p.modelHidden) continue;
    const f32 anchor[3] = {p.anchor[0], p.anchor[1] + 20.0f, p.anchor[2]};
    f32 screen[4];
    if (!Project(camera, anchor, screen)) continue;

    bool blink = false;
    SIconPick pick;
    if (p.questIndex == 0 || p.questIndex == 1) pick = GetQuestIcon(p, &blink);
    else pick = GetPersonKindIcon(p);
    if (pick.sprite == kNoSprite && p.hasTalk && p.distanceSq <= kLabelDistanceSq) pick = {7, 2, false};
    if (pick.sprite == kNoSprite) continue;
    // q runs from 0 to 255, so a blinking icon is stored with a scale between 1.0 and 1.1.
    const f32 scale = blink ? 1.0f + 0.1f * static_cast<f32>(q) / 255.0f : 1.0f;

    HudWorldIcon* icon = Add(p.distanceSq, p.kind);
    // The list stays full until the next Reset, so the remaining people need not be looked at.
    if (!icon) return;
    icon->sprite = HudSheetSprite(kIconSheet, pick.sprite);
    std::copy(screen, screen + 4, icon->screenPos);
    icon->scale = scale;
    icon->labelMode = pick.labelMode;
    CopyLabel(icon->label, p.name);
    icon->blink = blink;
    icon->badge = pick.badge;

    if (p.kind == 7 && p.campaignBit4) {
      HudWorldIcon* extra = Add(p.distanceSq, p.kind);
      if (!extra) return;
      extra->sprite = HudSheetSprite(kIconSheet, 16);
      std::copy(screen, screen + 4, extra->screenPos);
      extra->scale = scale;
      // The blank is not an empty string: with label mode 0 it makes DrawIcon use the higher lift,
      // 90 instead of 40 at f = 1, which sets this icon above one whose label is beside it.
      CopyLabel(extra->label, " ");
    }
  }
}

void CHudWorldIconLayer::CollectSites(const SHudCamera& camera, f32 radiusSq) {
  IHudWorldIconSource* source = g_pHudWorldIconSource;
  const u32 n = source->GetSiteCount();
  for (u32 i = 0; i < n; ++i) {
    SHudSiteCandidate s;
    if (!source->GetSite(i, &s) || s.siteNumber >= kSiteCount || !s.enabled) continue;
    if (s.distance * s.distance > radiusSq) continue;
    if (g_BattleGlobals.gameMode == 3 && s.iconKind != 0) continue;
    // 100 units toward the eye, so the icon is not buried in the object.
    f32 toEye[3] = {camera.eye[0] - s.anchor[0], camera.eye[1] - s.anchor[1], camera.eye[2] - s.anchor[2]};
    const f32 length = std::sqrt(toEye[0] * toEye[0] + toEye[1] * toEye[1] + toEye[2] * toEye[2]);
    f32 anchor[3] = {s.anchor[0], s.anchor[1], s.anchor[2]};
    // An anchor exactly at the eye has no direction, so it stays in place and the division by 0 is
    // avoided.
    if (length > 0.0f)
      for (u32 c = 0; c < 3; ++c) anchor[c] += toEye[c] / length * 100.0f;
    f32 screen[4];
    if (!Project(camera, anchor, screen)) continue;
    bool badge = false;
    const SUiSpriteRecord* sprite = GetSiteIcon(s, &badge);
    if (!sprite) continue;
    // Squared so that sites and people sort on the same scale. Sites get no label.
    HudWorldIcon* icon = Add(s.distance * s.distance, 0);
    if (!icon) return;
    icon->sprite = sprite;
    std::copy(screen, screen + 4, icon->screenPos);
    icon->badge = badge;
  }
}

void CHudWorldIconLayer::Draw(u32 layer, const SHudCamera& camera) {
  Reset();
  // Expects a pulse within 0..1; the cast truncates, so 0.5 gives 127.
  const u8 q = static_cast<u8>(g_BlinkPulse.pulseValue * 255.0f);
  if (IHudWorldIconSource* source = g_pHudWorldIconSource) {
    const f32 radiusSq = source->GetActivityRadiusSq();
    if (g_BattleGlobals.gameMode == 0) CollectPeople(camera, radiusSq, q);
    CollectSites(camera, radiusSq);
  }
  if (sortArray) {
    SortArrayByKey(sortArray);
    // Walks from the last entry to the first, so the largest keys are drawn first and nearer icons
    // cover them. The test before the decrement also copes with a count of 0.
    for (u32 i = sortArray->count; i-- > 0;) {
      const orgl::S_SORT_ENTRY& entry = sortArray->entries[i];
      DrawIcon(*static_cast<const HudWorldIcon*>(entry.pointer), entry.key, q, layer);
    }
  }
  QueueAlphaTestPrim(1, layer);
}

void CHudWorldIconLayer::DrawIcon(const HudWorldIcon& icon, f32 key, u8 q, u32 layer) {
  if (!icon.sprite) return;
  // Size factor by distance: 1.25 at 0, about 1.083 at 1000 units and 0.75 from 3000 on. The key
  // is squared, hence the root.
  const f32 f = (1.0f - std::min(std::sqrt(key) / 3000.0f, 1.0f)) * 0.5f + 0.75f;
  f32 scale = icon.scale;
  // Comes on top of the pulse already in icon.scale, so a blinking icon peaks at 1.2 before the
  // distance factor.
  if (icon.blink) scale += 0.1f * static_cast<f32>(q) / 255.0f;
  const f32 w = icon.sprite->width * scale * f, h = icon.sprite->height * scale * f;
  const f32 x = icon.screenPos[0], y = icon.screenPos[1], depth = icon.screenPos[2];
  CTextPrinter& p = g_TextPrinter;

  f32 lift = 40.0f * f, shift = 0.0f;
  // Raises the icon to 90 x f, which leaves room for the line of text below it.
  if (icon.label[0] && icon.labelMode == 0) lift = 40.0f * f + 20.0f * f + 30.0f * f;
  if (icon.label[0] && icon.labelMode == 2) {
    p.size = p.lineHeight = 30.0f * f;
    f32 width = 0.0f;
    p.MeasureWidth(icon.label, &width, nullptr, 0);
    // Puts the icon's right edge at the label's left edge: with width 100 and w 40 the icon spans
    // x - 90 to x - 50.
    shift = width / 2.0f + w / 2.0f;
  }
  const f32 left = x - w / 2.0f - shift, top = y - w / 2.0f - lift;
  QueueAlphaTestPrim(1, layer);
  if (CSprite2D* prim = g_Renderer2D.DrawSprite(*icon.sprite, left, top, left + w, top + h, layer, 255, nullptr, true))
    prim->depth = depth;
  if (icon.blink) {
    QueueAlphaTestPrim(1, layer);
    QueueAdditiveRenderMode(layer);
    const u8 glow[4] = {255, 255, 255, q};
    if (CSprite2D* prim = g_Renderer2D.DrawSprite(*icon.sprite, left, top, left + w, top + h, layer,
                                                  static_cast<u8>(1.5f * static_cast<f32>(q)), glow, true))
      prim->depth = depth;
    // The additive mode is queued for the glow alone; left on, it would carry over to what is
    // queued next on this layer.
    QueueNormalRenderMode(layer);
  }
  if (icon.badge) {
    if (const SUiSpriteRecord* badge = CommonSprite(98)) {
      const f32 side = 0.75f * h;
      const f32 bottomLine = y - 0.75f * w / 2.0f - (lift - 10.0f);
      const f32 bl = x - 0.75f * w / 2.0f - shift, bt = bottomLine - h;
      if (CSprite2D* prim = g_Renderer2D.DrawSprite(*badge, bl, bt, bl + side, bt + side, layer, 255, nullptr, true))
        prim->depth = depth;
    }
  }
  if (icon.label[0] && key <= kLabelDistanceSq) {
    p.ResetStyle();
    // The size must be set before measuring, since the measured width decides where the label
    // starts.
    p.size = p.lineHeight = 30.0f * f;
    f32 width = 0.0f;
    p.MeasureWidth(icon.label, &width, nullptr, 0);
    p.alignment = 2;
    p.SetOutlineColor(1);
    p.SetColor(24);
    QueueAlphaTestPrim(1, layer);
    p.PrintWithDepth(icon.label, x - width / 2.0f, y - 40.0f * f - 30.0f * f / 2.0f, depth, layer);
    p.ResetStyle();
  }
}
