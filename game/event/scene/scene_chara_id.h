#pragma once
// Scene character ids: a 16-bit id names either a person, whose model
// follows the campaign and the players' choices, or a generic model built
// from a visual spec. The mapping works over the static game-data tables,
// which it reads through ISceneCharaTables.
#include "game/event/scene/event_scene.h"
#include "platform/types.h"

struct ModelEntry;

// The game-data lookups the mapping needs. Positions are -1 when absent.
class ISceneCharaTables {
 public:
  static constexpr u32 kMaxGroupEntries = 8;
  virtual ~ISceneCharaTables() = default;
  // Index of the model record whose id is `id`.
  virtual i32 FindModelRecord(u32 id) = 0;
  // Byte 3 of model record `index`.
  virtual u8 GetModelRecordKind(u32 index) = 0;
  // Position of the id in the visual list, the person list, the special list.
  virtual i32 FindVisual(u32 id) = 0;
  virtual i32 FindPerson(u32 id) = 0;
  virtual i32 FindSpecial(u32 id) = 0;
  // Follower-kind byte of person-list position k.
  virtual u8 GetFollowerKind(u32 k) = 0;
  // Person id of officer-map entry m (388-827); 65535 none.
  virtual u16 GetOfficerPerson(u32 m) = 0;
  // The signed variant byte of the person's roster record.
  virtual i8 GetRosterVariant(u32 person) = 0;
  // Person of player slot 0 or 1.
  virtual u32 GetPlayerPerson(u32 slot) = 0;
  // The person's current model (following the campaign), and its default
  // model from the person table's default-model record.
  virtual u16 GetCurrentModel(u32 person) = 0;
  virtual u16 GetDefaultModel(u32 person) = 0;
  // Whether either global model switch is set.
  virtual bool IsModelSwitchSet() = 0;
  // Up to 8 model entries of person group g (0-112).
  virtual u32 CollectGroupEntries(u32 group, const ModelEntry* out[kMaxGroupEntries]) = 0;
  // Item of the person's equipment slot 0-19; false when the slot is not valid.
  virtual bool GetEquipItem(u32 person, u32 slot, u32* item) = 0;
  // Whether the item is an add-on weapon or has an element; its element slot.
  virtual bool GetItemElement(u32 item, u32* element) = 0;
};

// The visual spec words {kind, visual index, variant, 0}. Kind 6 and the
// visual index 1612 (past the visual list) are the empty spec's.
struct SceneCharaVisualSpec {
  static constexpr u32 kNoKind = 6, kNoVisual = 1612;
  u32 kind = kNoKind;
  u32 visual = kNoVisual;
  u32 variant = 0;
  u32 zero = 0;
};

constexpr u16 kNoSceneChara = 65535;

// generic = 1: `value` is a model record index to build from a visual spec;
// 0: a model id. 65535: unresolved.
void ResolveSceneCharaId(u32* generic, u16* value, u16 id, u32 variantFlag, ISceneCharaTables& tables);
// The record's kind and the id's visual index come from data: a kind past
// the last creation route or an index past the visual list is the empty
// spec's, which actor creation refuses before it picks a route or a record.
void GetSceneCharaVisualSpec(SceneCharaVisualSpec* out, u16 id, u32 recordIndex, i16 variantOverride,
                             ISceneCharaTables& tables);
u16 GetSceneCharaModelId(u32 person, u32 variantFlag, ISceneCharaTables& tables);
u32 ResolveGenericOfficerModel(u32 id, u32 variantFlag, ISceneCharaTables& tables);
// 70 = none.
u32 RemapSceneCharaIndex(u32 index);
u32 ResolveEquipModelId(u32 model, u32 variantFlag, ISceneCharaTables& tables);
bool HasSceneCharaBoneFollowers(u32 id, ISceneCharaTables& tables);

// The tables the event scene's resolver reads; null until the game data
// owner installs them (the scene then keeps its plain-model fallback).
extern ISceneCharaTables* g_pSceneCharaTables;
// The resolver to install with CEventScene::SetCharaResolver: reads
// g_pSceneCharaTables, the scene's from-field word as the variant flag and
// the slot's variant as the visual spec's variant override (65535 none).
EventResolvedChara ResolveEventSceneChara(u16 id, u16 variant, u32 fromField);
