// The HUD's units and speakers over the battle's records.
#include "game/session/adapters/hud_units.h"
#include "game/session/adapters/battle.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "game/session/adapters/battle_rules.h"
#include "game/session/adapters/hud.h"
#include "engine/core/not_built.h"
#include "game/ai/ai_command.h"
#include "game/ai/ai_system.h"
#include "game/battle/character.h"
#include "game/battle/character_state_bits.h"
#include "game/battle/model/chara_model_set.h"
#include "game/battle/player/player_data.h"
#include "game/battle/rules/battle_managers.h"
#include "game/battle/rules/force_table.h"
#include "game/battle/rules/officer_table.h"
#include "game/battle/rules/person_portraits.h"
#include "game/battle/state/ai_command_flags.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/state/force_record.h"
#include "game/battle/state/officer_record.h"
#include "game/battle/state/troop_record.h"
#include "game/data/names.h"
#include "game/data/progress_queries.h"
#include "game/data/world_state.h"
#include "game/event/cutscene/cutscene_services.h"
#include "game/hud/battle_hud.h"
#include "game/hud/hud_unit_labels.h"
#include "game/hud/world_icon_layer.h"
#include "game/ui/text/text_printer.h"
#include "game/event/field/field_points.h"
#include "game/event/field/field_world.h"

namespace adapters {

namespace {

// A troop of rank 3 or better counts as a leader's for the target gauge.
constexpr u32 kGaugeLeaderRank = 3;
constexpr f32 kDrawnOpacity = 0.1f;
constexpr f32 kNoDistance = 100.0f;

const CTroop* TroopOf(const CAiCommand* c) { return c ? c->troop : nullptr; }

// The character's model shows: a model set, not hidden, its fade above 0.1.
bool IsDrawn(const CCharacter& c) {
  const CCharaModelSet* model = c.GetModel();
  return model && model->hiddenWord == 0 && model->fadeA[0] > kDrawnOpacity;
}

// The raw position raised by the body height times the scale.
void Anchor(const CCharacter& c, f32 out[3]) {
  out[0] = c.m_position.x;
  out[1] = c.m_position.y + c.m_height * c.m_scale;
  out[2] = c.m_position.z;
}

// The troop record holds the HUD's "level word" as its rank (the officer's
// rank for the leader troop, 4 for the others) and its "active word" as the
// in-use bit; the command's identity word is its serial. The strength value
// of a unit and a player's reference value are the characters' level words.
// The officer's marker flags and flag bytes are the low word of its state
// bits and its marker mask its event tag bits. What the records do not hold
// yet answers "none": the character's highlight byte, the on-point test (the stage point table), the field
// event target and caption (the field event manager), the battle constants'
// distance steps and the game mode 3 label suppression.
class CHudUnits final : public IHudUnits {
 public:
  bool IsGaugeTarget(const CAiCommand* c) override {
    const CTroop* t = TroopOf(c);
    if (!t || c->Has(eACF_LEAVING) || !c->Has(eACF_LEADER)) return false;
    const bool leader = t->Has(eTF_LEADER) && t->rank <= kGaugeLeaderRank;
    return (leader || t->Has(eTF_AREA_CENTRE)) && !t->Has(eTF_LEADER_FELL) && t->IsInUse();
  }
  bool IsRemoved(const CAiCommand* c) override { return c->Has(eACF_LEAVING); }
  bool ReadLife(const CAiCommand* c, SHudUnitLife* out) override {
    if (!c->character) return false;
    const SCharaStats& s = c->character->m_stats;
    out->maxLife = s.maxLife;
    out->life = s.life;
    out->lifeTrail = s.shownLife;
    out->guard = (s.flags & kCharaStatsGuardBroken) ? 1 : 0;
    return true;
  }
  u64 GetSerial(const CAiCommand* c) override { return c->serial; }
  // The officer's own troop carries the officer's name (a player officer's
  // custom person, the scenario's own person), any other troop its record's.
  const char* GetDisplayName(const CAiCommand* c) override {
    m_name[0] = '\0';
    const CTroop* t = TroopOf(c);
    if (!t) return m_name;
    const COfficer* o = t->Has(eTF_LEADER) ? t->officer : nullptr;
    // A record without a person has no name to show.
    if (o ? o->person == kOfficerPersonNone : t->person == kTroopPersonNone) return m_name;
    if (o) {
      GetUnitDisplayName(OfficerView(*o), m_name, sizeof m_name, true, 0);
    } else {
      const S_TROOP_VIEW view{t->flags, t->person, t->force < kForceCount ? t->force : 0};
      GetTroopDisplayName(view, m_name, sizeof m_name, true, 0);
    }
    return m_name;
  }
  bool GetOfficerTroop(u32 officer, const SUiSpriteRecord** icon, u32* side, f32* x, f32* z) override {
    const COfficer* o = g_pOfficerTable && officer < g_pOfficerTable->GetCount() ? g_pOfficerTable->Get(officer) : nullptr;
    const CTroop* t = o ? o->firstTroop : nullptr;
    if (!t) return false;
    *icon = PersonImageSprite(GetPersonIconImage(o->person));
    *side = o->side;
    *x = t->IsSpawned() ? t->liveX : t->storedX;
    *z = t->IsSpawned() ? t->liveZ : t->storedZ;
    return true;
  }

  u32 GetCommandCount() override { return g_pAiCommandTable ? kAiCommandCount : 0; }
  const CAiCommand* GetCommand(u32 i) override {
    const CAiCommand* c = g_pAiCommandTable ? g_pAiCommandTable->Get(i) : nullptr;
    return c && c->inUse ? c : nullptr;
  }
  bool IsActive(const CAiCommand* c) override { return c && c->inUse != 0; }
  bool ReadLabelUnit(const CAiCommand* c, SHudLabelUnit* out) override {
    const CCharacter* ch = c->character;
    if (!ch) return false;
    *out = SHudLabelUnit{};
    out->active = c->inUse != 0;
    out->flags = c->flags;
    out->characterFlags = ch->m_stateA;
    out->drawn = IsDrawn(*ch);
    out->distanceSq[0] = c->work.playerDistanceSq[0];
    out->distanceSq[1] = c->work.playerDistanceSq[1];
    out->stateCode = c->GetStateCode();
    if (const CTroop* t = c->troop) {
      out->troopFlags = static_cast<u32>(t->flags);
      out->leaderKind = t->troopClass;
      out->rank = t->rank;
      if (const COfficer* o = t->officer) {
        out->officerFlags = static_cast<u32>(o->state);
        out->markerMask = o->tagBits;
      }
    }
    out->life = ch->m_stats.life;
    out->maxLife = ch->m_stats.maxLife;
    out->strength = static_cast<f32>(ch->m_stats.attack);
    Anchor(*ch, out->anchor);
    out->position[0] = ch->m_position.x;
    out->position[1] = ch->m_position.y;
    out->position[2] = ch->m_position.z;
    return true;
  }
  f32 GetReferenceValue(u32 player) override {
    const CCharacter* c = PlayerForceCharacter(player);
    return c ? static_cast<f32>(c->m_stats.attack) : 100.0f;
  }
  f32 GetPlayerDistance(u32 player, const CAiCommand* c) override {
    const CCharacter* p = PlayerForceCharacter(player);
    if (!p || !c || !c->character) return kNoDistance;
    const f32 dx = c->character->m_position.x - p->m_position.x, dz = c->character->m_position.z - p->m_position.z;
    return std::sqrt(dx * dx + dz * dz);
  }
  f32 GetActivityRadiusSq() override { return g_AiActivityRadiusSq; }
  bool GetCharacterAnchor(const CCharacter* c, f32 out[3]) override {
    if (!c) return false;
    Anchor(*c, out);
    return true;
  }

 private:
  char m_name[128] = {};
};

// The speaking characters: their speech block, the model's hidden state,
// the AI's speech vector in their command's character's stats. The players'
// cameras are the player records' camera parameter blocks. The general
// block's speech cooldown is not read yet (its place in the game parameters
// is not known): 0.
class CHudSpeakers final : public IHudSpeakers {
 public:
  bool GetSpeaker(const CCharacter* c, SHudSpeaker* out) override {
    if (!c) return false;
    *out = SHudSpeaker{};
    out->position[0] = c->m_position.x;
    out->position[1] = c->m_position.y;
    out->position[2] = c->m_position.z;
    out->modelHeight = c->m_height;
    out->scale = c->m_scale;
    const CCharaModelSet* model = c->GetModel();
    out->hasModel = model != nullptr;
    out->modelHidden = model && (model->stateBits & kModelHiddenState) != 0;
    out->speechState = c->m_speech.state;
    return true;
  }
  void SetSpeechTimer(CCharacter* c, f32 seconds) override {
    if (c) c->m_speech.timer = seconds;
  }
  void EndSpeech(CCharacter* c, f32 cooldown) override {
    if (!c) return;
    c->m_speech.timer = 0.0f;
    c->m_speech.cooldown = cooldown;
    c->m_speech.speaking = 0;
    const CAiCommand* command = c->m_stats.aiCommand;
    if (command && command->character) std::memset(command->character->m_stats.speechVector, 0, 4 * sizeof(f32));
    c->m_speech.state = kSpeechFinished;
  }
  bool GetViewProjection(u32 player, f32 out[16]) override {
    const CSceneCamera* camera =
        g_pPlayerDataManager && player < 2 ? g_pPlayerDataManager->GetCameraParams(player) : nullptr;
    if (!camera) return false;
    std::memcpy(out, &camera->viewProjection, 16 * sizeof(f32));
    return true;
  }
  f32 GetSpeechCooldown() override { NotBuilt(EStandIn::kGetSpeechCooldown); return 0.0f; }

 private:
  static constexpr u32 kModelHiddenState = 1u << 2;
  static constexpr u32 kSpeechFinished = 2;
};

CHudUnits g_HudUnits;
CHudSpeakers g_HudSpeakers;

// The world icons' candidates. People: the AI commands that pass the
// layer's command tests, with their unit's display name. Sites: the stage's
// site objects bound to field points (the point's kind is the icon kind,
// its world-state site the site), at the part's marker point, measured from
// the local player's force. The person records' kind (1-18), quest index,
// talk entry and campaign byte are not read: every person answers kind 0,
// which the layer gives no icon.
class CHudWorldIcons final : public IHudWorldIconSource {
 public:
  u32 GetPersonCount() override { return g_pAiCommandTable ? kAiCommandCount : 0; }
  bool GetPerson(u32 i, SHudPersonCandidate* out) override {
    const CAiCommand* c = g_pAiCommandTable ? g_pAiCommandTable->Get(i) : nullptr;
    if (!c || !c->inUse || (c->flags & (kRemovedFlag | kHiddenFlags)) != 0) return false;
    const CCharacter* ch = c->character;
    const CCharaModelSet* model = ch ? ch->GetModel() : nullptr;
    if (!model || (ch->m_stateA & kCharaOffFlag) != 0) return false;
    const u32 viewer = ViewerSide();
    if (SideOf(c->flags) == viewer) return false;
    *out = SHudPersonCandidate{};
    const f32* d = c->work.playerDistanceSq;
    out->distanceSq = viewer == 0 ? d[0] : viewer == 1 ? d[1] : std::min(d[0], d[1]);
    Anchor(*ch, out->anchor);
    out->modelHidden = (model->stateBits & kModelHiddenState) != 0;
    out->name = g_HudUnits.GetDisplayName(c);
    return true;
  }
  u32 GetSiteCount() override { return g_pFieldPointList ? CFieldPointList::kCapacity : 0; }
  bool GetSite(u32 i, SHudSiteCandidate* out) override {
    // The bound parts are listed once a frame, on the first site asked.
    if (i == 0) (void)ListHudFieldSites();
    SHudFieldSite s;
    if (!ReadHudFieldSite(i, &s)) return false;
    *out = SHudSiteCandidate{};
    std::memcpy(out->anchor, s.position, sizeof out->anchor);
    out->distance = DistanceFromPlayerForce(s.position[0], s.position[2]);
    out->siteNumber = s.site;
    out->enabled = s.shown;
    out->iconKind = s.kind;
    out->state = IsWorldSiteComplete(s.site) ? 2 : IsWorldSitePending(s.site) ? 1 : 0;
    out->eventPending = HasActiveEventAtPlace(s.site);
    return true;
  }
  f32 GetActivityRadiusSq() override { return g_AiActivityRadiusSq; }

 private:
  static constexpr u64 kRemovedFlag = eACF_LEAVING, kHiddenFlags = eACF_KIND_A | eACF_KIND_B;
  static constexpr u64 kCharaOffFlag = kCharaStateADefeated;
  static constexpr u32 kModelHiddenState = 1u << 2;

  static u32 SideOf(u64 flags) { return (flags & eACF_PLAYER1) ? 0 : (flags & eACF_PLAYER2) ? 1 : 2; }
  // The viewing (local) player's side value; 2 without its command.
  static u32 ViewerSide() {
    const CCharacter* p = PlayerForceCharacter(adapters::LocalPlayerIndex());
    const CAiCommand* c = p ? p->m_stats.aiCommand : nullptr;
    return c ? SideOf(c->flags) : 2;
  }
  static f32 DistanceFromPlayerForce(f32 x, f32 z) {
    const u32 player = adapters::LocalPlayerIndex();
    const CForce* f = g_pForceTable ? g_pForceTable->Get(g_BattleGlobals.forceOfPlayer[player]) : nullptr;
    if (!f) return 0.0f;
    const orgl::S_FLOAT_VECTOR4 at = GetForcePosition(f);
    return std::sqrt((x - at.x) * (x - at.x) + (z - at.z) * (z - at.z));
  }
};

CHudWorldIcons g_HudWorldIcons;

// The bound site parts of the last listing (the world icons and the battle
// map list them once a frame).
IFieldWorld::BoundPart g_siteParts[CFieldPointList::kCapacity] = {};
u32 g_sitePartCount = 0;

}  // namespace

u32 ListHudFieldSites() {
  g_sitePartCount = g_pFieldPointList ? GetGameFieldWorld().BoundStageParts(g_siteParts, CFieldPointList::kCapacity) : 0;
  g_sitePartCount = std::min<u32>(g_sitePartCount, CFieldPointList::kCapacity);
  return g_sitePartCount;
}

bool ReadHudFieldSite(u32 n, SHudFieldSite* out) {
  if (n >= g_sitePartCount || !g_pFieldPointList) return false;
  const IFieldWorld::BoundPart& part = g_siteParts[n];
  const FieldPoint* point = g_pFieldPointList->GetPoint(part.id);
  if (!point || point->site < 0 || static_cast<u32>(point->site) >= CFieldPointList::kSiteCount) return false;
  const u32 site = static_cast<u32>(point->site);
  const S_WORLD_SITE* record = g_WorldStateData.GetSite(site);
  *out = SHudFieldSite{};
  out->kind = point->kind;
  out->site = site;
  out->shown = record && (record->byte0 & 1u) != 0;
  out->position[0] = part.position.x;
  out->position[1] = part.position.y;
  out->position[2] = part.position.z;
  return true;
}

namespace {

// The cutscene's character markers are the HUD's overhead unit labels: a
// character's marker is its AI command's label unit (the command's flags,
// its troop's flags and rank, its officer's flag byte 2), its anchor the
// label anchor, its name, short marker and status plate the labels' own.
class CHudCutsceneMarkers final : public ICutsceneMarkerHud {
 public:
  bool Find(const CCharacter& character, SCutsceneMarker* out) override {
    SHudLabelUnit u;
    const CAiCommand* command = character.m_stats.aiCommand;
    if (!command || !g_HudUnits.ReadLabelUnit(command, &u)) return false;
    *out = SCutsceneMarker{};
    out->object = command;
    out->flags = static_cast<u32>(u.flags);
    out->flagByte = static_cast<u32>(u.flags & 0xFF);
    out->unitFlags = u.troopFlags;
    out->unitKind = u.rank;
    out->typeByte = (u.officerFlags >> 16) & 0xFF;
    out->unitColour = u.leaderKind;
    out->dataReady = command->troop && command->character;
    return true;
  }
  bool Anchor(const SCutsceneMarker& marker, const orgl::S_FLOAT_VECTOR4& eye, orgl::S_FLOAT_VECTOR4* out) override {
    SHudLabelUnit u;
    if (!Read(marker, &u)) return false;
    SHudCamera view{};
    view.eye[0] = eye.x, view.eye[1] = eye.y, view.eye[2] = eye.z;
    f32 at[3];
    CHudUnitLabels::GetLabelAnchor(u.anchor, view, at);
    *out = {at[0], at[1], at[2], 1.0f};
    return true;
  }
  void ResetTextStyle() override { g_TextPrinter.ResetStyle(); }
  void DrawName(f32 x, f32 y, const SCutsceneMarker& marker, u32) override {
    SHudLabelUnit u;
    const CHudUnitLabels* labels = Labels();
    if (!labels || !Read(marker, &u)) return;
    const f32 point[3] = {x, y, 0.0f};
    labels->DrawUnitName(u, g_HudUnits.GetDisplayName(Command(marker)), point);
  }
  void DrawIcon(f32 x, f32 y, const SCutsceneMarker&, f32 distance) override {
    const f32 point[3] = {x, y, 0.0f};
    CHudUnitLabels::DrawDistanceMarker(point, distance);
  }
  void DrawPlate(f32 x, f32 y, const SCutsceneMarker& marker) override {
    SHudLabelUnit u;
    const CHudUnitLabels* labels = Labels();
    if (!labels || !Read(marker, &u)) return;
    const f32 point[3] = {x, y, 0.0f};
    labels->DrawUnitMarkers(u, point);
  }

 private:
  static const CAiCommand* Command(const SCutsceneMarker& marker) {
    return static_cast<const CAiCommand*>(marker.object);
  }
  static bool Read(const SCutsceneMarker& marker, SHudLabelUnit* u) {
    return marker.object && g_HudUnits.ReadLabelUnit(Command(marker), u);
  }
  // The labels hold the marker mode the plates match against.
  static const CHudUnitLabels* Labels() {
    const CBattleHud* hud = g_pBattleMain ? g_pBattleMain->m_battleHud : nullptr;
    return hud ? hud->unitLabels : nullptr;
  }
};

CHudCutsceneMarkers g_HudCutsceneMarkers;

}  // namespace

ICutsceneMarkerHud* HudCutsceneMarkers() { return &g_HudCutsceneMarkers; }

IHudUnits* HudUnits() { return &g_HudUnits; }
IHudSpeakers* HudSpeakers() { return &g_HudSpeakers; }
IHudWorldIconSource* HudWorldIcons() { return &g_HudWorldIcons; }

}  // namespace adapters
