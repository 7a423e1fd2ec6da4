#pragma once
// The roads into a campaign: the new campaign (flow state 7: the settings
// set-up, the bonus notices, the content check, the first auto-save, then
// the story dispatcher), the loaded campaign (8: the load screen, the
// content check, then the story dispatcher or the suspended battle's field)
// and the bonus notices (10) that grant each one-time bonus once.
#include "game/session/flow_state.h"
#include "game/ui/menu/menu_text_box.h"

class CSettingsSetupRoot;

// The texts of the campaign states (getCampaignText roles). The change
// messages of the content check are eCAMPAIGN_TEXT_CHANGE + bit index of
// their change flag.
enum ECampaignText : u32 {
  eCAMPAIGN_TEXT_NO_DATA = 0,   // N: a load found no save data
  eCAMPAIGN_TEXT_BONUS = 1,     // B0-B3: + bonus kind; format texts
  eCAMPAIGN_TEXT_CHANGE = 5,    // C1-C256: + bit index of the change flag
  eCAMPAIGN_TEXT_NOTICE_1 = 14,  // W1, W2: the notice screen's two texts
  eCAMPAIGN_TEXT_NOTICE_2 = 15,
  eCAMPAIGN_TEXT_COUNT = 16,
};

// Requests of the save screen (its Enter's p1).
constexpr u32 kSaveAutomatic = 3;
constexpr u32 kSaveToChosenSlot = 7;
constexpr u32 kLoadFromChosenSlot = 8;
constexpr u32 kSaveWithoutSlot = static_cast<u32>(-1);
// The save screen's pop results.
constexpr u32 kSaveResultLoaded = 0;
constexpr u32 kSaveResultSaved = 1;
constexpr u32 kSaveResultNoData = 3;
constexpr u32 kSaveResultDamaged = 4;

constexpr u32 kCampaignBoxLayer = 7;
constexpr f32 kCampaignFadeSeconds = 0.25f;
constexpr u32 kCampaignBgmFadeFrames = 100;

// Steps 0-4: the set-up page, the bonus notices, the content check, the
// first auto-save, the end.
class CNewCampaignState final : public CFlowState {
 public:
  static constexpr i32 kStepCount = 5;
  static constexpr i32 kNoStep = 5;

  CNewCampaignState();
  bool NeedsAsyncLoad() override { return true; }
  [[nodiscard]] bool Load(u32 p1, u32 p2, u32 p3, u32 p4) override;
  bool Enter(u32 p1, u32 p2, u32 p3, u32 p4) override;
  void Leave() override;
  void Update(f32 factor) override;
  void Draw2D() override;
  bool Resume(u32 p1, u32 p2, u32 p3, u32 p4) override;

  i32 GetStep() const { return m_step; }
  u32 GetSubStep() const { return m_subStep; }
  bool WasStarted() const { return m_started != 0; }
  CSettingsSetupRoot* GetPage() const { return m_page; }
  CMenuMessageBox& MessageBox() { return m_messageBox; }

 private:
  void Advance(bool finish);
  void End();
  void UpdatePage(f32 factor);

  i32 m_step = kNoStep;
  u32 m_subStep = 0;
  u32 m_stepEnabled[kStepCount];
  CSettingsSetupRoot* m_page = nullptr;
  CMenuPromptBox m_promptBox;
  CMenuTextBox m_textBox;
  CMenuMessageBox m_messageBox;
  u32 m_lastResult = 0;
  u32 m_started = 0;
};

// Steps 0-2: the load screen, the content check, the end.
class CLoadCampaignState final : public CFlowState {
 public:
  static constexpr i32 kNoStep = 3;

  bool NeedsAsyncLoad() override { return true; }
  [[nodiscard]] bool Load(u32 p1, u32 p2, u32 p3, u32 p4) override;
  bool Enter(u32 p1, u32 p2, u32 p3, u32 p4) override;
  void Leave() override;
  void Update(f32 factor) override;
  void Draw2D() override;
  bool Resume(u32 p1, u32 p2, u32 p3, u32 p4) override;

  i32 GetStep() const { return m_step; }
  u32 GetSubStep() const { return m_subStep; }
  bool WasLoaded() const { return m_loaded != 0; }
  CMenuPromptBox& PromptBox() { return m_promptBox; }

 private:
  void Advance(bool finish);
  void End();
  void UpdateLoad(f32 factor);

  i32 m_step = kNoStep;
  u32 m_subStep = 0;
  CMenuPromptBox m_promptBox;
  CMenuTextBox m_textBox;
  CMenuMessageBox m_messageBox;
  u32 m_lastResult = 0;
  u32 m_loaded = 0;
};

class CBonusNoticeState final : public CFlowState {
 public:
  static constexpr u32 kKindNone = 4;
  // What a bonus text is formatted into.
  static constexpr u32 kTextBytes = 280;

  bool Enter(u32 p1, u32 p2, u32 p3, u32 p4) override;
  void Leave() override;
  void Update(f32 factor) override;
  void Draw2D() override;
  bool ShowsLoadingScreen() override { return false; }

  i32 GetNoticeCount() const { return m_noticeCount; }
  u32 GetKind(u32 n) const { return n < 4 ? m_kinds[n] : kKindNone; }
  CMenuMessageBox* MessageBox() const { return m_messageBox; }

 private:
  // Grants bonus `kind` unless it was granted already.
  void Grant(u32 kind);

  CMenuMessageBox* m_messageBox = nullptr;
  u32 m_kinds[4] = {kKindNone, kKindNone, kKindNone, kKindNone};
  i32 m_nextNotice = 0;
  i32 m_noticeCount = 0;
};

// A campaign text; empty when absent.
const char* GetCampaignText(u32 role);
// Stops the box, gives it the text (fitted) and opens it.
void ShowCampaignText(CMenuTextBox& box, const char* text);
