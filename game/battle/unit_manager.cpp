/*
 * Hands out battle characters and small world objects from fixed pools, counts characters by kind,
 * and takes them back at once or through a queue. A spawn checks its kind's limit, takes a free
 * record, runs Setup on it and raises the counter only after that succeeds. The release reads the
 * kind back from the character's flag bits to find the counter to lower, so spawn and release must
 * agree on those bits. Queued characters stay in the active list, hidden, until the flush passes
 * them on to the ordinary release. The world's linked spawns go through the global manager and
 * then copy the owner's state onto the new character.
 */
#include "game/battle/unit_manager.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "engine/core/model_update_system.h"
#include "engine/scene/scene_context.h"
#include "game/battle/battle_param_tables.h"
#include "game/data/game_data_files.h"
#include "game/battle/character_state_bits.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/projectile.h"

// Stays null until a manager is installed; the linked spawns further down test it and give back
// null.
CUnitManager* g_pUnitManager = nullptr;

namespace {

// Kind flag bits that decide a character's counter, in deciding order.

// Model-set flag bits a stage-placed character drops.
constexpr u32 kModelStageClear = kModelDisplayLinkHidden1 | kModelDisplayLinkHidden2;
// Model-set flags of a hidden and detached model.
constexpr u32 kModelDrawn = 1u << 0;
constexpr u32 kModelShadow = 1u << 11;
constexpr u32 kModelDetached = 1u << 15;

// Touches three bits and keeps the rest: flags 0x801 become 0x8000. Null is accepted because a
// queued character may lack a body or afterimage model set.
void HideModel(CCharaModelSet* model) {
  if (!model) return;
  model->flags &= ~(kModelDrawn | kModelShadow);
  model->flags |= kModelDetached;
}

// Goes through memcpy because a snapshot position need not be aligned for a u32. The bytes land in
// the machine's own order, so reader and writer must share it.
void PutU32(u8* out, u32 v) { std::memcpy(out, &v, 4); }
void PutF32(u8* out, f32 v) { std::memcpy(out, &v, 4); }
u32 GetU32(const u8* in) {
  u32 v;
  std::memcpy(&v, in, 4);
  return v;
}
f32 GetF32(const u8* in) {
  f32 v;
  std::memcpy(&v, in, 4);
  return v;
}

// What the pool adds to the character's own release: a queued request to
// give the model back counts as the flag.
void TerminateCharacter(CCharacter* character, u32 releaseModel) {
  assert(character);
  // The || binds tighter than the ?:, so the argument is 1 when either side asks for it:
  // releaseModel 0 with a queued request of 3 still gives 1.
  character->ReleaseResources(releaseModel != 0 || character->m_shot.releaseRequest != 0 ? 1 : 0);
  // The record will be handed out again, and a request left here would count at the release of its
  // next user.
  character->m_shot.releaseRequest = 0;
}

// A character's own lights: three 32-byte and one 48-byte light in use and
// the ambient row; the first two 32-byte lights and the 48-byte light's
// second half start as {0, -1.0, 0, 0} (no light).
bool CreateCharacterLights(CCharacter* c, orgl::IMemoryAllocator* heap) {
  constexpr u32 kCharacterLights = 0x9003;
  orgl::CSceneContext* set = orgl::CSceneContext::Create(kCharacterLights, heap);
  if (!set) return false;
  constexpr orgl::S_FLOAT_VECTOR4 kNoLight{0.0f, -1.0f, 0.0f, 0.0f};
  static_assert(sizeof(kNoLight) == 16);
  // Three lights of two vectors each, 2 x 16 = 32 bytes. Zero filling covers the second vectors
  // and the whole third light.
  orgl::S_FLOAT_VECTOR4 directional[3][2] = {};
  directional[0][0] = directional[1][0] = kNoLight;
  // Passes the first row as the start of six vectors in a row; light n begins at vector 2n.
  set->SetLights0(3, directional[0]);
  orgl::S_FLOAT_VECTOR4 hemisphere[3] = {};
  hemisphere[1] = kNoLight;
  set->SetLights3(1, hemisphere);
  const f32 noAmbient[4] = {};
  set->SetAmbient(noAmbient);
  // Stored only once the set is filled. The character holds it through releases and respawns until
  // Term gives it back.
  c->m_lightSet = set;
  return true;
}

}  // namespace

// The first matching bit wins, so the order of the tests matters. A linked character that copied
// kCharaKindReleaseAfterEvent from its owner still counts as kLinked, the counter its spawn
// raised.
CUnitManager::Kind CUnitManager::KindOf(const CCharacter& character) {
  const u32 flags = character.m_kindFlags;
  if (flags & kCharaKindSpecial) return Kind::kMount;
  if (flags & kCharaKindNoGroundStep) return Kind::kLinked;
  if (flags & kCharaKindReleaseAfterEvent) return Kind::kKind15;
  if (flags & kCharaKindEvent) return Kind::kStage;
  return Kind::kOrdinary;
}

// Runs Term first, so it may be called again on a manager in use, and ends in Term on each
// reported failure. The serial counters are not reset and run on across a second call.
bool CUnitManager::Init(u32 count) {
  Term();
  // The nothrow form turns a failed allocation into null, which the check below reports as false.
  m_voiceRecords.reset(new (std::nothrow) CCharaVoiceList[count]);
  m_effectRecords.reset(new (std::nothrow) CCharaEffectState[count]);
  if (!m_voiceRecords || !m_effectRecords || !m_characters.Init(count)) {
    Term();
    return false;
  }
  if (!m_fieldItems.Init(kFieldItemCount) || !m_fieldEffectItems.Init(kFieldEffectItemCount) ||
      !m_propModels.Init(kPropModelCount) || !m_holders.Init(kHolderCount)) {
    Term();
    return false;
  }
  // Every character keeps its four attack objects, its voice record and its
  // effect record (the state effects it shows) for the whole battle.
  for (u32 i = 0; i < count; ++i) {
    m_characters.At(i).ReserveProjectiles();
    // These pointers hold until Term frees the arrays; nothing resizes them in between.
    m_characters.At(i).m_voiceRecord = &m_voiceRecords[i];
    m_characters.At(i).m_effectStateRecord = &m_effectRecords[i];
    // The battle starts with no condition held: every state effect is chosen anew.
    ResetEffectState(&m_effectRecords[i]);
  }
  // Without a main heap the characters go without a light set and Init still succeeds; Term tests
  // for the null.
  if (orgl::IMemoryAllocator* heap = GetGameDataMainHeap()) {
    for (u32 i = 0; i < count; ++i) {
      if (!CreateCharacterLights(&m_characters.At(i), heap)) {
        Term();
        return false;
      }
    }
  }
  for (u32& c : m_counts) c = 0;
  // Wipes the slot defaults, so SetDefaultAttachment has to be called after Init to have an
  // effect.
  for (u32& a : m_defaultAttachment) a = kAttachmentNone;
  // Room for 345 entries whatever `count` is, so queueing that many never moves the vector.
  if (m_queuedReleases.capacity() < kBattleCharacterCount) m_queuedReleases.reserve(kBattleCharacterCount);
  m_queuedReleases.clear();
  return true;
}

// Each loop takes the active head until there is none, which ends only because the release unlinks
// that record. Also runs from the destructor and at the start of Init, when there may be nothing
// to release.
void CUnitManager::Term() {
  // The queue holds bare pointers to pooled characters, so it is emptied before they are released.
  m_queuedReleases.clear();
  while (SModelHolder* h = m_holders.ActiveHead()) {
    h->model = nullptr;
    (void)m_holders.Release(h);
  }
  m_holders.Term();
  while (CPropModel* p = m_propModels.ActiveHead()) ReleasePropModel(p);
  m_propModels.Term();
  while (CFieldItem* f = m_fieldItems.ActiveHead()) ReleaseFieldItem(f);
  m_fieldItems.Term();
  while (CFieldEffectItem* f = m_fieldEffectItems.ActiveHead()) ReleaseFieldEffectItem(f);
  m_fieldEffectItems.Term();
  while (CCharacter* c = m_characters.ActiveHead()) ReleaseCharacter(c, 1);
  // Own attack objects go back to the projectile pool with the characters.
  for (u32 i = 0; i < m_characters.Capacity(); ++i) {
    // Walks the whole capacity and not the active list, since free characters keep their
    // projectiles and light set too. It must come before the pool's own Term, after which the
    // records cannot be reached.
    CCharacter& c = m_characters.At(i);
    c.ReleaseProjectiles();
    if (c.m_lightSet) orgl::ReleaseResourceRef(c.m_lightSet);
    c.m_lightSet = nullptr;
  }
  m_characters.Term();
  // Freed after the characters, whose record pointers lead into these two arrays.
  m_voiceRecords.reset();
  m_effectRecords.reset();
  for (u32& c : m_counts) c = 0;
}

// Callers raise their counter and serial after this returns, so the failure path only has to put
// the record back and tear it down.
CCharacter* CUnitManager::TakeAndSetUp(SCharacterSpawnParams* params, u32 number, bool atHead) {
  CCharacter* character = m_characters.Take(atHead);
  if (!character) return nullptr;
  if (!character->Setup(*params, number, 0, 0, 1.0f, 0, 0)) {
    (void)m_characters.Release(character);
    TerminateCharacter(character, 1);
    return nullptr;
  }
  return character;
}

// Only kAttachmentForceDefault looks at the slot: with slot 2 defaulting to 7 it becomes 7. For a
// slot outside 0-3, such as -1, it stays as it is and SetAttachmentIfNone then does nothing with
// it.
void CUnitManager::ChooseAttachment(CCharacter* character, const SCharacterSpawnParams& params, i8 forceSlot) {
  u32 variant = params.model.attachmentVariant;
  if (variant == kAttachmentForceDefault && forceSlot >= 0 && forceSlot < 4) variant = m_defaultAttachment[forceSlot];
  if (variant != kAttachmentNone) SetAttachmentIfNone(character, params.model.modelClass, variant);
}

// Demands a character whose setup is complete, which is why SpawnCharacter tests the same active
// bit before calling. Numbers 2 and 3 get the player bit and slot but are not registered with the
// world.
void BindPlayerSlot(CCharacter* character, u32 number, u8 setupByte) {
  assert(character && (character->m_stateA & kCharaStateAActive));
  if (number >= 4) return;
  character->m_kindFlags |= kCharaKindPlayer;
  character->m_playerSlot = static_cast<i16>(number);
  if (number < 2 && g_pBattleWorld) g_pBattleWorld->RegisterPlayerCharacter(character, number, setupByte != 0, 1);
}

// The caller's number is used as it stands and m_nextSerial does not move.
CCharacter* CUnitManager::SpawnCharacter(u32 number, SCharacterSpawnParams* params) {
  assert(params);
  if (static_cast<i32>(GetCount(Kind::kOrdinary)) >= static_cast<i32>(kMaxOrdinary)) return nullptr;
  // Written before Setup, because the character's own copy of the params must already hold it.
  params->isPlayerSlot = number < 4 ? 1 : 0;
  CCharacter* character = TakeAndSetUp(params, number, false);
  if (!character) return nullptr;
  // A character that is not active yet skips the binding and the attachment here but is counted
  // all the same.
  if (character->m_stateA & kCharaStateAActive) {
    BindPlayerSlot(character, number, params->playerSetupByte);
    character->ResetReservedProjectiles();
    ChooseAttachment(character, *params, params->forceSlot);
  }
  ++Count(Kind::kOrdinary);
  return character;
}

CCharacter* CUnitManager::SpawnAiCharacter(SCharacterSpawnParams* params, u32 /*setupWord*/, f32 scale, i32 flagA,
                                           u32 /*flagB*/) {
  assert(params);
  // The reserve is added before comparing: at 296 ordinary characters 296 + 4 reaches 300 and the
  // AI is refused, while SpawnCharacter still has four places.
  if (static_cast<i32>(GetCount(Kind::kOrdinary) + kAiReserve) >= static_cast<i32>(kMaxOrdinary)) return nullptr;
  params->isPlayerSlot = 0;
  CCharacter* character = m_characters.Take(false);
  if (!character) return nullptr;
  // Calls Setup itself instead of using TakeAndSetUp, because scale and flagA have to be passed
  // on.
  if (!character->Setup(*params, m_nextSerial, 0, 0, scale, flagA, 0)) {
    (void)m_characters.Release(character);
    TerminateCharacter(character, 1);
    return nullptr;
  }
  character->ResetReservedProjectiles();
  // Moves only after a successful Setup, so refused spawns use up no serial.
  ++m_nextSerial;
  ++Count(Kind::kOrdinary);
  // No slot default is looked up for AI spawns; kAttachmentForceDefault passes through and gives
  // no attachment.
  if ((character->m_stateA & kCharaStateAActive) && params->model.attachmentVariant != kAttachmentNone) {
    SetAttachmentIfNone(character, params->model.modelClass, params->model.attachmentVariant);
  }
  return character;
}

CCharacter* CUnitManager::SpawnLinkedCharacter(SCharacterSpawnParams* params, CCharacter* owner) {
  assert(params && owner);
  if (GetCount(Kind::kLinked) >= kLinkedLimit) return nullptr;
  CCharacter* character = TakeAndSetUp(params, m_nextSerial, false);
  if (!character) return nullptr;
  character->ResetReservedProjectiles();
  ++m_nextSerial;
  // The slot comes from the owner's spawn params; the forceSlot in the new character's params is
  // not read for this.
  if (character->m_stateA & kCharaStateAActive) ChooseAttachment(character, *params, owner->m_spawnParams.forceSlot);
  // Makes KindOf answer kLinked at the release, matching the counter raised on the next line.
  character->m_kindFlags |= kCharaKindNoGroundStep;
  ++Count(Kind::kLinked);
  return character;
}

CCharacter* CUnitManager::SpawnSpecialCharacter(SCharacterSpawnParams* params) {
  assert(params);
  // Written ahead of the limit check, so the caller's params keep the mount kind even when the
  // spawn is refused.
  params->model.spawnKind = kSpawnKindMount;
  if (GetCount(Kind::kMount) >= kMountLimit) return nullptr;
  // Taken at the head of the active list. The kind bit KindOf looks for is not set in this
  // function, so it has to come out of Setup, which receives the mount spawn kind.
  CCharacter* character = TakeAndSetUp(params, m_nextSerial, true);
  if (!character) return nullptr;
  character->ResetReservedProjectiles();
  ++m_nextSerial;
  ++Count(Kind::kMount);
  return character;
}

CCharacter* CUnitManager::SpawnStageCharacter(SCharacterSpawnParams* params) {
  assert(params);
  params->isPlayerSlot = 0;
  if (GetCount(Kind::kStage) >= kStageLimit) return nullptr;
  CCharacter* character = TakeAndSetUp(params, m_nextSerial, false);
  if (!character) return nullptr;
  character->ResetReservedProjectiles();
  ++m_nextSerial;
  // Without this bit the release would lower the ordinary counter instead of the stage one.
  character->m_kindFlags |= kCharaKindEvent;
  ++Count(Kind::kStage);
  if (CCharaModelSet* model = character->GetModel()) model->flags &= ~kModelStageClear;
  return character;
}

void CUnitManager::ReleaseCharacter(CCharacter* character, u32 releaseModel) {
  // A character that is not in the active list (null, foreign, or already
  // free) is left alone: unlinking it again would corrupt both lists.
  if (!m_characters.IsActive(character)) return;
  // Decided before the switch clears the deciding bit, after which KindOf would give another
  // answer.
  const Kind kind = KindOf(*character);
  u32& count = Count(kind);
  // Keeps the counter from wrapping to 4294967295, which the unsigned limit checks would read as
  // full. No spawn here raises the kKind15 counter, so a release of that kind depends on this
  // test.
  if (count > 0) --count;
  switch (kind) {
    case Kind::kMount:
      character->m_kindFlags &= ~kCharaKindSpecial;
      break;
    case Kind::kKind15:
      character->m_kindFlags &= ~kCharaKindReleaseAfterEvent;
      break;
    case Kind::kStage:
      character->m_kindFlags &= ~kCharaKindEvent;
      break;
    default: break;  // the linked bit stays
  }
  TerminateCharacter(character, releaseModel);
  // Nothing of the world may keep pointing at a free record.
  if (g_pBattleWorld) g_pBattleWorld->ForgetCharacter(character);
  (void)m_characters.Release(character);
}

void CUnitManager::QueueRelease(CCharacter* character, u32 request) {
  if (!m_characters.IsActive(character)) return;
  // A request of 0 leaves an earlier non-zero one standing.
  if (request != 0) character->m_shot.releaseRequest = request;
  const size_t size = m_queuedReleases.size();
  const size_t capacity = m_queuedReleases.capacity();
  // Grows by whole blocks of 64: with 345 entries in a capacity of 345, need is 1, (1 + 63) / 64 *
  // 64 gives 64, and the new capacity is 409.
  if (size + 1 > capacity) {
    const size_t need = size - capacity + 1;
    m_queuedReleases.reserve(capacity + (need + kQueueGrowth - 1) / kQueueGrowth * kQueueGrowth);
  }
  m_queuedReleases.push_back(character);
  HideModel(character->m_bodyVisual.modelSet);
  HideModel(character->m_afterimageVisual.modelSet);
  character->m_attachments.HideAll();
  character->m_stats.aiCommand = nullptr;
  // Only the target is forgotten now; ForgetCharacter follows at the real release.
  if (g_pBattleWorld) g_pBattleWorld->ForgetTarget(character);
}

void CUnitManager::FlushQueuedReleases() {
  if (m_queuedReleases.empty()) return;
  // Has to come before the loop, since the workers may still be using the models about to be given
  // back.
  if (orgl::g_pModelUpdateSystem) orgl::g_pModelUpdateSystem->Sync();
  // A character queued twice is released once, because the second call finds it no longer active.
  // ReleaseCharacter does not touch the queue, so the loop's iterators stay valid.
  for (CCharacter* character : m_queuedReleases) ReleaseCharacter(character, 1);
  m_queuedReleases.clear();
}

void CUnitManager::ReleasePropModel(CPropModel* record) {
  if (!m_propModels.IsActive(record)) return;
  record->Release();
  (void)m_propModels.Release(record);
}

CFieldItem* CUnitManager::TakeFieldItem() {
  CFieldItem* record = m_fieldItems.Take();
  // An empty pool uses up no serial, and a reused record gets a new one: after items 0 to 31,
  // releasing one and taking again gives 32.
  if (record) record->serial = m_nextFieldItemSerial++;
  return record;
}

void CUnitManager::ReleaseFieldItem(CFieldItem* record) {
  if (!m_fieldItems.IsActive(record)) return;
  record->Release();
  (void)m_fieldItems.Release(record);
}

CFieldEffectItem* CUnitManager::TakeFieldEffectItem() {
  CFieldEffectItem* record = m_fieldEffectItems.Take();
  if (record) record->serial = m_nextFieldEffectItemSerial++;
  return record;
}

void CUnitManager::ReleaseFieldEffectItem(CFieldEffectItem* record) {
  if (!m_fieldEffectItems.IsActive(record)) return;
  record->Release();
  (void)m_fieldEffectItems.Release(record);
}

// Stores the count, then type, x, y, z and side as 4 bytes each. Three items take 4 + 3 * 20 = 64
// bytes. The w of the position is not stored.
size_t CUnitManager::SaveFieldItems(std::span<u8> out) const {
  const size_t need = 4 + kFieldItemSnapshotSize * m_fieldItems.ActiveCount();
  if (out.size() < need) return 0;
  u8* cursor = out.data();
  PutU32(cursor, m_fieldItems.ActiveCount());
  cursor += 4;
  for (const CFieldItem* item = m_fieldItems.ActiveHead(); item; item = item->next) {
    PutU32(cursor, item->type);
    PutF32(cursor + 4, item->position.x);
    PutF32(cursor + 8, item->position.y);
    PutF32(cursor + 12, item->position.z);
    // Widened through i32 to keep the sign: -2 is stored as 0xFFFFFFFE.
    PutU32(cursor + 16, static_cast<u32>(static_cast<i32>(item->side)));
    cursor += kFieldItemSnapshotSize;
  }
  return need;
}

std::optional<size_t> CUnitManager::RestoreFieldItems(std::span<const u8> in, std::vector<SFieldItemSnapshot>* items) {
  assert(items);
  if (in.size() < 4) return std::nullopt;
  const i32 count = static_cast<i32>(GetU32(in.data()));
  // Zero or a negative count means an empty snapshot, of which only the 4 count bytes are used.
  if (count < 1) return size_t{4};
  // More items than the pool holds cannot come from a save of it.
  if (static_cast<u32>(count) > kFieldItemCount) return std::nullopt;
  // With the count held to 32 this is at most 644, so it cannot overflow.
  const size_t need = 4 + kFieldItemSnapshotSize * static_cast<size_t>(count);
  if (in.size() < need) return std::nullopt;
  const u8* cursor = in.data() + 4;
  for (i32 i = 0; i < count; ++i, cursor += kFieldItemSnapshotSize) {
    SFieldItemSnapshot item;
    item.type = GetU32(cursor);
    item.position = {GetF32(cursor + 4), GetF32(cursor + 8), GetF32(cursor + 12), 1.0f};
    // The low byte alone restores the sign: 0xFFFFFFFE becomes -2.
    item.side = static_cast<i8>(GetU32(cursor + 16));
    // Appends; entries already in the caller's vector stay.
    items->push_back(item);
  }
  return need;
}

// Matters to later spawns only; characters already out keep what they have. A slot outside 0-3 is
// ignored.
void CUnitManager::SetDefaultAttachment(i32 slot, u32 variant) {
  if (slot >= 0 && slot < 4) m_defaultAttachment[slot] = variant;
}

void CUnitManager::ClearPlayerInput() {
  for (CCharacter* c = m_characters.ActiveHead(); c; c = c->m_poolNext) {
    if (c->m_kindFlags & kCharaKindPlayer) c->m_commands = SCharaPlayerCommands{};
  }
}

void CUnitManager::ClearPlayerMoveInput() {
  for (CCharacter* c = m_characters.ActiveHead(); c; c = c->m_poolNext) {
    if (!(c->m_kindFlags & kCharaKindPlayer)) continue;
    // Leaves m_commands alone, which is what ClearPlayerInput resets.
    c->ClearControlBlock();
  }
}

void SetAttachmentIfNone(CCharacter* character, u16 modelClass, u32 variant) {
  assert(character);
  if (variant == kAttachmentForceDefault || variant == kAttachmentNone) return;
  if (!character->GetModel() || character->m_attachments.IsSetUp()) return;
  // Set before SetUp and kept whatever SetUp returns, as its result is dropped.
  if (variant == kAttachmentSpecial) character->m_stats.flags |= kCharaStatsAttachVariant;
  (void)character->m_attachments.SetUp(character, modelClass, static_cast<u16>(variant),
                                       character->m_spawnParams.model.param);
}

// Takes only the model from the owner's params; fields other than position, facing and model keep
// their defaults.
CCharacter* CBattleWorld::SpawnLinkedCharacter(CCharacter* owner, const orgl::S_FLOAT_VECTOR4 pose[2], u32 value,
                                               i32 kind, u64 value2) {
  assert(owner);
  SCharacterSpawnParams params;
  params.position = pose[0];
  params.facing = pose[1];
  params.model = owner->m_spawnParams.model;
  return SpawnLinkedCharacter(owner, params, value, kind, value2);
}

CCharacter* CBattleWorld::SpawnLinkedCharacter(CCharacter* owner, const SCharacterSpawnParams& record, u32 value,
                                               i32 kind, u64 value2) {
  assert(owner);
  if (!g_pUnitManager) return nullptr;
  SCharacterSpawnParams params = record;
  const orgl::S_FLOAT_VECTOR4 pose[2] = {params.position, params.facing};
  // Drops the kind that came with the owner's descriptor, so that Setup does not see a mount
  // owner's spawn kind on a linked character.
  params.model.spawnKind = 0;
  CCharacter* chara = g_pUnitManager->SpawnLinkedCharacter(&params, owner);
  if (!chara) return nullptr;
  chara->m_spawnRecord.logicalPosition = pose[0];
  chara->m_link.kind = static_cast<u32>(kind);
  if (kind == 1 || kind == 2 || kind == 4) chara->m_stateA |= kCharaStateALinkedFigure;
  chara->m_link.owner = owner;
  chara->m_link.value = value;
  chara->m_link.value2 = value2;
  // Current and previous positions all start equal, so the first step sees no movement from
  // wherever the record was last used.
  chara->m_position = pose[0];
  chara->m_groundPosition = pose[0];
  chara->m_previousPosition = pose[0];
  chara->m_motion.movedDistance = 0.0f;
  chara->m_previousGroundPosition = pose[0];
  chara->m_facing = pose[1];
  if (kind == 4) chara->m_kindFlags |= kCharaKindLinked4;
  chara->m_behaviour.linkWord = owner->m_behaviour.linkWord;
  // Projectiles stay with the pooled record and may still name an owner from its earlier use.
  for (CProjectile* p = chara->m_projectiles.first; p; p = p->listNext) p->SetOwner(chara);
  std::copy(std::begin(owner->m_stats.aiParamWords), std::end(owner->m_stats.aiParamWords), chara->m_stats.aiParamWords);
  CCharaModelSet* model = chara->GetModel();
  constexpr u32 kHidden = kModelDisplayLinkHidden1 | kModelDisplayLinkHidden2;
  if (owner->m_kindFlags & kCharaKindPlayer) {
    chara->m_kindFlags |= kCharaKindLinkedFromPlayer;
    if (model) model->flags &= ~kHidden;
  }
  constexpr u32 kFromOwner = kCharaKindFromOwner | kCharaKindReleaseAfterEvent;
  // Replaces both bits instead of adding to them, so a bit left from the record's earlier use goes
  // away when the owner lacks it.
  chara->m_kindFlags = (chara->m_kindFlags & ~kFromOwner) | (owner->m_kindFlags & kFromOwner);
  if ((owner->m_kindFlags & kCharaKindReleaseAfterEvent) && model) model->flags &= ~kHidden;
  return chara;
}

SCharaModelDescriptor MakeSpawnDescriptor(const ModelDescriptor& d) {
  SCharaModelDescriptor m;
  m.param = static_cast<u32>(d.request);
  m.modelClass = d.motionSet;
  m.attachmentVariant = static_cast<u16>(d.variant);
  m.spawnKind = d.sourceKind;
  m.modelId = d.modelId;
  m.bodyClass = d.bodyClass;
  m.group = d.group;
  m.colour = static_cast<i8>(d.colour);
  m.customIndex = d.customIndex;
  // The record is cast to a look record for a custom source only; for other sources customRecord
  // keeps its default.
  if (d.sourceKind == ModelDescriptor::eSOURCE_CUSTOM) m.customRecord = static_cast<const CCharaLookRecord*>(d.record);
  return m;
}

CCharacter* SpawnLiftedLeaderCopy(CCharacter* leader, f32 lift) {
  if (!g_pUnitManager) return nullptr;
  SCharacterSpawnParams params;
  params.position = leader->m_groundPosition;
  params.facing = leader->m_facing;
  params.model = leader->m_spawnParams.model;
  params.playerSetupByte = 1;
  params.forceSlot = -1;
  CCharacter* figure = g_pUnitManager->SpawnLinkedCharacter(&params, leader);
  if (!figure) return nullptr;
  CCharacter** entries = leader->m_linkedFigures[0];
  // When no entry is null, find returns the end, which must not be written through, so the line
  // below falls back to entry 0.
  CCharacter** slot = std::find(entries, entries + CCharacter::kLinkedFigureCount, nullptr);
  *(slot == entries + CCharacter::kLinkedFigureCount ? entries : slot) = figure;
  // Both heights rise by the same amount, so the figure keeps its distance to its ground position.
  figure->m_position.y += lift;
  figure->m_groundPosition.y += lift;
  figure->m_stateB |= kCharaStateBRequest | kCharaStateBReleaseFigure;
  const u16 modelClass = figure->m_spawnParams.model.modelClass;
  if (modelClass != 27 && modelClass != 44 && modelClass != 57) figure->m_attachments.ReleaseAll();
  return figure;
}
