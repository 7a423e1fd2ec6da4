#pragma once
// Flow state 51: the war map before a battle, run as ten named steps (the
// map coming in, a new war's notice, the introduction script, the battle
// and character choices, the war list of free selection), popping with 2
// (a battle chosen), 3 (the command page's second choice) or 5 (leave).
// Flow state 52 loads the introduction script on the loader thread while
// the state below keeps running. The pages, map and icons are the host's
// (game/session/states/battle_entry_host.h, g_FlowServices.battleEntry).
#include "game/session/flow_state.h"

class IBattleEntryHost;

class CBattleEntrySequenceState final : public TTableSteppedFlowState<CBattleEntrySequenceState, 10> {
 public:
  enum : i32 {
    kStepIn = 0,
    kStepWarName = 1,
    kStepMapIn = 2,
    kStepNoticePlace = 3,
    kStepIntroductionPre = 4,
    kStepIntroduction = 5,
    kStepBattleSelect = 6,
    kStepCharaSelect = 7,
    kStepOut = 8,
    kStepWarSelect = 9,
  };
  enum : u32 { kTintDarkening = 0, kTintDark = 1, kTintBrightening = 2, kTintClear = 3 };
  enum : u32 { kChoiceLeave = 0, kChoiceBattle = 1, kChoiceSecond = 2, kChoiceNone = 3 };
  enum : u32 { kResultBattle = 2, kResultSecond = 3, kResultLeave = 5 };
  static constexpr u32 kNone = 0xFFFFFFFF;
  static constexpr u32 kWarLast = 12;
  static constexpr u32 kWarRecordCount = 32;
  static constexpr u32 kWarEntryCount = 62;
  static constexpr u32 kNoIntroduction = 49;
  static constexpr u32 kEventSeenFlagBase = 258;
  static constexpr u32 kBattleEntryFreeSelection = 1u << 1;
  static constexpr u32 kBattleEntryLeft = 1u << 0;
  static constexpr u32 kMapMusic = 122, kMapMusicOther = 123;
  static constexpr f32 kDarkenSeconds = 0.5f, kBrightenSeconds = 1.0f, kOutFadeSeconds = 0.5f;
  static constexpr f32 kWarChosenFadeSeconds = 0.5f;
  static constexpr u32 kBgmStopFrames = 14;
  static constexpr u32 kCancelSe = 2;

  CBattleEntrySequenceState();

  bool NeedsAsyncLoad() override { return true; }
  bool RaisesHoldCount() override { return true; }
  bool LowersHoldCount() override { return true; }
  [[nodiscard]] bool Load(u32 p1, u32 p2, u32 p3, u32 p4) override;
  bool Enter(u32 mode, u32 listOption, u32 p3, u32 p4) override;
  void Update(f32 factor) override;
  void Draw() override;
  void Draw2D() override;
  bool Resume(u32 p1, u32 p2, u32 p3, u32 p4) override;
  void Leave() override;

  static const char* StepName(i32 step);

  u32 GetWar() const { return m_war; }
  u32 GetIntroduction() const { return m_introduction; }
  u32 GetNoticeEntry() const { return m_noticeEntry; }
  u32 GetChoice() const { return m_choice; }
  u32 GetMode() const { return m_mode; }
  u32 GetTintMode() const { return m_tintMode; }
  f32 GetTintTimer() const { return m_tintTimer; }
  bool IsFreeSelection() const { return m_freeSelection != 0; }
  bool IsGuideHidden() const { return m_guideHidden != 0; }

  // The tint's brightness and alpha for t in 0-1.
  static void TintFor(f32 t, u8* brightness, u8* alpha);

 private:
  void PrepareIntroduction();
  u32 ScanNewWars();
  void RebuildIcons(bool focus);
  i32 NoticeOr(i32 step) const;
  void UpdateTint(f32 seconds);

  void UpdateIn(f32 frames);
  void UpdateWarName(f32 frames);
  void EnterMapIn();
  void UpdateMapIn(f32 frames);
  void EnterNoticePlace();
  void UpdateNoticePlace(f32 frames);
  void EnterIntroductionPre();
  void EnterIntroduction();
  void UpdateIntroduction(f32 frames);
  void DrawIntroduction();
  void EnterBattleSelect();
  void UpdateBattleSelect(f32 frames);
  void EnterCharaSelect();
  void UpdateCharaSelect(f32 frames);
  void EnterOut();
  void UpdateOut(f32 frames);
  void EnterWarSelect();
  void UpdateWarSelect(f32 frames);
  void DrawStep2D();
  void EnterNothing() {}

  static const Steps kSteps;

  IBattleEntryHost* m_host = nullptr;
  u32 m_guideHidden = 0;
  u32 m_war = kNone;
  u32 m_introduction = kNone;
  u32 m_focusEntry = kNone;
  u32 m_mode = kNone;
  u32 m_choice = kChoiceNone;
  u32 m_freeSelection = 0;
  u32 m_partyPage = 0;
  u32 m_fadeInPending = 0;
  u32 m_captureRequest = 0;
  u32 m_tintMode = kTintClear;
  f32 m_tintTimer = 0.0f;
  u32 m_noticeEntry = kNone;
  u32 m_scriptLoaded = 0;
  u32 m_entered = 0;
  u32 m_hostLoaded = 0;
};

class CScriptPreloadState final : public CFlowState {
 public:
  bool NeedsAsyncLoad() override { return true; }
  bool RaisesHoldCount() override { return true; }
  bool LowersHoldCount() override { return true; }
  [[nodiscard]] bool Load(u32 script, u32 p2, u32 p3, u32 p4) override;
  bool Enter(u32 p1, u32 p2, u32 p3, u32 p4) override;
  void Update(f32 factor) override;
  void Draw() override;
  void Draw2D() override;
  void DrawWhileLoading() override;
  void UpdateWhileLoading(f32 factor) override;
  void Draw2DWhileLoading() override;

 private:
  // The entry under this one on the flow stack; null at the bottom.
  CFlowState* Below() const;
};
