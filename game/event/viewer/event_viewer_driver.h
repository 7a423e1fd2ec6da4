#pragma once
// The viewer flow state's road through CEventViewer: the scene made (and
// owned) and loaded, the skip and confirm buttons, the frame fade started
// once the screen has faded in, the updates, the voice cut when the scene
// is over, and the viewer released at Leave when the road made it. The
// state's class runs its steps (0 update and fade-in with music 124, 1 the
// frame fade, 2 running, 3 the 1.0-s fade-out, 4 pop) over it; its tests
// share it.
#include "game/event/viewer/event_viewer.h"

class EventViewerDriver {
 public:
  static constexpr u32 kSkipButton = 0x800;

  // The game's are GetGameViewerSounds and GetGameTalkVoicePlayer, passed
  // by the composition root.
  EventViewerDriver(IViewerSounds* sounds, ITalkVoicePlayer* voice) : m_sounds(sounds), m_voice(voice) {}

  bool Exists() const { return CEventViewer::Get() != nullptr; }
  // Makes the singleton when absent and owns it then; false when it cannot.
  [[nodiscard]] bool Create();
  void Init();
  // The scene; a missing script leaves the empty one (the scene ends after
  // the lead-in), as the state does not check it.
  void Load(u32 scene);
  // Skip (once) on the skip button; otherwise confirm while the viewer
  // waits for it.
  void ReadInput(u32 pressed, u32 confirmMask);
  bool IsSkipped() const;
  void Skip();
  bool CanAdvance() const;
  void Advance();
  // Step 1 -> 2: the frame and title fade in.
  void StartFade();
  void Update(f32 seconds);
  void Draw2D();
  bool IsDone() const;
  void CancelVoice();
  u32 GetScene() const { return m_scene; }
  // Leave: resources and data released and the viewer destroyed, when owned.
  void ReleaseResources();
  void Unload();
  void Destroy();
  bool Owns() const { return m_owned; }

 private:
  IViewerSounds* m_sounds;
  ITalkVoicePlayer* m_voice;
  bool m_owned = false;
  u32 m_scene = 0;
};
