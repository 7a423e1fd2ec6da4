#pragma once
// The event-scene flow state's road through CEventScene: Enter, Load on the
// scene-loader thread, one Update a frame (intro movie hold, skip, step
// time, Run, the end of the event), leaving the scene once and Leave. The
// state's class calls it; its tests share it.
#include "platform/types.h"

// A flow change the driver asks for once the screen is black.
struct EventFlowRequest {
  enum Kind : u32 { kNone, kPop, kChange };
  Kind kind = kNone;
  u32 state = 0;  // kChange
  u32 param1 = 0;
  u32 param2 = 0;
  bool operator==(const EventFlowRequest&) const = default;
};

// What the driver needs of the game around the scene.
class IEventSceneDriverHost {
 public:
  virtual bool IsGameFlagSet(u32 flag) = 0;
  virtual void SetGameFlag(u32 flag) = 0;
  // The skip button newly pressed on player 1's pad.
  virtual bool IsSkipPressed() = 0;
  virtual bool IsFlowExitRequested() = 0;
  virtual void PlaySkipSound() = 0;
  virtual void ApplyFlowRequest(const EventFlowRequest& request) = 0;

 protected:
  ~IEventSceneDriverHost() = default;
};

class CEventSceneDriver {
 public:
  static constexpr u32 kSeenFlagBase = 307;
  static constexpr i32 kLastStoryEvent = 34;
  static constexpr u32 kFieldEntryState = 15;
  static constexpr u32 kAfterFieldState = 54;
  // The field's flow states an event can be entered from.
  static constexpr u32 kFieldStates[2] = {46, 47};

  explicit CEventSceneDriver(IEventSceneDriverHost* host) : m_host(host) {}

  // False when the event number is out of range: the state leaves at once.
  [[nodiscard]] bool Enter(i32 event, u32 previousState);
  // False when the scene cannot be made or its files cannot be loaded.
  [[nodiscard]] bool Load(i32 event);
  void Update(f32 measuredStep);
  // Whether the frame draws the scene (3-D / 2-D).
  [[nodiscard]] bool ShouldDraw() const;
  [[nodiscard]] bool ShouldDraw2D() const;
  // The scene's 2-D part while ShouldDraw2D.
  void Draw2D();
  void Leave();

  bool IsLoaded() const { return m_loaded; }
  bool HasLeftScene() const { return m_leftScene; }
  bool WasSkipped() const { return m_skipped; }
  const EventFlowRequest& GetStoredRequest() const { return m_request; }

 private:
  void LeaveScene();
  [[nodiscard]] EventFlowRequest EndRequest() const;
  [[nodiscard]] f32 StepTime(f32 measured) const;

  IEventSceneDriverHost* m_host;
  i32 m_event = -1;
  u32 m_previousState = 0;
  bool m_loaded = false;
  bool m_createdScene = false;
  bool m_startedEvent = false;
  bool m_leftScene = false;
  bool m_seenBefore = false;
  bool m_skipped = false;
  bool m_firstFrame = true;
  bool m_lastRun = false;
  EventFlowRequest m_request;
};
