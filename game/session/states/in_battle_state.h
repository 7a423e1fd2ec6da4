#pragma once
// Flow state 17: a loaded battle running above the battle frame (15). It
// steps the battle's systems in a fixed order once a frame through
// g_FlowServices.inBattle (in_battle_host.h), draws the battle and its HUD,
// and turns the battle's requests into flow requests: the pause menu, scene
// and movie pushes, menu screens, character switches and the end of the
// battle, which always pops back to 15 behind a fade.
#include "game/session/flow_state.h"
#include "game/session/states/in_battle_host.h"
#include "game/data/sequence_flags.h"
#include "game/battle/state/battle_flags.h"

struct SBattleCutsceneRequest;

constexpr u32 kBattlePauseMaskRunning = 255;
constexpr u32 kBattlePauseMaskHalted = 242;
// Battle flag bits any of which keep the pause menu and field-event work away.
constexpr u64 kBattleFlagsNoPause = eBF_ONLINE | eBF_ONLINE_HOST | eBF_DECIDED | eBF_LEADER_DOWN | eBF_SCENE_RETURN |
                                    eBF_PAUSED | eBF_TIME_UP | eBF_UNKNOWN_BIT24 | eBF_UNKNOWN_BIT34 |
                                    eBF_CUT_IN_HEADER | eBF_BRIEFING_PAUSE;
static_assert(kBattleFlagsNoPause == 0x60401c00998ull);
// Cleared at the end of Enter.
constexpr u64 kBattleFlagsClearedAtStart = kBattleFlagsInputHeld;
constexpr u32 kProgressLogRecordSize = 264;
constexpr u32 kProgressLogBattleWord = 1934;
constexpr u32 kFieldEventFlagCount = 32;
constexpr u64 kMovieFreeBlockMinimum = 0x4000000;  // 64 MB

// 242 while a bit of kBattleFlagsHalted is set, else 255; world time runs
// only while the mask is odd.
u32 GetBattlePauseMask();

// Moves the first queued cutscene request of the battle into `out` and the
// rest up by one; false when the queue is empty.
[[nodiscard]] bool PopQueuedCutscene(SBattleCutsceneRequest* out);

// The HUD's notice while its word is set: a start press (or an automatic
// notice whose timer ran out, or any frame in game mode 0) opens it in the
// pop-up panel and pauses; otherwise the notice part steps.
void HandleBattleHudNotice(IInBattleHost& h, f32 seconds);

// A battle step the battle goes on without, said in one line on the error
// stream.
void ReportSkippedBattleStep(const char* what);

// Where the escort character stands at the start: (x, z) when it is in the
// grid, free and walkable, else the centre of the first free walkable cell of the
// 5 x 5 cells of 500 units around it (x offsets 0, -1, +1, -2, +2, and for
// each the same z offsets); with none free, (x, z) unchanged.
struct SEscortPlace {
  f32 x, z;
};
SEscortPlace PlaceEscort(f32 x, f32 z, IEscortGround& ground);
// Whether a point (dx, dz) inside a 500-unit cell is walkable for the cell's
// layer code of the stage cell map (0 free, 1 blocked, 2-5 a blocked
// triangular half: 2 is open where dz < dx, 3 where dx < dz, 4 where
// dz > 500 - dx, 5 where dz < 500 - dx).
bool IsCellPointWalkable(u8 cellByte, f32 dx, f32 dz);

class CInBattleState final : public CFlowState {
 public:
  static constexpr f32 kLeaveFade = 0.25f;
  static constexpr f32 kFadeMargin = 0.5f;
  static constexpr f32 kTinyStep = 0.0001f;
  static constexpr f32 kSceneFadeIn = 1.0f / 6.0f;

  bool Enter(u32 p1, u32 p2, u32 p3, u32 p4) override;
  void Leave() override;
  void Update(f32 factor) override;
  void Draw() override;
  void Draw2D() override;
  bool NeedsAsyncLoad() override { return false; }
  bool Resume(u32 p1, u32 p2, u32 p3, u32 p4) override;
  void Suspend() override;

  // Reserves the pop to the battle frame behind a fade of `fade` seconds (0:
  // none) and ends the battle's sequence; nothing while a request is pending.
  void BeginLeaveBattle(f32 fade);
  // Reserves a push of `id` behind a fade; nothing while a request is pending.
  void BeginPushFromBattle(u32 id, u32 p1, u32 p2, u32 p3, u32 p4, f32 fade);
  // Runs the story-step check; true when it began the battle's end.
  bool CheckStoryStep();
  void HandleHudNotice(f32 seconds);

  bool IsRequestPending() const { return m_pushPending || m_popPending; }
  bool HasUpdated() const { return m_firstUpdate != 0; }
  bool IsTinyStep() const { return m_tinyStep != 0; }

 private:
  // The request logic; true while a transition is under way.
  bool RunRequestLogic(f32 seconds);
  bool HandleSceneRequest();
  bool HandleSequenceRequest();
  bool RunPauseCheck(f32 seconds);
  void QueueFieldEventEntries();
  void RunFrameStep(f32 factor, f32 seconds);
  void CheckAchievements();
  void PlaceEscortCharacter();
  void StartFade(f32 fade);

  IInBattleHost* m_host = nullptr;
  u32 m_firstUpdate = 0;
  u32 m_fadeInPending = 0;
  i32 m_fadeInDelay = 0;
  u32 m_skipLogic = 0;
  u32 m_pushPending = 0;
  u32 m_popPending = 0;
  u32 m_waitForFade = 0;
  f32 m_exitTimer = 0.0f;
  u32 m_drainQueue = 0;
  u32 m_tinyStep = 0;
  u32 m_skipUpdate = 0;
};
