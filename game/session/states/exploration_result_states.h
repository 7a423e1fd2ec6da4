#pragma once
// The result screens after an exploration that was not given up:
//   48 CExplorationResultState      game modes 1 and 2
//   49 CGoalExplorationResultState  game mode 3 (goal explorations)
// Six-step table states: 0 the result root (then the commits, or the
// campaign restored for a result that does not count), 1 the result scene
// sequence 33, 2 the notices, 3 a save question no step requests, 4 the
// save screen 71, 5 the change to the next state. Both reach the game
// through g_FlowServices.explorationResult, the field road and the battle
// road.
#include "game/session/flow_state.h"

class IExplorationResultHost;

namespace exploration_result {

constexpr u32 kSceneModeWar = 3, kSceneModeGoal = 9;
constexpr u32 kSaveModeWar = 3, kSaveModeSpecial = 7;
constexpr u32 kLoadModeWar = 1, kLoadModeGoal = 3;
constexpr u32 kRootLayer = 7, kBoxLayer = 13;
constexpr f32 kFadeSeconds = 0.25f;
constexpr u32 kMusicStopFrames = 14;
constexpr u32 kAchievementEntry8 = 39, kAchievementEntry12 = 40;
constexpr u32 kNoticeAllWars = 0;

}  // namespace exploration_result

// What both share: Load, the UI-group check, Leave, Update, the draws and
// Resume.
template <class TState>
class TExplorationResultState : public TTableSteppedFlowState<TState, 6> {
  using Base = TTableSteppedFlowState<TState, 6>;

 public:
  enum : i32 { kStepResult = 0, kStepScene = 1, kStepNotices = 2, kStepQuestion = 3, kStepSave = 4, kStepLeave = 5 };
  static constexpr i32 kNoResumeStep = 6;

  ~TExplorationResultState() override { Release(); }

  bool NeedsAsyncLoad() override { return true; }
  bool ShowsLoadingScreen() override { return true; }
  [[nodiscard]] bool Load(u32 p1, u32 p2, u32 p3, u32 p4) override;
  void Leave() override { Release(); }
  void Update(f32 factor) override;
  void Draw2D() override;
  bool Resume(u32 p1, u32 p2, u32 p3, u32 p4) override;

  bool IsValid() const { return m_valid != 0; }
  i32 GetResumeStep() const { return m_resumeStep; }

 protected:
  TExplorationResultState(const typename Base::Steps& steps, u32 screen) : Base(steps), m_screen(screen) {}
  // Enter's first step: step 0 requested, no resume step, the groups
  // finished (false when one failed).
  [[nodiscard]] bool CheckGroups();
  // The root steps; once it closed: the music stops, and a valid result is
  // committed (the host's commits, then `commit`) or the campaign is
  // restored; the next step; the party records, roster flags and field
  // points in every case.
  void UpdateResultStep(f32 factor, bool withRoster, i32 validNextStep);
  void DrawResultStep();
  // The save screen pushed from step 4 when the game data is ready.
  void PushSave(u32 mode, u32 question);
  // Step 2's end: the save (4) when the game data is ready, else 5.
  void RequestSaveOrLeave();
  void EnterQuestion();
  void UpdateQuestion(f32 factor);

  static IExplorationResultHost* Host();
  static bool IsGameDataReady();

  void Release();

  const u32 m_screen;
  i32 m_resumeStep = kNoResumeStep;
  u32 m_valid = 0;
  u32 m_groupsLoaded = 0;
  u32 m_screenMade = 0;
};

class CExplorationResultState final : public TExplorationResultState<CExplorationResultState> {
 public:
  CExplorationResultState();

  bool Enter(u32 p1, u32 p2, u32 p3, u32 p4) override;

  bool IsSpecialWar() const { return m_specialWar != 0; }
  bool HasResultEvent() const { return m_resultEvent != 0; }
  i32 GetNotice() const { return m_notice; }

 private:
  void EnterResult();
  void UpdateResult(f32 factor) { UpdateResultStep(factor, true, m_resultEvent ? kStepScene : kStepNotices); }
  void UpdateScene(f32 factor);
  void EnterNotices();
  void UpdateNotices(f32 factor);
  void EnterSave();
  void UpdateSave(f32 factor);
  void UpdateLeave(f32 factor);

  static const Steps kSteps;
  i32 m_noticeCount = 0;
  i32 m_notice = -1;
  i32 m_noticeIndex = 0;
  u32 m_resultEvent = 0;
  u32 m_specialWar = 0;
};

class CGoalExplorationResultState final : public TExplorationResultState<CGoalExplorationResultState> {
 public:
  CGoalExplorationResultState();

  bool Enter(u32 p1, u32 p2, u32 p3, u32 p4) override;

  bool IsGivenUp() const { return m_givenUp != 0; }

 private:
  void EnterResult();
  void UpdateResult(f32 factor);
  void UpdateScene(f32 factor);
  void EnterNotices();
  void UpdateNotices(f32 factor);
  void EnterSave();
  void UpdateSave(f32 factor);
  void UpdateLeave(f32 factor);

  static const Steps kSteps;
  u32 m_givenUp = 0;
};
