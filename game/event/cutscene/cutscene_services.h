#pragma once
// What the cutscene player calls outside itself that the battle objects do
// not hold: the stage's event sequences and object level, the stage-grid
// owner, the sound-effect fade volume, the effect view and post effects, and
// the HUD's character markers. One table, filled by the composition root. A
// null entry is a provider the build lacks: its call does nothing and its
// query answers "none".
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

struct S_CUTSCENE_SERVICES {
  // The stage's event player: queue sequence n; run every queued one out.
  void (*playStageSequence)(CStage* stage, u32 sequence);
  void (*finishStageSequences)(CStage* stage);
  // The active stage data's object level (0.0 while a cutscene plays).
  void (*setStageObjectLevel)(CStage* stage, f32 level);
  // The battle's stage-grid owner: its frame at a world point, its effect released.
  void (*updateStageGrid)(f32 step, const orgl::S_FLOAT_VECTOR4& point);
  void (*releaseStageGridEffect)();
  // The sound effects' fade volume (output group 2), 0-1.
  void (*setSeFadeVolume)(f32 factor);
  // The effect manager's view for this frame, and the timed post effects of
  // view 0 (post-effect mode 2).
  void (*bindEffectView)(const CSceneView* view, f32 step);
  void (*updatePostEffects)(CSceneView* view, f32 step);
  // The battle frame drawn through `view` (the pass calls, the post-effect
  // target, the screen quad).
  void (*drawView)(CBattleView* view);
  // The HUD's markers; null: no marker is drawn.
  ICutsceneMarkerHud* markers;
};

extern S_CUTSCENE_SERVICES g_CutsceneServices;
