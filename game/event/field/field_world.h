#pragma once
// What the event director, the field points and the balloons read and ask
// of the battle they run in: the player's character and camera, the stage,
// the officers behind characters, the field parameter words, voices and
// texts. CGameFieldWorld answers from the live battle objects
// (g_pBattleWorld, g_pPlayerDataManager, g_pBattleMain, the AI commands,
// the battle text manager); tests put their own in. A missing object
// answers "none" and skips the call. Main thread only.
#include "engine/core/maths.h"
#include "engine/effect/effect_handle.h"
#include "platform/types.h"

class CCharacter;
class CSceneCamera;
struct COfficer;

class IFieldWorld {
 public:
  // The world's first player character; null without one.
  virtual CCharacter* FirstPlayerCharacter() = 0;
  // Player 0's game camera view; false (outputs untouched) without one.
  virtual bool GameCameraView(orgl::S_FLOAT_VECTOR4* eye, orgl::S_FLOAT_VECTOR4* target) = 0;
  // The local player's camera obstruction distance (0 unobstructed).
  virtual f32 CameraObstructionDistance() = 0;
  // Whether the main battle object has a stage object.
  virtual bool HasStage() = 0;
  // The stage collision along the segment; false without a stage.
  virtual bool SegmentHitsStage(const orgl::S_FLOAT_VECTOR4& from, const orgl::S_FLOAT_VECTOR4& to) = 0;
  // The world's active player slot count.
  virtual u32 ActivePlayerSlots() = 0;
  // Copies the camera into the active player's scene view.
  virtual void SyncSceneView(const CSceneCamera& camera) = 0;
  // The officer of a character's AI command's troop; null without one.
  virtual COfficer* OfficerOf(const CCharacter* character) = 0;
  // The character of an officer's own troop's leader command.
  virtual CCharacter* CharacterOf(const COfficer* officer) = 0;
  // Clears bit 35 of the flags word of the officer's own troop.
  virtual void ClearTroopEventBit(COfficer* officer) = 0;
  // Field parameter word n (0 talk distance, 1 view cone in degrees,
  // 4 balloon display time).
  virtual f32 FieldParam(u32 n) = 0;
  // Kind-13 stage parts: binds the nearest to (x, z) unless already bound
  // (false then, or without a stage), and sets a state on every part bound
  // to the id.
  virtual bool BindStagePart(u32 id, u32 kind, f32 x, f32 z, f32 angle) = 0;
  virtual void SetStagePartState(u32 id, u32 state) = 0;
  // The kind-13 stage parts bound to field points, in the stage's list
  // order: the bound id, the part's position and its trigger radius. Writes
  // at most `capacity`; returns how many.
  struct BoundPart {
    u32 id;
    orgl::S_FLOAT_VECTOR4 position;
    f32 radius;
  };
  virtual u32 BoundStageParts(BoundPart* out, u32 capacity) = 0;
  // Effect 709 standing on the ground at the position, its up axis along
  // the ground normal; kInvalidEffectHandle without an effect manager.
  virtual EffectHandle PlayGuideEffect(const orgl::S_FLOAT_VECTOR4& at) = 0;
  virtual bool IsEffectAlive(EffectHandle handle) = 0;
  // Stops its emitters: the effect ends gracefully.
  virtual void StopEffect(EffectHandle handle) = 0;
  // Map to stage coordinates (game mode 3); false without a converter.
  virtual bool ConvertAreaMapToWorld(f32 x, f32 z, f32* outX, f32* outZ) = 0;
  // The voice id of a person's voice number (kind 3); -1 when none.
  virtual i32 FindVoice(u32 person, u32 voiceNumber) = 0;
  // Cancels the voice playing, plays `voice` (from `source` when given) and
  // marks the voice channel (flag bit 7).
  virtual void PlayVoice(i32 voice, const CCharacter* source) = 0;
  virtual void PlaySe(u32 id) = 0;
  // Projects a world point with player 0's camera: the clip-space x, y and
  // depth after the division by w; false without a camera or for w <= 0.
  virtual bool Project(const orgl::S_FLOAT_VECTOR4& point, f32* x, f32* y, f32* depth) = 0;
  virtual bool IsSplitView() = 0;
  // Message m of the battle text manager; null when it has none.
  virtual const char* BattleText(i32 m) = 0;
  // The battle text object's flag word (bit 16: a battle text holds the
  // field search in game mode 3); 0 without one.
  virtual u32 BattleTextFlags() = 0;
  // The player characters' move input cleared (the unit manager's); nothing
  // without one.
  virtual void ClearPlayerMoveInput() = 0;
  // The world's input hold counter (frames the pads are not read).
  virtual void SetInputHold(u32 frames) = 0;
  // The sound manager's duck word (1 while a field activity dims the
  // sound); 0 and nothing without a sound manager.
  virtual u32 SoundDuckWord() = 0;
  virtual void SetSoundDuckWord(u32 value) = 0;
  // A character's conversation line m (its officer's variant) and the
  // line's voice number (65535 none); null when the tables have none.
  virtual const char* ConversationText(const CCharacter* character, u32 m, u32* voiceNumber) = 0;
  // The place activities' stage queries: the forward direction of the
  // stage part nearest to `at` within `limit` (false: none), the terrain
  // height at (x, z) (0 without a stage), and the marks (flag bits 4-7) of
  // the nearest part of field point kind 8 switched on or off.
  virtual bool NearestStagePartForward(const orgl::S_FLOAT_VECTOR4& /*at*/, f32 /*limit*/,
                                       orgl::S_FLOAT_VECTOR4* /*forward*/) {
    return false;
  }
  virtual f32 TerrainHeight(f32 /*x*/, f32 /*z*/) { return 0.0f; }
  // The music player: the playing section's key (track x 10 + variant, -1
  // silent), a track played from where the player keeps it, and the
  // playing track going on with another variant (false while silent).
  virtual i32 PlayingMusic() { return -1; }
  // Player 0's follow camera turned back behind the player at once.
  virtual void ResetPlayerCamera() {}
  virtual void PlayMusic(u32 /*track*/, u32 /*variant*/) {}
  virtual bool SetMusicVariant(u32 /*variant*/) { return false; }
  virtual void SetPlaceStagePartMarks(const orgl::S_FLOAT_VECTOR4& /*near*/, bool /*on*/) {}

 protected:
  ~IFieldWorld() = default;
};

// The guide effect's transform: standing at `at`, its up axis (row 1)
// along the ground normal; upright when the normal is (nearly) vertical.
void GuideEffectTransform(orgl::S_FLOAT_MATRIX44* out, const orgl::S_FLOAT_VECTOR4& at,
                          const orgl::S_FLOAT_VECTOR4& normal);

// The live battle's answers.
IFieldWorld& GetGameFieldWorld();

class CBattleTextManager;
// Message `message` of bank 0 of the battle text manager into `buffer`
// (its main text); null for a negative id, no manager or an id the bank's
// message section does not hold.
const char* FetchBalloonBattleText(const CBattleTextManager* manager, i32 message, char* buffer, u32 size);
