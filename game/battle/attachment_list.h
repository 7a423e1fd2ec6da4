#pragma once
// Weapons and props hung on a character: visual objects from one shared
// pool, chained per character in its attachment list, with a second chain
// of afterimage copies while the character leaves an afterimage.
#include <optional>
#include <span>

#include "game/battle/battle_services.h"
#include "game/battle/character_parts.h"
#include "platform/types.h"

class CAttachmentList;
struct ActionRecord;
struct MotionEntry;

// Attachment models with their own pieces: 319 draws with the stage
// environment's extra resource.
constexpr i32 kStageResourceAttachmentModel = 319;
// The resource manager's flag word: bit 17 hides new attachments, bits 8-9
// keep them updating while the body is hidden.
constexpr u32 kResourceFlagHideNewAttachments = 1u << 17;
constexpr u32 kResourceFlagsKeepAttachments = (1u << 8) | (1u << 9);

// The action record's attachment motion of channel c, and whether that
// channel blends into it; the record places neither, so no action names one.
struct SAttachmentMotionOfAction {
  bool named = false;
  u32 index = 0;
  bool blends = false;
};
[[nodiscard]] SAttachmentMotionOfAction AttachmentMotionOf(const ActionRecord* record, i8 channel);

// The wheel spin of a wheeled owner: the new wheel angle (degrees, wrapped
// to 0 at +-360) after a frame of `seconds`.
struct SWheelTravel {
  bool player = false;      // kind flag 0: the player drives it
  bool hasRecord = false;   // a current action
  u16 actionId = 0;
  u16 motionMode = 0;
  f32 horizontalSpeed = 0.0f;
  f32 distance = 0.0f;      // fourth root of the squared horizontal travel from the base position
  f32 moveSpeed = 0.0f;
  f32 statMoveSpeed = 0.0f;  // GetStatMoveSpeed
  f32 statusSpeedFactor = 1.0f;
};
[[nodiscard]] f32 SpinWheel(f32 angle, const SWheelTravel& travel, f32 seconds);
// Rows 0 and 1 of the wheel's joint matrix turned about the owner's yaw
// axis by `angle` degrees.
void TurnWheelRows(orgl::S_FLOAT_MATRIX44* wheel, f32 angleDegrees, const orgl::S_FLOAT_VECTOR4& facing);

// An attachment entry of the model table (32 bytes).
struct AttachmentEntry {
  static constexpr size_t kSize = 32;
  static constexpr u8 kFlagStandsInForBody = 1u << 3;
  static constexpr i16 kJointOfSlotBase = 64;

  u16 key = 0;
  i8 slot = -1;     // 0-7; other values: no slot
  i8 channel = -1;  // motion channel; negative: no motion
  i16 joint = -1;   // negative hides; 64 and above: a joint of another slot's model
  f32 scale = 1.0f;
  f32 alpha = 1.0f;
  u8 flags = 0;
  i16 defaultMotion = 0;
};
[[nodiscard]] std::optional<AttachmentEntry> ReadAttachmentEntry(std::span<const u8> bytes);

// A placement override entry (16 bytes) of the model table's override
// table {u32 count, entries from offset 16}.
struct AttachmentOverride {
  static constexpr size_t kSize = 16;
  static constexpr size_t kTableHeader = 16;

  u16 key = 0;
  i8 stateId = 0;
  u8 channel = 0;
  u16 joint = 0;
  f32 scale = 1.0f;
  f32 alpha = 1.0f;
};
// The first override of `key` and `channel` for `stateId`; nothing when none
// matches. Entries beyond the table's bytes are never read.
[[nodiscard]] std::optional<AttachmentOverride> FindAttachmentOverride(std::span<const u8> table, u16 key,
                                                                       i8 channel, i8 stateId);

// Where a joint number puts an object: on the body (slot -1) or on the
// model of another slot.
struct AttachmentJoint {
  i32 slot = -1;
  i32 joint = 0;
};
inline AttachmentJoint ResolveAttachmentJoint(i16 joint) {
  if (joint < AttachmentEntry::kJointOfSlotBase) return {-1, joint};
  const i32 j = joint - AttachmentEntry::kJointOfSlotBase;
  return {j / 64, j % 64};
}

// What the attachment list asks of the game's model table.
class IAttachmentModelTable {
 public:
  virtual ~IAttachmentModelTable() = default;
  // The attachment entries of a class, at most 8; the count.
  virtual u32 CollectEntries(u16 classId, const AttachmentEntry* out[8]) = 0;
  // The model id of a class's entry i for a variant; negative when none.
  virtual i32 GetEntryModelId(u16 classId, u32 entry, u32 variant) = 0;
  virtual bool IsModelLoaded(i32 modelId) = 0;
  // The placement override table ({u32 count, entries from offset 16});
  // empty: no overrides.
  virtual std::span<const u8> GetOverrideTable() = 0;
};

// A visual holder as an attachment: a link in a chain and what it shows.
class CVisualObject : public CCharaVisual {
 public:
  // Empties the holder and forgets the list and entry.
  void Release();
  // Shows `modelId` for `list`; nothing when the model is not loaded.
  void LoadModel(const AttachmentEntry* entry, CAttachmentList* list, i32 modelId, u32 param);
  // Puts the model on its parent's joint for this frame (the body's, or a
  // slot model's for joints from 64): visibility, colour and matrices into
  // the draw-side view block, posed by its class motion in step with the
  // body's (the bind pose without one). 1 when the object stands in for the
  // body (entry flag bit 3) and is not hidden. A placement override of the
  // state id (0: none) gives the joint, scale and alpha instead of the
  // entry; `record` is the owner's current action (null: none).
  u32 Update(f32 seconds, const ActionRecord* record, i8 stateId, u32 shown);
  // This afterimage object shows `main`'s pose in a flat colour: with
  // `copyPose` it takes main's joint matrices and root again (its body
  // model's bone matrices are then those joints), otherwise it keeps the
  // pose it has; its parts are main's. Nothing but an empty part mask
  // unless both have model sets, neither is detached and this one is drawn.
  void CopyForAfterimage(const CVisualObject& main, const f32 colour[3], f32 alpha, bool copyPose);

  CVisualObject* next = nullptr;
  CAttachmentList* ownerList = nullptr;  // null while free
  const AttachmentEntry* descriptor = nullptr;
  std::optional<AttachmentOverride> override;  // of the last state id asked
};

// The 512 visual objects of a battle.
class CVisualObjectPool {
 public:
  static constexpr u32 kCount = 512;

  // The pool, created when there is none.
  static CVisualObjectPool* Create();
  static void Destroy();

  // The first n free objects as one chain; null for 0 or more than are free.
  CVisualObject* TakeChain(u32 n);
  // Empties every object of a chain and puts the chain back at the head of
  // the free list.
  void GiveBack(CVisualObject* chain);
  u32 FreeCount() const { return m_freeCount; }
  CVisualObject* FreeHead() const { return m_freeHead; }
  CVisualObject& At(u32 i) { return m_objects[i]; }

 private:
  CVisualObject m_objects[kCount];
  CVisualObject* m_freeHead = nullptr;
  u32 m_freeCount = 0;
};
extern CVisualObjectPool* g_pVisualObjectPool;

class CAttachmentList {
 public:
  static constexpr u32 kSlotCount = 8;
  static constexpr u32 kFlagSetUp = 1u << 0;
  static constexpr u32 kFlagShown = 1u << 1;
  static constexpr u32 kFlagBodyHidden = 1u << 2;
  static constexpr u32 kFlagSpecialVariant = 1u << 3;

  // Takes a chain of objects for the class's entries and loads their models.
  // False without a pool or when the pool cannot give the chain.
  [[nodiscard]] bool SetUp(CCharacter* character, u16 classId, u16 variant, u32 modelParam, bool hideNew = false);
  CVisualObject* FindBySlot(i32 slot) const;
  void SetShown(u32 flag);
  // Hides and detaches every object of both chains.
  void HideAll();
  // Gives both chains back to the pool.
  void ReleaseAll();
  // 0: the afterimage objects are detached; otherwise given back.
  void DropAfterimage(u32 release);
  // Once a frame: every object on its joint; the wheel of a wheeled owner
  // spun by its travel; while one stands in for the body, the owner's two
  // visuals are hidden (state word A bit 6).
  void Update(f32 seconds);
  // The afterimage chain: refreshed from the main objects' poses when both
  // chains exist, else built anew for the class's entries (parts in the
  // draw style, drawn where the main object and the body are).
  void BuildAfterimage(u8 style);
  // Every afterimage object follows its main object's pose while b > a.
  void UpdateAfterimage(const f32 colour[3], f32 alpha, f32 a, f32 b);

  bool IsSetUp() const { return (flags & kFlagSetUp) != 0; }

  CCharaModelSet* slotModels[kSlotCount] = {};
  CCharacter* owner = nullptr;
  const MotionEntry* classMotionTable = nullptr;
  u16 classMotionCount = 0;
  u16 objectCount = 0;
  u32 flags = 0;
  CVisualObject* objects = nullptr;
  CVisualObject* afterimageObjects = nullptr;
  u32 modelParam = 0;
  u16 classId = 0;
  u16 listVariant = 65535;
};
