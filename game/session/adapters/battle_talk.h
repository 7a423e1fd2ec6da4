#pragma once
// The in-battle talk of the battle main object: its services over the
// battle HUD's notice window, the caption bar, pad 0, sounds and voices,
// the battle messages' window timers, the battle flags and settings, the
// players' cameras and a talk camera of its own; made and freed with the
// battle HUD, stepped by the in-battle state's frame and drawn by its 2-D
// draw. Main thread only.
#include "platform/types.h"

class CBattleMain;
class CBattleTalk;
class CGameCamera;
class ITalkServices;

namespace adapters {

// The one services object of the battle talk.
[[nodiscard]] ITalkServices* TalkServices();

// The talk of `main` made on the main heap (tag 45) and initialised; true
// when it exists afterwards. Nothing without a battle main object.
[[nodiscard]] bool CreateBattleTalk(CBattleMain* main);
// Ends a running talk (its flags and voice) and frees the object.
void DestroyBattleTalk(CBattleMain* main);
// The running battle's talk; null outside a battle.
[[nodiscard]] CBattleTalk* GetBattleTalk();

// The in-battle state's frame: the talk's step (factor = step seconds x 60),
// and the talk camera's while it blends or holds (the world's step).
void UpdateBattleTalk(f32 factor);
void UpdateBattleTalkCamera(f32 scaledStep);
// The in-battle state's 2-D draw while the battle holds a talk.
void DrawBattleTalk();

// The talk camera (set up on the talk camera's first start).
[[nodiscard]] const CGameCamera& TalkCamera();

}  // namespace adapters
