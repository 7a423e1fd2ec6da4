#pragma once
// The players' camera state: one record per player with its four cameras
// (follow, look, path, script), the queued camera steps, the camera-mode
// word with its priority, the collision pull-in, the camera shake and the
// far-clip fade. The battle world owns the manager and runs each player's
// camera frame once a frame; other code asks for looks, focus, camera
// entries and shakes through it.
#include <span>

#include "game/battle/player/game_camera.h"
#include "game/battle/player/lock_on_camera.h"
#include "game/battle/player/motion_camera.h"
#include "game/battle/state/battle_state.h"
#include "game/render/shot_sequence_camera.h"

class CCharacter;
class CStage;
namespace orgl {
class IMemoryAllocator;
}

// One record of the camera-request table: the follow camera's override
// request (whose spare word is the camera-data id) and three words.
struct SCameraRequestEntry {
  static constexpr u32 kHeldAfterEnd = 1u << 4;    // the camera stays claimed once the script camera ends
  static constexpr u32 kKeepView = 1u << 9;        // clear: keep the captured view when blending back
  static constexpr u32 kTurnBack = 1u << 10;       // turn when blending back
  static constexpr u32 kPadRecenter = 1u << 11;    // the pad may recentre while in force
  static constexpr u32 kNoRestart = 1u << 12;      // not started again while applied
  static constexpr u32 kNoCollision = 1u << 13;    // no collision step while in force
  static constexpr u32 kAlwaysApplies = 1u << 15;  // even when the character has not enabled entries
  static constexpr u32 kPostToPlayer = 1u << 21;
  static constexpr u32 kPostNext = 1u << 22;
  static constexpr u32 kNoCapture = 1u << 23;
  static constexpr u32 kChained = 1u << 24;
  static constexpr u32 kUseNext = 1u << 25;
  static constexpr u32 kNoCameraData = 65535;
  static constexpr u32 kNone = 0xFFFFFFFFu;

  SCameraRequest request;  // request.unused holds the camera-data id
  u32 followUp;
  u32 optionIndex;
  u32 priorityLevel;  // 0-99

  u32 Flags() const { return request.flags; }
  u32 CameraDataId() const { return request.unused; }
  f32 BlendBackTime() const { return request.blendOut; }
};
static_assert(sizeof(SCameraRequestEntry) == 96);

// The camera-request table: a 16-byte header, then 96-byte entries.
struct SCameraRequestTable {
  const SCameraRequestEntry* entries = nullptr;
  u32 count = 0;
  const SCameraRequestEntry* At(u32 index) const { return index < count ? &entries[index] : nullptr; }
};
// Reads the table from a parameter file; empty when the bytes are too short.
[[nodiscard]] SCameraRequestTable ReadCameraRequestTable(std::span<const u8> file);

// Priority level 0-99 of an entry to the camera priority.
u32 CameraEntryPriority(u32 level);

constexpr f32 kCameraPointUnset = 100000.0f;  // roll, scale and field of view
constexpr f32 kCameraClipUnset = -1.0f;       // far and near

struct SCameraPoint {
  orgl::S_FLOAT_VECTOR4 eye{0.0f, 0.0f, 0.0f, 1.0f};
  orgl::S_FLOAT_VECTOR4 target{0.0f, 0.0f, 0.0f, 1.0f};
  f32 roll = kCameraPointUnset;
  f32 scale = kCameraPointUnset;
  f32 fieldOfView = kCameraPointUnset;
  f32 farZ = kCameraClipUnset;
  f32 nearZ = kCameraClipUnset;
};

struct SCameraKeyframe {
  SCameraPoint from;
  SCameraPoint to;
  f32 duration = 0.0f;
  f32 word0 = 0.0f;
  u32 kind = 0;  // the path camera's interpolation kind
};

struct SCameraPath {
  static constexpr i32 kCapacity = 8;
  SCameraKeyframe keys[kCapacity];
  i32 count = 0;
  u32 option = 0;
};

// What starts the script camera: its start point (the view handed over
// when it ends), the camera data, the character it shows with the option
// index as the joint slot it plays at, and its option words, which are the
// motion camera's switches 1-8 in order (a-d, a word always on, e-g).
struct SScriptCameraRequest {
  static constexpr u32 kOptionA = 0, kOptionB = 1, kOptionC = 2, kOptionD = 3, kOptionE = 4, kOptionF = 5,
                       kOptionG = 6;
  SCameraPoint start;
  const orgl::CMotionData* cameraData = nullptr;
  f32 duration = -1.0f;          // negative: the data's length
  f32 fixedSampleTime = -1.0f;   // frames; negative: none
  f32 nearZ = 16.0f;
  f32 farZ = 45000.0f;
  f32 aspect = 1.7777778f;
  const CCharacter* character = nullptr;
  i32 optionIndex = -1;
  u32 options[7] = {1, 0, 0, 0, 1, 0, 0};  // a-g
  u32 middleWord = 1;                      // between d and e
  i32 entryIndex = -1;
  u32 cameraDataId = 0xFFFFFFFFu;
};
// The motion camera's request of a script camera request.
[[nodiscard]] SCameraMotionRequest ToMotionRequest(const SScriptCameraRequest& request);
// The option words a camera entry passes to the script camera: a-d from
// its flag bits 28, 8, 29 and 10, e from 16, f from bit 13 clear, g from 18.
void FillEntryOptions(SScriptCameraRequest* request, u32 entryFlags);

// One step of a player's camera sequence.
struct SCameraSequenceEntry {
  SScriptCameraRequest direct;
  u32 fillDirect = 0;
  SCameraKeyframe path[SCameraPath::kCapacity];
  i32 keyframeCount = 1;
  u32 pathFromCurrent = 0;
  u32 pathOption = 0;
  u32 kind = 0;  // 0 path step, else direct step
  u32 defaultReturn = 0;
};

struct SLookRequest {
  const CCharacter* character = nullptr;
  u32 words[3] = {};
  u32 option = 0;
  u32 tall = 0;
  f32 values[9] = {kCameraPointUnset, kCameraPointUnset, kCameraPointUnset, kCameraPointUnset, kCameraPointUnset,
                   kCameraPointUnset, kCameraPointUnset, kCameraPointUnset, kCameraPointUnset};
  i32 lookKind = -1;
  f32 time = 0.0f;
  f32 distance = 0.0f;
  u32 optionWords[2] = {};
  u32 word = 0;
  u32 priority = 128;

  // The words a running look is compared by.
  bool SameLook(const SLookRequest& o) const;
};

// What the cameras read of characters and of the battle that the character
// code does not keep yet. The battle world installs its own; the default
// answers "none".
class IPlayerCameraSource {
 public:
  virtual ~IPlayerCameraSource() = default;
  // The current action's camera entry index, 65535 for none.
  virtual u16 GetCameraEntryIndex(const CCharacter&) const = 0;
  virtual u16 GetActionId(const CCharacter&) const = 0;
  virtual u16 GetRunningAttackClass(const CCharacter&) const = 0;
  // Character the camera should look at; taking it clears it.
  virtual const CCharacter* TakeCameraLookTarget(CCharacter&) { return nullptr; }
  virtual const orgl::CMotionData* GetCameraData(u32 /*id*/) const { return nullptr; }
  // Pressed and held pad buttons of a player, already masked with the
  // player's camera-button mask.
  virtual u32 GetCameraButtonsPressed(u32 /*player*/) const { return 0; }
  virtual u32 GetCameraButtonsHeld(u32 /*player*/) const { return 0; }
  // Player 0's preset 3: the world's preset timer runs or a holder is set.
  virtual bool IsPresetHeld() const { return false; }
};

// The source a manager starts with: what the characters keep of themselves
// (the running attack class and the current action's id and camera entry);
// the rest answers none.
class CCharacterCameraSource final : public IPlayerCameraSource {
 public:
  u16 GetCameraEntryIndex(const CCharacter& c) const override;
  u16 GetActionId(const CCharacter& c) const override;
  u16 GetRunningAttackClass(const CCharacter& c) const override;
};

// State word bits of the character that the cameras read.

struct SPlayerRecord {
  // Flag word bits.
  static constexpr u32 kFlagClaimed = 1u << 6;
  static constexpr u32 kFlagOverrideCharacter = 1u << 10;
  static constexpr u32 kFlagBlendSource = 1u << 12;
  static constexpr u32 kFlagLookWaits = 1u << 13;

  static constexpr i32 kSequenceCapacity = 9;

  SPlayerRecord();

  SCameraSequenceEntry sequence[kSequenceCapacity];
  u32 sequenceHasYaw = 0;
  f32 sequenceYaw = 0.0f;
  u32 sequencePriority = 0;
  i32 sequenceIndex = 0;
  i32 sequenceCount = 0;
  CGameCamera followCamera;
  CLockOnCamera lookCamera;
  CShotSequenceCamera pathCamera;
  CMotionCamera scriptCamera;
  // The follow camera's focus work: its character, the target override and
  // the override's character.
  const CCharacter* cameraCharacter = nullptr;
  const CCharacter* targetOverride = nullptr;
  const CCharacter* overrideCharacter = nullptr;
  const CCharacter* scriptCharacter = nullptr;  // shown by the script camera
  u32 lookEndAsked = 0;                          // the pad asked the running look to end
  SLookRequest pendingLook;
  CMotionCamera* blendSource = nullptr;
  const CCharacter* postedOverride = nullptr;
  const SCameraRequestEntry* postedEntry = nullptr;
  orgl::S_FLOAT_VECTOR4 lastEye{0.0f, 0.0f, 0.0f, 1.0f};
  orgl::S_FLOAT_VECTOR4 collisionEye{0.0f, 0.0f, 0.0f, 1.0f};
  orgl::S_FLOAT_VECTOR4 collisionCharacterPosition{0.0f, 0.0f, 10.0f, 1.0f};
  f32 pullInDistance = 0.0f;
  const SCameraRequestEntry* currentEntry = nullptr;
  const SCameraRequestEntry* appliedEntry = nullptr;
  u32 chainStep = 0;
  f32 targetLift = 0.0f;
  i32 mode = 0;
  u32 priority = 128;
  u32 flags = 0;
  orgl::S_FLOAT_VECTOR4 shakeVelocity{};
  orgl::S_FLOAT_VECTOR4 shakeOffset{};
  u32 shakeType = 0;
  u32 shakeUseSecondClock = 0;
  f32 shakeRemaining = 0.0f;
  f32 shakeDuration = 0.0f;
  f32 shakeAmplitude = 0.0f;
  i32 shakePriority = -1;
  f32 farClipFrom = 100000.0f;
  f32 farClipTo = 100000.0f;
  f32 farClip = 100000.0f;
  f32 farClipT = 1.0f;
};

// Camera modes.
enum : i32 {
  kCameraModeFollow = 0,
  kCameraModeLook = 1,
  kCameraModeFocus = 3,
  kCameraModePath = 10,
  kCameraModeDirect = 11,
  kCameraModeOverride = 12,
  kCameraModeEntry = 13,
};
// The record type of a player without a record.
constexpr u32 kNoPlayerRecordType = 14;

// Shake kinds.
enum : u32 {
  kShakeJitterSide = 1,
  kShakeJitterUp = 2,
  kShakeJitterSphere = 3,
  kShakeWaveZoom = 4,
  kShakeWander = 5,
  kShakeWaveZoom2 = 6,
  kShakeWaveSide = 7,
  kShakeWaveUp = 8,
};

struct SBlendRequest {
  u32 turn = 0;
  u32 keep = 0;
  f32 time = 0.0f;
};

class CPlayerDataManager {
 public:
  static constexpr u32 kNoSlot = 2;

  CPlayerDataManager();
  virtual ~CPlayerDataManager();
  CPlayerDataManager(const CPlayerDataManager&) = delete;
  CPlayerDataManager& operator=(const CPlayerDataManager&) = delete;

  // Stores the count (1 or 2); 0 for any other.
  [[nodiscard]] u32 Init(const i32* playerCount);
  void Reset();
  void Term();

  // The battle world's map of player index to record slot, the local
  // player of an online battle and the number of player views.
  void SetPlayerSlot(u32 player, u32 slot) {
    if (player < 2) m_slots[player] = slot;
  }
  void SetViewCount(u32 views) { m_viewCount = views; }
  void SetSource(IPlayerCameraSource* source) { m_source = source ? source : &m_defaultSource; }
  void SetRequestTable(SCameraRequestTable table) { m_table = table; }
  const SCameraRequestTable& GetRequestTable() const { return m_table; }
  i32 GetPlayerCount() const { return m_playerCount; }
  u32 GetCameraFailure() const { return m_cameraFailure; }

  bool HasPlayer(u32 player) const;
  // The record's type (its camera mode); 14 when the player has no record.
  u32 GetPlayerRecordType(u32 player) const;
  SPlayerRecord* GetPlayerRecord(u32 player);
  const SPlayerRecord* GetPlayerRecord(u32 player) const;
  CSceneCamera* GetCameraParams(u32 player);
  CSceneCamera* GetActiveCamera(u32 player);
  void SetAspect(u32 player, f32 aspect);
  void SetCameraMode(u32 player, i32 mode);
  void InitCameras(u32 player, const CCharacter* character, f32 aspect, u32 halfTurn, CStage* stage);
  void AttachCharacter(u32 player, const CCharacter* character, u32 snap);

  // The player's camera frame.
  void UpdateCamera(u32 player, f32 step, f32 secondStep, CStage* context);
  void ArbitrateCamera(u32 player);
  void ApplyPadInput(u32 player, f32 step);

  void ReturnToFollow(u32 player, u32 snap, const CCharacter* override, u32 resetPriority);
  u32 BlendToFollow(u32 player, const SBlendRequest& request, u32 snap, u32 capture);
  u32 StartCameraEntry(u32 player, u32 index);
  u32 StartCameraEntryAt(u32 player, const SCameraRequestEntry* entry, const CCharacter* override, u32 index);
  u32 StartDirectCamera(u32 player, const SCameraSequenceEntry& entry, u32 priority);
  u32 StartPathCamera(u32 player, const SCameraSequenceEntry& entry, u32 priority);
  u32 AdvanceSequence(u32 player);
  // Queues a step; false when the nine are taken.
  bool QueueSequenceEntry(u32 player, const SCameraSequenceEntry& entry);
  u32 RequestLook(u32 player, const SLookRequest& request, u32 priority);
  u32 StartLook(u32 player);
  u32 RequestFocus(u32 player, const SLookRequest& request, u32 priority);
  void EndFocus(u32 player);
  u32 StartFallbackOverride(u32 player);
  u32 PostCameraEntry(u32 player, const CCharacter* override, const SCameraRequestEntry* entry);
  void ClearSequence(u32 player);
  void ClearPostedEntry(u32 player);
  void ResetCollision(u32 player);
  u32 ResolveCameraCollision(u32 player, f32 step, orgl::S_FLOAT_VECTOR4* out, CStage* context);
  void ClampCameraToGround(u32 player, CStage* context);
  // Attack classes 10 and 11: preset 0 while the camera character's model
  // set's value pair (its blend factors, first minus second) lies below
  // 0.5, else 2.
  u32 SelectLookPreset(u32 player) const;
  u32 SelectLookPresetByCharacter(const CCharacter* character) const;

  void StartShake(u32 player, u32 kind, f32 frames, f32 amplitude, const orgl::S_FLOAT_VECTOR4* source,
                  u32 useSecondClock, i32 priority);
  void StepShake(u32 player, f32 dt);
  void StopShake(u32 player);

  // The character pass's post of a character's action entry for player 0.
  void PostActionCameraEntry(CCharacter& character);

 private:
  void ResetRecord(SPlayerRecord& r);
  // A character the script camera shows, or a camera entry's override
  // character, is seen in the player's view: its fade A of the view set to
  // 1.0 and fading in at 2.0, the view's hidden bit cleared.
  static void ShowInView(const CCharacter& c, u32 player);
  const CCharacter* CameraCharacter(const SPlayerRecord& r) const;
  const CCharacter* LookFromCharacter(const SPlayerRecord& r) const;
  void StepFarClip(SPlayerRecord& r, f32 step);
  void ApplyScriptBlend(SPlayerRecord& r);
  void SetTargetOverride(SPlayerRecord& r, const CCharacter* character);
  void EndOverride(SPlayerRecord& r);
  SCameraPoint PointFromCamera(const CSceneCamera& camera) const;
  static void FillPoint(SCameraPoint* point, const SCameraPoint& from);

  friend bool CreatePlayerDataManager(orgl::IMemoryAllocator*, i32, u32);
  friend void DestroyPlayerDataManager();

  orgl::IMemoryAllocator* m_allocator = nullptr;
  CCharacterCameraSource m_defaultSource;
  IPlayerCameraSource* m_source = &m_defaultSource;
  SCameraRequestTable m_table;
  SPlayerRecord m_records[2];
  i32 m_playerCount = 0;
  u32 m_slots[2] = {0, 1};
  u32 m_viewCount = 1;
  u32 m_cameraFailure = 0;
};

extern CPlayerDataManager* g_pPlayerDataManager;

// The battle world's start: the manager from `allocator` (tag 45) with one
// or two players and the stage's view count; it becomes
// g_pPlayerDataManager. False (and no manager) when the allocation fails or
// the count is not 1 or 2.
[[nodiscard]] bool CreatePlayerDataManager(orgl::IMemoryAllocator* allocator, i32 playerCount, u32 viewCount);
// The world's teardown: Term, then the manager goes back to its allocator.
void DestroyPlayerDataManager();
// The world's change of a player's character: the player's camera goes back
// to the follow camera (snap as given) and drops its sequence, unless a
// script camera of an entry shows its own character, then follows the new
// character. Nothing without a manager or a record of the slot.
void AttachPlayerDataCharacter(u32 slot, const CCharacter* character, u32 snap);

// The random unit vector of the shake: three draws of the shared generator.
void RandomUnitVector(orgl::S_FLOAT_VECTOR4* out);
