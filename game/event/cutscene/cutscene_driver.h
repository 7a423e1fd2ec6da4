#pragma once
// The in-battle cutscene state's road through the player: Enter (the
// 30-frames-a-second mode, a quarter-second fade-in request), Load (instant
// black, the battle's sound effects 83-541 stopped, Start, the player's view
// made the battle's current view), one Update a frame (skip, the step, the
// chaining of queued headers, the end) and Leave. The flow state calls it;
// its tests share it.
#include "game/event/cutscene/cutscene_player.h"
#include "platform/types.h"

// What the driver needs of the game around the player.
class ICutsceneDriverHost {
 public:
  // The scene states' 30-frames-a-second mode: held at Enter, the mode
  // found then given back at Leave (the program's one frame-mode change
  // word; nothing is given back when it was already 30).
  virtual void HoldSceneFrameMode() = 0;
  virtual void RestoreSceneFrameMode() = 0;
  // The skip button (0x800) newly pressed on player 1's pad.
  virtual bool IsSkipPressed() = 0;
  // Online play with a partner: a skip needs both sides. The session's
  // skip word (0 none, 1 asked here, 2 asked there, 3 both), the notice
  // (5, 0) that tells the partner (false when it could not go), and whether
  // the session lets the skip through.
  virtual bool IsOnlineSession() = 0;
  virtual u32 GetConnectState() = 0;
  virtual void SetConnectState(u32 state) = 0;
  [[nodiscard]] virtual bool SendSkipNotice() = 0;
  virtual bool IsSessionAgreed() = 0;
  virtual void PlaySkipSound() = 0;
  // Every playing sound effect whose id lies in [first, last] stopped.
  virtual void StopSoundEffects(u32 first, u32 last) = 0;
  // The oldest queued header; false when none is queued.
  virtual bool PopHeader(SCutsceneHeader* out) = 0;

 protected:
  ~ICutsceneDriverHost() = default;
};

class CCutsceneDriver {
 public:
  static constexpr u32 kFrameMode30 = 2;
  static constexpr f32 kEnterFadeSeconds = 0.25f;
  static constexpr u32 kFirstStoppedSe = 83;
  static constexpr u32 kLastStoppedSe = 541;

  // `player` may be null (no battle world): Load then starts nothing and
  // the state ends at its first Update.
  CCutsceneDriver(ICutsceneDriverHost* host, CCutscenePlayer* player) : m_host(host), m_player(player) {}
  CCutsceneDriver(const CCutsceneDriver&) = delete;
  CCutsceneDriver& operator=(const CCutsceneDriver&) = delete;

  void Enter();
  // Starts the player's header; false when it plays nothing (the state then
  // ends at its first Update). Main thread: it blacks the screen the frame
  // draws, stops sounds and lends the battle's current view.
  [[nodiscard]] bool Load();
  void Update();
  void Draw();
  void Draw2D();
  void Leave();

  // The state is over: the cutscene (and every queued one) ended.
  bool IsDone() const { return m_done; }
  CCutscenePlayer* GetPlayer() const { return m_player; }
  // The battle world's player as it is made and destroyed (null: none).
  void SetPlayer(CCutscenePlayer* player) { m_player = player; }
  u32 GetChainedCount() const { return m_chained; }

 private:
  ICutsceneDriverHost* m_host;
  CCutscenePlayer* m_player;
  CBattleView* m_savedView = nullptr;
  bool m_viewSwitched = false;
  bool m_updated = false;
  bool m_done = false;
  u32 m_chained = 0;

  // Offline the button alone; online the button asks the partner and the
  // session decides.
  bool TakeSkip();
};
