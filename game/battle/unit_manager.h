#pragma once
// The pool every character of a battle lives in: an active list walked by
// the frame passes and a free list, with per-kind limits on spawns, a queue
// for releases that must wait for the model workers, and the pools of the
// small world objects (prop models, field items, field effect items).
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "game/battle/chara_effect.h"
#include "game/battle/character.h"
#include "game/battle/node_pool.h"
#include "game/battle/pool_records.h"
#include "platform/types.h"

struct ModelDescriptor;

// A field item read back from a battle snapshot, to be re-created by the
// world.
struct SFieldItemSnapshot {
  u32 type = 0;
  orgl::S_FLOAT_VECTOR4 position{0.0f, 0.0f, 0.0f, 1.0f};
  i8 side = 0;
};

class CUnitManager {
 public:
  static constexpr u32 kBattleCharacterCount = 345;
  static constexpr u32 kMountLimit = 20;
  static constexpr u32 kLinkedLimit = 20;
  static constexpr u32 kStageLimit = 4;
  static constexpr u32 kMaxOrdinary = 300;
  static constexpr u32 kAiReserve = 4;  // ordinary places AI spawns leave to numbered ones
  static constexpr u32 kFirstSerial = 8;
  static constexpr u32 kPropModelCount = 128;
  static constexpr u32 kFieldItemCount = 32;
  static constexpr u32 kFieldEffectItemCount = 64;
  static constexpr u32 kHolderCount = 16;
  static constexpr u32 kQueueGrowth = 64;
  static constexpr size_t kFieldItemSnapshotSize = 20;

  // Which counter a character is counted by, decided from its kind flags.
  enum class Kind { kOrdinary, kMount, kLinked, kKind15, kStage };
  static Kind KindOf(const CCharacter& character);

  CUnitManager() = default;
  ~CUnitManager() { Term(); }
  CUnitManager(const CUnitManager&) = delete;
  CUnitManager& operator=(const CUnitManager&) = delete;

  // Builds `count` characters, all free, and the small pools; every
  // character takes its four attack objects from the projectile pool, so
  // that pool must exist first. False when a pool cannot be had.
  [[nodiscard]] bool Init(u32 count);
  // Releases every active character and record and frees the pools.
  void Term();

  // Ordinary spawn with an explicit number (below 4: a player slot).
  CCharacter* SpawnCharacter(u32 number, SCharacterSpawnParams* params);
  // Ordinary spawn for the AI; stops four short of the ordinary limit.
  CCharacter* SpawnAiCharacter(SCharacterSpawnParams* params, u32 setupWord, f32 scale, i32 flagA, u32 flagB);
  // A character linked to `owner`; its force slot decides the default
  // attachment.
  CCharacter* SpawnLinkedCharacter(SCharacterSpawnParams* params, CCharacter* owner);
  // Mount spawn; the mount comes first in the active list.
  CCharacter* SpawnSpecialCharacter(SCharacterSpawnParams* params);
  CCharacter* SpawnStageCharacter(SCharacterSpawnParams* params);

  // Releases at once: its kind counter drops, it is torn down and freed.
  // Only where no worker steps the character (the world's neighbour pass,
  // the flush below).
  void ReleaseCharacter(CCharacter* character, u32 releaseModel = 1);
  // The AI's deferred release: hides the character, drops its AI command
  // and keeps it active until the next flush; a non-zero request gives its
  // model back too.
  void QueueRelease(CCharacter* character, u32 request);
  // Releases every queued character once the model workers are idle; the
  // world runs it after the last frame's step jobs have ended.
  void FlushQueuedReleases();

  CPropModel* TakePropModel() { return m_propModels.Take(); }
  void ReleasePropModel(CPropModel* record);
  CFieldItem* TakeFieldItem();
  void ReleaseFieldItem(CFieldItem* record);
  CFieldEffectItem* TakeFieldEffectItem();
  void ReleaseFieldEffectItem(CFieldEffectItem* record);

  // Writes the active field items; the bytes written (4 + 20 per item).
  // Nothing is written and 0 returned when `out` is too small.
  [[nodiscard]] size_t SaveFieldItems(std::span<u8> out) const;
  // Reads a snapshot back into `items`; the bytes read, or nothing when the
  // snapshot is cut short or its count is out of range.
  [[nodiscard]] static std::optional<size_t> RestoreFieldItems(std::span<const u8> in,
                                                               std::vector<SFieldItemSnapshot>* items);

  void SetDefaultAttachment(i32 slot, u32 variant);
  u32 GetDefaultAttachment(u32 slot) const { return slot < 4 ? m_defaultAttachment[slot] : kAttachmentNone; }
  // Clears the pad input of every active player character.
  void ClearPlayerInput();
  // Clears the move input (the pad words the action choice reads) of every
  // active player character: a field event holds the player still.
  void ClearPlayerMoveInput();

  CCharacter* GetActiveHead() const { return m_characters.ActiveHead(); }
  CCharacter* GetActiveTail() const { return m_characters.ActiveTail(); }
  u32 GetActiveCount() const { return m_characters.ActiveCount(); }
  u32 GetCapacity() const { return m_characters.Capacity(); }
  u32 GetCount(Kind kind) const { return m_counts[static_cast<u32>(kind)]; }
  u32 GetLinkedCount() const { return GetCount(Kind::kLinked); }
  u32 GetNextSerial() const { return m_nextSerial; }
  size_t GetQueuedCount() const { return m_queuedReleases.size(); }
  size_t GetQueueCapacity() const { return m_queuedReleases.capacity(); }
  u32 GetPropModelCount() const { return m_propModels.ActiveCount(); }
  u32 GetFieldItemCount() const { return m_fieldItems.ActiveCount(); }
  u32 GetFieldEffectItemCount() const { return m_fieldEffectItems.ActiveCount(); }
  CFieldItem* GetFieldItemHead() const { return m_fieldItems.ActiveHead(); }
  CFieldEffectItem* GetFieldEffectItemHead() const { return m_fieldEffectItems.ActiveHead(); }
  CPropModel* GetPropModelHead() const { return m_propModels.ActiveHead(); }
  CCharacter& CharacterAt(u32 i) { return m_characters.At(i); }

 private:
  // The common frame of every spawn: take, set up, undo on failure.
  CCharacter* TakeAndSetUp(SCharacterSpawnParams* params, u32 number, bool atHead);
  void ChooseAttachment(CCharacter* character, const SCharacterSpawnParams& params, i8 forceSlot);
  u32& Count(Kind kind) { return m_counts[static_cast<u32>(kind)]; }

  TNodePool<CCharacter, &CCharacter::m_poolNext, &CCharacter::m_poolPrev> m_characters;
  std::unique_ptr<CCharaVoiceList[]> m_voiceRecords;  // one for each character
  std::unique_ptr<CCharaEffectState[]> m_effectRecords;  // one for each character
  std::vector<CCharacter*> m_queuedReleases;
  u32 m_nextSerial = kFirstSerial;
  TNodePool<CPropModel, &CPropModel::next, &CPropModel::prev> m_propModels;
  TNodePool<CFieldItem, &CFieldItem::next, &CFieldItem::prev> m_fieldItems;
  u32 m_nextFieldItemSerial = 0;
  TNodePool<CFieldEffectItem, &CFieldEffectItem::next, &CFieldEffectItem::prev> m_fieldEffectItems;
  u32 m_nextFieldEffectItemSerial = 0;
  TNodePool<SModelHolder, &SModelHolder::next, &SModelHolder::prev> m_holders;
  u32 m_counts[5] = {};
  u32 m_defaultAttachment[4] = {kAttachmentNone, kAttachmentNone, kAttachmentNone, kAttachmentNone};
};
extern CUnitManager* g_pUnitManager;

// The spawn record's model descriptor of a built descriptor: its motion set
// is the character's type, its source kind the creation kind.
SCharaModelDescriptor MakeSpawnDescriptor(const ModelDescriptor& descriptor);

// A set-up character spawned for player number `number` (0-3) takes its
// player slot, and numbers 0 and 1 become the world's player characters.
// Also run when a player's character parked at spawn is set up once its
// model is ready: otherwise it would never be the player's.
void BindPlayerSlot(CCharacter* character, u32 number, u8 setupByte);

// Gives the character its attachments unless it has some (variants 65534
// and 65535 and a character without model set: nothing).
void SetAttachmentIfNone(CCharacter* character, u16 modelClass, u32 variant);

// A copy of the leader linked to it: spawned where the leader stands, kept
// in its first free linked slot (the first when all are taken), lifted out
// of the field by `lift` and asking for its release, which the figure step
// grants when its owner's mode ends; its attachments are released except
// for model classes 27, 44 and 57. Null when the spawn fails.
CCharacter* SpawnLiftedLeaderCopy(CCharacter* leader, f32 lift);
