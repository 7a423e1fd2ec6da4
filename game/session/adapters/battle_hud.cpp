// The battle HUD's answers to the battle rules and the AI.
#include "game/session/adapters/battle_hud.h"

#include <algorithm>

#include "game/session/adapters/hud_missions.h"
#include "engine/core/not_built.h"
#include "game/hud/hud_layout.h"
#include "game/session/shell_data.h"
#include "game/battle/rules/battle_managers.h"
#include "game/battle/rules/battle_text.h"
#include "game/battle/rules/officer_table.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/state/force_record.h"
#include "game/hud/battle_hud.h"
#include "game/hud/map/battle_sub_hud.h"

namespace adapters {

namespace {

// The force whose rises the HUD shows with its banners: player 0's, the
// local player's in online play.
bool IsOwnForce(const CForce* force) {
  if (!g_pForceTable) return false;
  const u32 player = (g_BattleGlobals.flags & eBF_ONLINE) ? g_BattleGlobals.localPlayer : 0;
  return player < 2 && g_pForceTable->IndexOf(force) == g_BattleGlobals.forceOfPlayer[player];
}

// Another force's rise: a badge over the partner portrait of the own
// player's panel (panel 0, whose partner panel shows the other force).
void ShowPartnerBadge(CBattleHud* hud, u32 code) {
  if (CHudPlayerPanel* panel = hud->playerPanels[0]) panel->ShowEvent(code);
}

// The balance gauge beside the notice strip's line.
void RaiseGaugeDisplay() {
  if (CBattleHud* hud = GetBattleHud()) hud->SetGaugeVisible(1);
}

}  // namespace

SHudNoticeRecord HudMessageRecord(u32 style, const SMapRefList* refs, i32 noticeId) {
  SHudNoticeRecord record;
  // Kind 4's word is a stage point mask: the notice id of the stage report.
  if (style == CHudNoticeStrip::kKindStagePoints && noticeId >= 0) record.words[4] = static_cast<u32>(noticeId);
  bool officer = false, cell = false;
  for (u32 i = 0; refs && i < refs->count && i < kMapRefMax; ++i) {
    const SMapRef& ref = refs->refs[i];
    if (ref.kind == eMRK_OFFICER && !officer && style != CHudNoticeStrip::kKindStagePoints) {
      record.words[4] = ref.id;
      officer = true;
    } else if (ref.kind == eMRK_GRID_CELL && !cell) {
      record.words[7] = ref.a;
      record.words[8] = ref.b;
      cell = true;
    }
  }
  return record;
}

void ResetHudPanelTallies() {
  CBattleHud* hud = GetBattleHud();
  for (u32 i = 0; hud && i < 2; ++i)
    if (CHudPlayerPanel* panel = hud->playerPanels[i]) panel->ResetPartnerFlash();
}

namespace {

// The messages reach the HUD composite while it exists and do nothing
// (answer "not shown", "not holding") otherwise.
class CHudMessageRole final : public IBattleRulesHudMessages {
 public:
  // The style is the strip's category (the strip drops style 2 in game
  // mode 3); the caller plays the style's sound.
  void ShowAnnouncement(const char* text, i32 style, i32 extra) override {
    if (CBattleHud* hud = GetBattleHud()) hud->ShowMessage(text, static_cast<u32>(style), extra);
  }
  // The speaker's line in the talk window, closing by itself; side 1 on the right.
  void OpenTalk(u32 speaker, u32, const char* text, i32 voice, u32, bool side1) override {
    if (CBattleHud* hud = GetBattleHud())
      hud->speechPanel.ShowLine(speaker, text, voice, 0.0f, nullptr, side1 ? 1 : 0, 1);
  }
  // The battle view's portrait cut-in is not built: a cut-in's line goes to
  // the talk window (as message class 22's voiced line does), closing by
  // itself, so nothing is left for the close-after request.
  void ShowCutIn(u32 speaker, u32, const char* text, i32 voice, u32, i32, bool) override {
    if (CBattleHud* hud = GetBattleHud()) hud->speechPanel.ShowLine(speaker, text, voice, 0.0f, nullptr, 0, 1);
  }
  // The message line is the notice strip: its style is the strip's kind.
  void ShowHudMessage(const char* text, u32 style, const SMapRefList* refs, i32 noticeId) override {
    CBattleHud* hud = GetBattleHud();
    if (hud && hud->noticeStrip)
      hud->noticeStrip->Show(text, static_cast<i32>(style), HudMessageRecord(style, refs, noticeId));
  }
  // A leader's chatter is a line of the strip pointing at the leader (kind
  // 2 + side: an officer of that side), for the player the view shows.
  void ShowForceChatter(u32 player, u32 kind, const COfficer* leader) override {
    CBattleHud* hud = GetBattleHud();
    if (!hud || !hud->noticeStrip) return;
    const u32 own = (g_BattleGlobals.flags & eBF_ONLINE) ? g_BattleGlobals.localPlayer : 0;
    if (!(g_BattleGlobals.flags & eBF_SPLIT_VIEW) && player != own) return;
    SHudNoticeRecord record;
    i32 style = -1;
    const u32 index = leader && g_pOfficerTable ? g_pOfficerTable->IndexOf(leader) : kOfficerCount;
    if (index < kOfficerCount && leader->side < 2) {
      record.words[4] = index;
      style = 2 + static_cast<i32>(leader->side);
    }
    hud->noticeStrip->Show(hud::HudText(eHT_FORCE_CHATTER, kind), style, record);
  }
  void ShowLeaderNotice(u32 player, u32 kind) override {
    if (CBattleHud* hud = GetBattleHud()) hud->leaderNotices.Raise(player, kind);
  }
  // The event banner is the strip's briefing line in the style's frame; the
  // rules play its sound.
  void ShowEventBanner(const char* text, u32, u32 style) override {
    if (CBattleHud* hud = GetBattleHud()) hud->ShowEventBanner(text, style);
  }
  void ShowHelpPopup(u32 popup) override {
    if (CBattleHud* hud = GetBattleHud()) (void)hud->helpPopups.Push(popup);
  }
  bool QueueCaption(u32 caption) override {
    CBattleHud* hud = GetBattleHud();
    return hud && hud->captions.Push(caption);
  }
  bool HudBlocking() override {
    const CBattleHud* hud = GetBattleHud();
    return hud && hud->IsMessageShowing();
  }
  // The notice holds the events while it is up; the in-battle state steps
  // it and takes it down after its ten seconds.
  bool AdvanceNoticePanel() override {
    const CBattleHud* hud = GetBattleHud();
    return hud && hud->notice.Word() != 0;
  }
};

CHudMessageRole g_hudMessageRole;

// The panels reach the HUD composite while it exists and do nothing
// otherwise.
class CHudPanelRole final : public IBattleRulesHudPanels {
 public:
  // The map-zoom button flips the zoom of the player's own view.
  void ToggleMapZoom(u32 player) override {
    CBattleSubHud* map = GetBattleSubHud();
    const SBattleGlobals& g = g_BattleGlobals;
    for (u32 v = 0; map && v < std::min<u32>(g.viewCount, 2); ++v)
      if (g.viewPlayers[v] == player) return map->ToggleZoom(v);
  }
  // A side's gauge level changed: the strip shows its line with the
  // balance gauge beside it.
  void ShowGaugeDisplay(u32) override { RaiseGaugeDisplay(); }
  // A side's report (its gauge level or its stage points changed) raises
  // the same display.
  void RefreshStageGaugeDisplay() override { RaiseGaugeDisplay(); }
  // Message class 17's component display is the same display flag, raised.
  void ShowComponentDisplay() override {
    if (CBattleHud* hud = GetBattleHud()) hud->SetGaugeVisible(1);
  }
  // The objectives are the mission panel's missions: an activated one is
  // shown at once, a resumed battle lists its active ones quietly, and
  // changed display officers or points refresh the target rows.
  void RefreshObjectiveList() override {
    if (CBattleHud* hud = GetBattleHud()) hud->missionPanel.RefreshTargets();
  }
  // A decided objective's stamp (its flags carry the decision already).
  void RecordObjectiveResult(u32 objective) override {
    if (CBattleHud* hud = GetBattleHud()) hud->missionPanel.RecordResult(objective);
  }
  void ShowObjectivePanel(u32 objective, const char* text) override {
    if (CBattleHud* hud = GetBattleHud()) hud->missionPanel.AddMission(objective, text);
  }
  // A newly announced objective marks its targets in the world (the
  // mission panel shows it already).
  void OpenObjectivePage() override {
    if (CBattleHud* hud = GetBattleHud()) hud->missionPanel.OpenObjectivePage();
  }
  void AddObjectiveLine(const char* text, u32 objective) override {
    if (CBattleHud* hud = GetBattleHud()) hud->missionPanel.AddMissionQuiet(objective, text);
  }
  void UpdateMissionRemoval() override {
    if (CBattleHud* hud = GetBattleHud()) hud->missionPanel.UpdatePendingRemoval();
  }
  void LogPickup(const CForce* force, u32 kind, u32 amount) override {
    CBattleHud* hud = GetBattleHud();
    if (hud && g_pForceTable) (void)hud->AddPickupLog(g_pForceTable->IndexOf(force), kind, amount);
  }
  void OnForceLevelUp(CForce* force, u32 before, u32 now) override {
    CBattleHud* hud = GetBattleHud();
    if (!hud) return;
    if (!IsOwnForce(force))
      ShowPartnerBadge(hud, CHudPlayerPanel::kEventPartnerLevel);
    else if (now > before)
      hud->ShowBanner(CBattleHud::kBannerLevelUp);
  }
  void OnForceRankUp(CForce* force) override {
    CBattleHud* hud = GetBattleHud();
    if (!hud) return;
    if (IsOwnForce(force))
      hud->ShowBanner(CBattleHud::kBannerGradeUp);
    else
      ShowPartnerBadge(hud, CHudPlayerPanel::kEventPartnerGrade);
  }
};

CHudPanelRole g_hudPanelRole;

class CAiHudRole final : public IAiHud {
 public:
  void ShowPickupNotice(CAiCommand*, u32, i32) override { NotBuilt(EStandIn::kBattleAiShowPickupNotice); }
  void ShowEnemyLife(CAiCommand* command) override {
    CBattleHud* hud = GetBattleHud();
    if (hud && hud->targetGauge) hud->targetGauge->SetTarget(command);
  }
  bool IsHudPanelBusy() override { return IsHudPanelIdle(0) || IsHudPanelIdle(1); }
  // People turn to the player the field event manager searches around.
  bool IsHudLayoutBusy() override { return ::IsHudLayoutBusy(); }
};

CAiHudRole g_aiHudRole;

}  // namespace

void FillBattleHudRules(SBattleRulesServices& r) {
  r.hudMessages = &g_hudMessageRole;
  r.hudPanels = &g_hudPanelRole;
}

IAiHud* BattleHudAi() { return &g_aiHudRole; }

bool IsHudPanelIdle(u32 panel) {
  const CBattleHud* hud = GetBattleHud();
  if (!hud || panel > 1) return false;
  return panel == 0 ? hud->briefingBanner.IsHudBannerShowing() : hud->cutInBanner.IsHudBannerShowing();
}

}  // namespace adapters
