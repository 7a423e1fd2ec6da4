// The battle characters' hooks into the player cameras and the pads, and
// the game resource manager's world sub-manager over the battle's tables.
#include "game/session/adapters/battle.h"

#include <cassert>
#include <cmath>
#include <optional>
#include <cstring>
#include <span>

#include "game/session/adapters/battle_views.h"
#include "game/session/battle_session.h"
#include "game/session/flow_state_manager.h"
#include "game/session/shell_data.h"
#include "engine/core/not_built.h"
#include "game/battle/attachment_list.h"
#include "game/battle/attack_volume.h"
#include "game/battle/battle_param_tables.h"
#include "game/battle/projectile_effect.h"
#include "game/battle/battle_world.h"
#include "game/battle/chara_effect.h"
#include "game/battle/chara_sound.h"
#include "game/battle/character.h"
#include "game/battle/effect_param_table.h"
#include "game/battle/player/player_data.h"
#include "game/battle/rules/battle_frame.h"
#include "game/battle/rules/battle_managers.h"
#include "game/battle/rules/force_table.h"
#include "game/battle/rules/stage_result.h"
#include "game/battle/state/battle_flags.h"
#include "game/data/campaign_data.h"
#include "game/data/game_data_files.h"
#include "game/data/item_data.h"
#include "game/data/person_data.h"
#include "game/data/resources/game_resource_manager.h"
#include "game/data/resources/resource_load_queue.h"
#include "game/data/resources/resource_lookups.h"
#include "game/effect/effect_manager.h"
#include "game/effect/post_effect_controller.h"
#include "game/stage/route_grid.h"
#include "game/online/net_senders.h"
#include "game/stage/stage_ground.h"
#include "game/stage/stage_map.h"
#include "game/ui/ui_services.h"

namespace adapters {

namespace {

// Model-table entry flag: the model stays when the unit's model list is released.
constexpr u32 kModelEntryKept = 0x10;

class CResourceWorld final : public IResourceWorld {
 public:
  // The battle parameter tables live from the resource manager's start-up
  // to its end, in their slot (g_pBattleParamTables) by this alone.
  bool CreateSubManager() override {
    if (m_tables) return true;
    assert(!g_pBattleParamTables && "the battle parameter slot is the resource world's");
    orgl::IMemoryAllocator* heap = GetGameDataMainHeap();
    m_tables = heap ? MakeBattleParamTables(heap, heap, GetResourceFileHeap()) : nullptr;
    if (!m_tables) return false;
    m_tablesHeap = heap;
    g_pBattleParamTables = m_tables;
    // The projectiles' effects go through the tables' offset records.
    g_EffectOffsetRecords = m_tables->GetEffectOffsets();
    return true;
  }
  bool IsSubManagerReady() override { return g_pBattleParamTables != nullptr; }
  void DestroySubManager() override {
    if (!m_tables) return;
    assert(g_pBattleParamTables == m_tables && "the battle parameter slot is the resource world's");
    g_pBattleParamTables = nullptr;
    g_EffectOffsetRecords = {};
    FreeBattleParamTables(m_tablesHeap, m_tables);
    m_tables = nullptr;
    m_tablesHeap = nullptr;
  }
  bool CreateBattleWorld(const S_BATTLE_WORLD_SETUP& setup, void*, void*, void*) override {
    SBattleWorldInit init;
    init.allocator = GetGameDataMainHeap();
    init.battleMain = g_pBattleMain;
    init.twoViews = setup.twoPlayers ? 1 : 0;
    init.online = (g_BattleGlobals.flags & eBF_ONLINE) ? 1 : 0;
    // The session owns the world whichever scene asked for it.
    if (!init.allocator || !CBattleSession::Program().MakeWorld(init)) return false;
    LoadHitShapes();
    LoadEffectDefinitions();
    // The voice chances are the parameter tables' sound table (file 9481).
    u32 size = 0;
    const u8* voices =
        g_pBattleParamTables ? g_pBattleParamTables->GetFileData(CBattleParamTables::eSOUNDS, &size) : nullptr;
    SetCharaVoiceChanceTable(voices ? std::span<const u8>(voices, size) : std::span<const u8>());
    return true;
  }
  void DestroyBattleWorld() override {
    CBattleSession::Program().FreeWorld();
    ReleaseCharacterMotionEntries();
    m_hitShapes = SHitShapeTable{};
    m_effectDefinitions.reset();
    SetCharaVoiceChanceTable({});
  }
  // The views' registration with the unit manager, the stage records and
  // the view link are named without behaviour, the row table without
  // contents; the flow states apply the player cameras on entering.
  void BindScene(void*) override { NotBuilt(EStandIn::kBindScene); }
  const u32* GetBindRow(u32) override { NotBuilt(EStandIn::kGetBindRow); return nullptr; }

  // Read on the loader thread before the world's first frame; the volume
  // jobs only read it.
  const SHitShapeTable* GetHitShapes() const { return m_hitShapes.records ? &m_hitShapes : nullptr; }
  const CCharaEffectDefinitions* GetEffectDefinitions() const {
    return m_effectDefinitions ? &*m_effectDefinitions : nullptr;
  }

 private:
  // The effect definition file as stored (the resource manager keeps its own
  // converted copy as the angle table; the definitions convert their own).
  void LoadEffectDefinitions() {
    m_effectDefinitions.reset();
    IGameDataFileSource* source = GetGameDataFileSource();
    orgl::IMemoryAllocator* heap = GetGameDataMainHeap();
    if (!source || !heap) return;
    u32 size = 0;
    void* file = source->LoadLinkDataFile(kEffectDefinitionFileId, heap, &size,
                                          source->IsLinkDataFileCompressed(kEffectDefinitionFileId));
    if (!file) return;
    m_effectDefinitions = CCharaEffectDefinitions::Read({static_cast<const u8*>(file), size});
    heap->Free(file);
  }
  void LoadHitShapes() {
    u32 size = 0;
    const u8* bytes =
        g_pBattleParamTables ? g_pBattleParamTables->GetFileData(CBattleParamTables::ePROJECTILE_JOBS, &size) : nullptr;
    if (!bytes || !ReadHitShapeTable({bytes, size}, &m_hitShapes)) m_hitShapes = SHitShapeTable{};
  }

  static constexpr u32 kEffectDefinitionFileId = 9484;

  CBattleParamTables* m_tables = nullptr;
  orgl::IMemoryAllocator* m_tablesHeap = nullptr;
  SHitShapeTable m_hitShapes;
  std::optional<CCharaEffectDefinitions> m_effectDefinitions;
};

class CBattleLayoutWorld final : public IBattleLayoutWorld {
 public:
  const u8* GetBattleRow(u32 n) override { return GetWorldBattleRow(n); }
  const u16* GetSubstitutionBlock(u32, u32* count) override {
    NotBuilt(EStandIn::kGetSubstitutionBlock);
    *count = 0;
    return nullptr;
  }
  u8* GetPersonRows(u32, u32* rowCount) override {
    NotBuilt(EStandIn::kGetPersonRows);
    *rowCount = 0;
    return nullptr;
  }
  void ReassignPerson(u32, u32, f32) override { NotBuilt(EStandIn::kReassignPerson); }
  void* CreateEffectParamTable(orgl::IMemoryAllocator* allocator) override {
    return ::CreateEffectParamTable(allocator);
  }
  bool FillEffectParamTable(void* table, u32 fileId, u32* firstIndices, u32 officerCount,
                            orgl::IMemoryAllocator* fileHeap) override {
    return LoadEffectParamTable(static_cast<CEffectParamTable*>(table), fileId, firstIndices, officerCount,
                                fileHeap) != 0;
  }
  u32 GetEffectParamCount(const void* table) override {
    return GetEffectParamRecordCount(static_cast<const CEffectParamTable*>(table));
  }
  void DestroyEffectParamTable(void* table, orgl::IMemoryAllocator*) override {
    ::DestroyEffectParamTable(static_cast<CEffectParamTable*>(table));
  }
};

// While a queued load command runs, its background-read job writes the
// caches' entries: the main thread's checks and look-ups then answer "not
// loaded" (a parked spawn waits a frame longer) instead of reading them.
bool CachesBusy() { return g_pGameResourceManager && g_pGameResourceManager->IsLoadCommandRunning(); }

// The first resource of a single-resource cache entry; null when the id
// lies past the cache, the entry is not loaded or a load command runs.
template <class TCache>
orgl::CResource* LoadedSingle(const TCache* cache, u32 id) {
  if (!cache || CachesBusy() || !cache->IsLoaded(id)) return nullptr;
  return static_cast<orgl::CResource* const*>(cache->Get(id).handle)[0];
}

class CCharaModelResources final : public ICharaModelResources {
 public:
  bool GetModelEntry(u32 id, SCharaModelEntry* out) override {
    const CModelCache* cache = g_pGameResourceManager ? g_pGameResourceManager->GetModelCache() : nullptr;
    if (!cache || CachesBusy() || !cache->IsLoaded(id)) return false;
    const CModelCache::Entry& e = cache->Get(id);
    *out = {static_cast<orgl::CModelData* const*>(e.handle), e.payload.modelCount, e.payload.aux,
            e.payload.auxCount};
    return true;
  }
  orgl::CResource* GetModelTextures(u32 id) override {
    return LoadedSingle(g_pGameResourceManager ? g_pGameResourceManager->GetModelTextureCache() : nullptr, id);
  }
  orgl::CModelData* GetPartModel(u32 id) override {
    return static_cast<orgl::CModelData*>(
        LoadedSingle(g_pGameResourceManager ? g_pGameResourceManager->GetPartModelCache() : nullptr, id));
  }
  orgl::CResource* GetPartTextures(u32 id) override {
    return LoadedSingle(g_pGameResourceManager ? g_pGameResourceManager->GetPartTextureCache() : nullptr, id);
  }
  orgl::CResource* GetRigSet(u32 n) override {
    return LoadedSingle(g_pGameResourceManager ? g_pGameResourceManager->GetRigSetCache() : nullptr, n);
  }
};

// Whether a spawn's models are in the game resource manager's caches; every
// model counts as loaded while there is no manager. A parked character's
// load requests go to the resource load queue.
class CModelLoadQueries final : public IModelLoadQueries {
 public:
  bool IsModelLoaded(u32 modelId, u32) override {
    return !g_pGameResourceManager || (!CachesBusy() && g_pGameResourceManager->IsModelLoaded(modelId));
  }
  bool AreModelPartsLoaded(u32, u32 modelId, u32 colour, u32 customIndex) override {
    return !g_pGameResourceManager ||
           (!CachesBusy() && g_pGameResourceManager->AreModelPartsLoaded(modelId, colour, customIndex));
  }
  // A custom character's record is its appearance record; without one, the
  // roster's built-in record `number`.
  bool RequestCharacter(const void* record, u32 number) override {
    CGameResourceManager* manager = g_pGameResourceManager;
    if (!manager) return true;
    if (CachesBusy()) return false;
    return record ? manager->RequestCharacter(*static_cast<const CCharaLookRecord*>(record))
                  : manager->RequestCharacter(number);
  }
  // One command at a time: a parked character asks again once the running
  // one has left the queue.
  bool RequestModelLoad(u32 commandKind, const i64* words, u32 count) override {
    CResourceLoadQueue* queue = g_pResourceLoadQueue;
    if (!queue || queue->HasCommand()) return false;
    queue->PushCommand(commandKind, words, count);
    return true;
  }
  // Releases queue behind whatever runs: the loads that wait for them see
  // them queued (IsUnitLoadQueued, AreUnitModelsQueued).
  void QueueModelRelease(u32 commandKind, const i64* words, u32 count) override {
    if (CResourceLoadQueue* queue = g_pResourceLoadQueue) queue->PushCommand(commandKind, words, count);
  }
  bool IsUnitLoadQueued(i64 modelId, i64 type) override {
    return Queued(eLOAD_UNIT, eRELEASE_UNIT,
                  [&](const i64* a) { return a[0] == 0 && (a[1] == modelId || a[2] == type); });
  }
  bool AreUnitModelsQueued(i64 group, i64 modelId, i64 colour, i64 customIndex) override {
    return Queued(eLOAD_UNIT_MODELS, eRELEASE_UNIT_MODELS, [&](const i64* a) {
      return a[0] == group && a[1] == modelId && a[2] == colour && a[3] == customIndex;
    });
  }

 private:
  // The queue's commands are pushed and completed on the main thread, which
  // alone asks this.
  template <class TMatch>
  static bool Queued(u32 kindA, u32 kindB, TMatch match) {
    const CResourceLoadQueue* queue = g_pResourceLoadQueue;
    for (const S_LOAD_COMMAND* c = queue ? queue->GetHead() : nullptr; c; c = c->next)
      if ((c->kind == kindA || c->kind == kindB) && match(c->arguments)) return true;
    return false;
  }
};

// The attachment lists' model table: the parameter tables' model entries
// (file 9475) read as attachment entries, their models by variant, loaded
// in the game resource manager's model cache (every model while there is no
// manager). No tables: no entries.
class CAttachmentModels final : public IAttachmentModelTable {
 public:
  u32 CollectEntries(u16 classId, const AttachmentEntry* out[8]) override {
    static_assert(CBattleParamTables::kMaxCollectedEntries == 8);
    return g_pBattleParamTables ? g_pBattleParamTables->CollectAttachmentEntries(classId, out) : 0;
  }
  i32 GetEntryModelId(u16 classId, u32 entry, u32 variant) override {
    const ModelEntry* entries[CBattleParamTables::kMaxCollectedEntries] = {};
    const u32 count = g_pBattleParamTables ? g_pBattleParamTables->CollectModelEntries(classId, entries) : 0;
    return entry < count ? GetModelEntryModelId(entry, variant, entries) : -1;
  }
  bool IsModelLoaded(i32 modelId) override {
    if (modelId < 0) return false;
    return !g_pGameResourceManager ||
           (!CachesBusy() && g_pGameResourceManager->IsModelLoaded(static_cast<u32>(modelId)));
  }
  // File 9476 is the placement override table, header and all.
  std::span<const u8> GetOverrideTable() override {
    u32 size = 0;
    const u8* data = g_pBattleParamTables ? g_pBattleParamTables->GetFileData(CBattleParamTables::eATTACHMENTS, &size)
                                          : nullptr;
    return data ? std::span<const u8>(data, size) : std::span<const u8>();
  }
};

CAttachmentModels g_attachmentModels;

// The person file's bytes the descriptors read: word 1 names the chara
// record (the 28-byte records of the person file's model area), byte 0 bit
// 2 the person flag, byte 35 the model choice, byte 39 the body class.
constexpr u32 kPersonCharaWord = 2;
constexpr u32 kPersonFlagBit = 0x4;
constexpr u32 kPersonModelChoiceByte = 35;
constexpr u32 kPersonBodyClassByte = 39;

// What the model descriptors read of the game data: the person table's
// records and chara records, the roster's costume bytes, the model-info
// flags and the parameter tables' model-set flags. The game data does not
// name the person's weapon class word, the chara table's colour bytes, the
// fixed models, the model-info records of persons or the custom records'
// weapons yet: those answer 0 or null.
class CModelDescriptorSources final : public IModelDescriptorSources {
 public:
  bool GetPersonFacts(const void* personRecord, SPersonModelFacts* out) override {
    const auto* record = static_cast<const S_PERSON_RECORD*>(personRecord);
    const i32 index = record ? g_PersonTable.IndexOf(record) : -1;
    if (index < 0) return false;
    const auto* bytes = reinterpret_cast<const u8*>(record);
    SPersonModelFacts facts;
    std::memcpy(&facts.charaId, bytes + kPersonCharaWord, sizeof facts.charaId);
    facts.bodyClass = bytes[kPersonBodyClassByte];
    facts.personFlag = (bytes[0] & kPersonFlagBit) != 0;
    facts.modelChoice = bytes[kPersonModelChoiceByte];
    facts.personIndex = index;
    facts.motionSet = CPersonTable::GetFoldedKind(record, false);
    *out = facts;
    return true;
  }
  bool GetPersonFactsById(u32 personId, SPersonModelFacts* out) override {
    return GetPersonFacts(g_PersonTable.GetRecord(personId), out);
  }
  const SModelCharaRecord* GetCharaRecord(u32 charaId) override {
    return g_PersonTable.GetFile().Element<SModelCharaRecord>(CPersonTable::kAppearanceOffset, charaId,
                                                               CPersonTable::kAppearanceCount);
  }
  // The costume models of costume bytes 0-4 and the alternative person
  // records are not in the game data yet: every chara shows itself.
  u16 GetCharaModelId(u32 chara) override { return static_cast<u16>(chara); }
  u8 GetTableColour(u32) override { NotBuilt(EStandIn::kGetTableColour); return 0; }
  u32 GetModelSetFlags(u32 modelId) override {
    const ModelSetParams* params = g_pBattleParamTables ? g_pBattleParamTables->GetModelSetParams(modelId) : nullptr;
    return params ? params->flags : 0;
  }
  bool ModelInfoHasFlags(u32 modelId, u32 flags) override { return g_ModelInfoTable.TestFlags(modelId, flags); }
  const void* GetPersonModelInfo(const void*) override { NotBuilt(EStandIn::kGetPersonModelInfo); return nullptr; }
  u16 GetFixedModelId(u32) override { NotBuilt(EStandIn::kGetFixedModelId); return 0; }
  bool TakeEquippedWeaponClass(u16*) override { NotBuilt(EStandIn::kTakeEquippedWeaponClass); return false; }
  u16 GetCustomWeaponKind(u32, bool) override { NotBuilt(EStandIn::kGetCustomWeaponKind); return 0; }
  const void* GetUnitCustomRecord(u32) override { NotBuilt(EStandIn::kGetUnitCustomRecord); return nullptr; }
  bool IsAltModelMode() override { return AltModelMode(); }
};

CModelDescriptorSources g_modelDescriptorSources;

class CResourceWorldTables final : public IResourceWorldTables {
 public:
  u32 GetModelTableEntries(u32 entryId, u32 variant, S_MODEL_TABLE_ENTRY* out) override {
    if (!g_pBattleParamTables) return 0;
    const ModelEntry* entries[CBattleParamTables::kMaxCollectedEntries] = {};
    const u32 count = g_pBattleParamTables->CollectModelEntries(entryId, entries);
    for (u32 i = 0; i < count; ++i)
      out[i] = {GetModelEntryModelId(i, variant, entries), entries[i]->flags & kModelEntryKept};
    return count;
  }
  u32 GetModelSetFlags(u32 id) override {
    const ModelSetParams* params = g_pBattleParamTables ? g_pBattleParamTables->GetModelSetParams(id) : nullptr;
    return params ? params->flags : 0;
  }
  // A unit record is a person record of the person table; a slot is filled
  // as any unit request is built.
  bool BuildUnitRequest(const void* unitRecord, S_UNIT_REQUEST* out) override {
    return ::BuildUnitRequest(out, unitRecord, g_modelDescriptorSources);
  }
  bool FillUnitSlot(u32, const void* unitRecord, S_UNIT_REQUEST* out) override {
    return BuildUnitRequest(unitRecord, out);
  }
};

CResourceWorldTables g_resourceWorldTables;
CResourceWorld g_resourceWorld;
CCharaModelResources g_charaModelResources;
CModelLoadQueries g_modelLoadQueries;
CBattleLayoutWorld g_battleLayoutWorld;

}  // namespace

IResourceWorld* ResourceWorld() { return &g_resourceWorld; }

const SHitShapeTable* BattleHitShapes() { return g_resourceWorld.GetHitShapes(); }

const CCharaEffectDefinitions* BattleEffectDefinitions() { return g_resourceWorld.GetEffectDefinitions(); }
IBattleLayoutWorld* BattleLayoutWorld() { return &g_battleLayoutWorld; }
IResourceWorldTables* ResourceWorldTables() { return &g_resourceWorldTables; }
ICharaModelResources* CharaModelResources() { return &g_charaModelResources; }
IModelLoadQueries* ModelLoadQueries() { return &g_modelLoadQueries; }
IAttachmentModelTable* AttachmentModels() { return &g_attachmentModels; }
IModelDescriptorSources* ModelDescriptorSources() { return &g_modelDescriptorSources; }

u32 BattleStageVariant() {
  const u32 mode = g_BattleGlobals.gameMode;
  const i32 war = GetStageResultState().war;
  if ((mode != 1 && mode != 2) || war < 0 || war > 61) return 0;
  const S_WAR_RECORD* record = GetCurrentWarRecord();
  return record ? record->stageVariant : 0;
}
u32 BattlePlayerCount() { return g_pBattleWorld ? g_pBattleWorld->PlayerCount() : 1; }
bool AltModelMode() { NotBuilt(EStandIn::kAltModelMode); return false; }
u32 LocalPlayerIndex() { return g_BattleGlobals.localPlayer < 2 ? g_BattleGlobals.localPlayer : 0; }

CCharacter* PlayerForceCharacter(u32 player) {
  if (player >= 2 || !g_pForceTable) return nullptr;
  const CForce* f = g_pForceTable->Get(g_BattleGlobals.forceOfPlayer[player]);
  return f ? f->character : nullptr;
}

bool FieldItemModelAvailable(i32 modelId) {
  SCharaModelEntry entry;
  // The field's model sets take parts 0 and 1.
  return modelId >= 0 && g_charaModelResources.GetModelEntry(static_cast<u32>(modelId), &entry) &&
         entry.partCount >= 2 && entry.parts[0] && entry.parts[1];
}

f32 FieldCameraDistance(const orgl::S_FLOAT_VECTOR4& point) {
  const CEffectManager* fx = CEffectManager::Get();
  if (!fx) return 0.0f;
  const orgl::S_FLOAT_VECTOR4& eye = fx->ScreenCamera().eye;
  const f32 dx = point.x - eye.x, dy = point.y - eye.y, dz = point.z - eye.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

PostEffectFrontOp PostEffectFrontOperation(u32 op, bool variant) {
  switch (op) {
    case ePEF_START: return variant ? &CPostEffectManager::GokuiHoldWithoutBlur : &CPostEffectManager::GokuiFadeIn;
    case ePEF_RESET: return &CPostEffectManager::GokuiFadeOut;
    case ePEF_END: return &CPostEffectManager::GokuiHold;
    case ePEF_STOP: return &CPostEffectManager::GokuiReset;
    default: return nullptr;
  }
}

namespace {

class CBattleWorldPlayers final : public IBattleWorldPlayers {
 public:
  bool Create(orgl::IMemoryAllocator* allocator, i32 playerCount, u32 viewCount) override {
    if (!CreatePlayerDataManager(allocator, playerCount, viewCount)) return false;
    // The camera entries the characters' actions play are the action
    // parameter file's records (its angles and times converted at load).
    u32 size = 0;
    const CBattleParamTables* tables = g_pBattleParamTables;
    if (const u8* file = tables ? tables->GetFileData(CBattleParamTables::eACTION_PARAMS, &size) : nullptr)
      g_pPlayerDataManager->SetRequestTable(ReadCameraRequestTable({file, size}));
    return true;
  }
  void Destroy() override { DestroyPlayerDataManager(); }
  void AttachCharacter(u32 slot, const CCharacter* character, u32 snap) override {
    AttachPlayerDataCharacter(slot, character, snap);
  }
  void UpdateCameras(f32 scaledStep, f32 stepSeconds, bool cameraInput, bool playerViews) override {
    UpdateBattlePlayerCameras(scaledStep, stepSeconds, cameraInput, playerViews);
  }
  void RequestViewShake(u32 player, u32 kind, f32 frames, f32 strength, u32 priority) override {
    if (g_pPlayerDataManager)
      g_pPlayerDataManager->StartShake(player, kind, frames, strength, nullptr, 0, static_cast<i32>(priority));
  }
  i32 CameraMode(u32 player) override {
    const SPlayerRecord* r = g_pPlayerDataManager ? g_pPlayerDataManager->GetPlayerRecord(player) : nullptr;
    return r ? r->mode : -1;
  }
  void PostActionCue(CCharacter* c) override {
    if (g_pPlayerDataManager) g_pPlayerDataManager->PostActionCameraEntry(*c);
  }
  bool Camera(u32 player, orgl::S_FLOAT_MATRIX44* out) override {
    CSceneCamera* camera = g_pPlayerDataManager ? g_pPlayerDataManager->GetCameraParams(player) : nullptr;
    return camera && camera->GetAttachMatrix(0, out) != nullptr;
  }
};

class CBattleWorldPads final : public IBattleWorldPads {
 public:
  // A player without a pad plays on the keyboard: the input mapper writes
  // its words into the same record.
  bool Read(u32 pad, SCharaPadSample* out) override {
    if (pad >= 2) return false;
    const PadInput& in = g_PadInput[pad];
    *out = {in.held, in.pressed, in.stick[kStickLeftX], in.stick[kStickLeftY], in.stick[kStickRightX],
            in.stick[kStickRightY]};
    return true;
  }
  void SetVibration(u32 pad, u32 motor, u32 frames, f32 strength) override {
    UiSetPadVibration(pad, motor, frames, strength);
  }
  u32 FrameMode() override { return GetFrameMode(); }  // the flow state manager's
};

CBattleWorldPlayers g_battleWorldPlayers;
CBattleWorldPads g_battleWorldPads;

}  // namespace

IBattleWorldPlayers* BattleWorldPlayers() { return &g_battleWorldPlayers; }
IBattleWorldPads* BattleWorldPads() { return &g_battleWorldPads; }

void PostEffectFront(u32 op, u32 view, bool variant) {
  CPostEffectManager* manager = GetPostEffectManager();
  const PostEffectFrontOp apply = PostEffectFrontOperation(op, variant);
  if (manager && apply && view < 2) (manager->*apply)(view);
}

void FillCharaEffectInputs(const CCharacter& character, CharaEffectInputs* out) {
  (void)character;
  out->playerResourceSetFlagged = IsPlayerResourceSetFlagged();
}

bool StageCellsLinked(i32 ax, i32 az, i32 bx, i32 bz) {
  if (!g_pBattleMain) return true;
  const CStageMap* map = g_pBattleMain->m_stageMap;
  const CRouteGrid* grid = map ? map->GetRouteGrid() : nullptr;
  // Cells that are not neighbours always pass; neighbours when the step
  // between them is open on layer 0.
  return grid && grid->IsCellStepOpen(ax, az, bx, bz, 0);
}

bool StageFieldGround(const orgl::S_FLOAT_VECTOR4& point, f32* height, orgl::S_FLOAT_VECTOR4* normal) {
  const CStage* stage = g_pBattleMain ? g_pBattleMain->m_stage : nullptr;
  if (!stage || !std::isfinite(point.x) || !std::isfinite(point.z)) return false;
  *height = GetGroundHeight(stage, point, 0.0f, normal, 1);
  return true;
}

}  // namespace adapters
