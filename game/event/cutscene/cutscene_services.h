#pragma once
// What the cutscene player calls outside itself that the battle objects do
// not hold: the stage's event sequences and object level, the stage-grid
// owner, the sound-effect fade volume, the effect view and post effects, and
// the HUD's character markers. Role interfaces by provider, filled by the
// composition root. A null role is a provider the build lacks: its calls
// do nothing and its queries answer "none".
#include "engine/core/maths.h"
#include "platform/types.h"

class CBattleView;
class CCharacter;
class CSceneView;
class CStage;

// A character's HUD marker as the cutscene's marker pass reads it.
struct SCutsceneMarker {
  const void* object = nullptr;  // the HUD's marker object; null: none
  u32 flags = 0;                 // the marker's flag word (bits 6, 8, 20 keep it off the list)
  u32 flagByte = 0;              // bit 3 clear: not drawn
  u32 unitFlags = 0;             // bit 10 off the list; bit 20 not drawn; bit 14 draws kinds above 3
  u32 unitKind = 0;
  u32 typeByte = 0;  // bit 2: the short marker instead of the status plate
  u32 unitColour = 0;
  bool dataReady = false;  // both data pointers of the object set
};

// The HUD's marker layer.
class ICutsceneMarkerHud {
 public:
  virtual ~ICutsceneMarkerHud() = default;
  // The character's marker; false when it has none.
  virtual bool Find(const CCharacter& character, SCutsceneMarker* out) = 0;
  // The marker's anchor point in the world for an eye; false: not drawn.
  virtual bool Anchor(const SCutsceneMarker& marker, const orgl::S_FLOAT_VECTOR4& eye,
                      orgl::S_FLOAT_VECTOR4* out) = 0;
  virtual void ResetTextStyle() = 0;
  virtual void DrawName(f32 x, f32 y, const SCutsceneMarker& marker, u32 colour) = 0;
  virtual void DrawIcon(f32 x, f32 y, const SCutsceneMarker& marker, f32 distance) = 0;
  virtual void DrawPlate(f32 x, f32 y, const SCutsceneMarker& marker) = 0;
};

// The battle's stage: its event player, its object level and the stage-grid
// owner.
class ICutsceneStage {
 public:
  virtual ~ICutsceneStage() = default;
  // The stage's event player: queue sequence n; run every queued one out.
  virtual void PlaySequence(CStage* stage, u32 sequence) = 0;
  virtual void FinishSequences(CStage* stage) = 0;
  // The active stage data's object level (0.0 while a cutscene plays).
  virtual void SetObjectLevel(CStage* stage, f32 level) = 0;
  // The stage-grid owner: its frame at a world point, its effect released.
  virtual void UpdateGrid(f32 step, const orgl::S_FLOAT_VECTOR4& point) = 0;
  virtual void ReleaseGridEffect() = 0;
};

// The scene around the cutscene's view: the sound effects, the effect
// manager, the post effects and the battle frame's drawing.
class ICutsceneScene {
 public:
  virtual ~ICutsceneScene() = default;
  // The sound effects' fade volume (output group 2), 0-1.
  virtual void SetSeFadeVolume(f32 factor) = 0;
  // The effect manager's view for this frame, and the timed post effects of
  // view 0 (post-effect mode 2).
  virtual void BindEffectView(const CSceneView* view, f32 step) = 0;
  virtual void UpdatePostEffects(CSceneView* view, f32 step) = 0;
  // The battle frame drawn through `view` (the pass calls, the post-effect
  // target, the screen quad).
  virtual void DrawView(CBattleView* view) = 0;
};

struct S_CUTSCENE_SERVICES {
  // Null: no stage sequence plays, the object level and the grid stay.
  ICutsceneStage* stage;
  // Null: silent, no effect view, no post effects, nothing drawn.
  ICutsceneScene* scene;
  // The HUD's markers; null: no marker is drawn.
  ICutsceneMarkerHud* markers;
};

extern S_CUTSCENE_SERVICES g_CutsceneServices;
