// The battle load's calls on the session: the program's heaps and archives,
// the background reads, the stage, the AI root, the effect banks, the map
// textures, the battle map, the battle's text group, its sound banks and the
// view layout. The calls whose providers are not built (the stand-ins of
// app/stand_ins.md) do nothing and answer as a battle without them: no
// load-made views in the battle main object.
#include "game/session/battle_session.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <cassert>
#include <cstddef>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "game/session/adapters/battle.h"
#include "game/session/adapters/battle_talk.h"
#include "game/session/adapters/battle_views.h"
#include "game/session/adapters/field_warp.h"
#include "game/session/adapters/hud.h"
#include "game/session/adapters/hud_missions.h"
#include "game/session/adapters/hud_units.h"
#include "game/session/adapters/in_battle.h"
#include "game/session/adapters/stage_battle.h"
#include "game/session/adapters/stage_map_services.h"
#include "game/session/adapters/stage_views.h"

#include "game/session/flow_state_manager.h"
#include "game/session/sequence_queue.h"
#include "game/session/shell_data.h"
#include "engine/collision/collision_bodies.h"
#include "engine/collision/parallel_loops.h"
#include "engine/core/back_read.h"
#include "engine/core/dlc_archive_list.h"
#include "engine/core/link_data.h"
#include "engine/core/not_built.h"
#include "engine/core/resource.h"
#include "engine/core/stream.h"
#include "engine/gfx/device.h"
#include "engine/gfx/tex_context.h"
#include "game/ai/ai_command.h"
#include "game/ai/ai_spawn_groups.h"
#include "game/ai/ai_system.h"
#include "game/ai/ai_troop_spawn.h"
#include "game/audio/battle_sound_director.h"
#include "game/audio/bgm_player.h"
#include "game/audio/emitters.h"
#include "game/audio/se_manager.h"
#include "game/audio/voice_player.h"
#include "game/battle/battle_param_tables.h"
#include "game/battle/event_characters.h"
#include "game/battle/rules/battle_event_system.h"
#include "game/battle/rules/battle_hud_state.h"
#include "game/battle/rules/battle_managers.h"
#include "game/battle/rules/force_pickups.h"
#include "game/battle/rules/person_portraits.h"
#include "game/battle/rules/stage_result.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/player/player_data.h"
#include "game/battle/unit_manager.h"
#include "game/battle/state/force_record.h"
#include "game/data/campaign_data.h"
#include "game/data/war_records.h"
#include "game/data/suspend_data.h"
#include "game/data/game_data_files.h"
#include "game/data/person_data.h"
#include "game/data/resources/game_resource_manager.h"
#include "game/effect/effect_manager.h"
#include "game/event/field/field_points.h"
#include "game/event/field/field_world.h"
#include "game/effect/effect_services.h"
#include "game/effect/effect_sets.h"
#include "game/event/field/field_event_manager.h"
#include "game/hud/battle_hud.h"
#include "game/hud/field_hud.h"
#include "game/hud/fieldmenu/field_menu.h"
#include "game/hud/hud_layout.h"
#include "game/hud/hud_services.h"
#include "game/hud/map/battle_sub_hud.h"
#include "game/data/roster_data.h"
#include "game/data/text_bank.h"
#include "game/menu/viewer/chara_portrait_renderer.h"
#include "game/render/action_camera.h"
#include "game/render/environment_set.h"
#include "game/render/scene_root.h"
#include "game/render/view_draw_setup.h"
#include "game/stage/area_map.h"
#include "game/stage/stage_ground.h"
#include "game/stage/stage_load.h"
#include "game/stage/stage_object_damage.h"
#include "game/stage/stage_map.h"
#include "game/stage/stage.h"
#include "game/stage/stage_object_set.h"
#include "game/stage/stage_wall_grid.h"
#include "game/ui/draw2d/image_bank.h"
#include "game/ui/draw2d/sprite_group.h"
#include "game/ui/draw2d/sprite_rects.h"
#include "game/ui/parts/icon_parts.h"
#include "game/ui/parts/loading_screen.h"

namespace {

constexpr u32 kDefaultLook = 0xFFFF;
constexpr u32 kRegisteredPlayerSlots = 2;

// The model of a person whose chara record names one (not the model-info
// kinds, which the parts model cache loads); false for any other person.
bool DescribePersonModel(u32 person, u32 player, ModelDescriptor* out) {
  IModelDescriptorSources* sources = adapters::ModelDescriptorSources();
  const void* record = g_PersonTable.GetRecord(person);
  if (!sources || !record || !BuildModelDescriptor(out, record, 0, player, *sources)) return false;
  return out->sourceKind == ModelDescriptor::eSOURCE_MODEL_ID;
}

constexpr u32 kBattleTextGroup = 5, kBattleTextSheet = 17225, kBattleTextSprites = 5;
// Parts of the suspend record and the sequence snapshots.
constexpr u32 kStageObjectsPart = 2, kWorldObjectsPart = 3;
// Threads the collision world's step may use at most.
constexpr u32 kCollisionThreads = 4;
// The image bank's groups of the persons' portraits and icons.
constexpr u32 kPortraitImageGroup = 8, kIconImageGroup = 9;
constexpr u32 kHudGroup = kUiHudGroup, kBattleHudSheet = 17218, kFieldSheet = 17220, kFieldMode3Sheet = 17223,
              kHudIconSheet = 7763, kHudColourSheet = 16326;

// Whether the UI groups' file source holds file `id` (its first byte reads).
bool InArchives(u32 id) {
  IGameDataFileSource* source = GetGameDataFileSource();
  u8 first = 0;
  return source && source->LoadLinkDataFilePart(id, &first, 0, 1, false) != nullptr;
}

u32 HudSheetSpriteCount(u32 sheet) {
  switch (sheet) {
    case kBattleHudSheet: return 167;
    case kFieldSheet: return 57;
    case kFieldMode3Sheet: return 18;
    default: {
      const u32 count = GetSpriteRectCount(sheet);
      return count ? count : 1;
    }
  }
}

S_UI_GROUP_FILE SheetFile(u32 sheet) {
  S_UI_GROUP_FILE file;
  file.fileId = sheet;
  file.spriteCount = HudSheetSpriteCount(sheet);
  file.compressed = 1;
  return file;
}

// Static initialisation runs on the program's main thread.
const std::thread::id g_mainThread = std::this_thread::get_id();
// Sound calls made off the main thread, one bit each by EBattleSound, and
// the scenario of a deferred voice-set preload.
std::atomic<u32> g_deferredSound{0};
std::atomic<u32> g_deferredVoiceSet{0};
// A remembered track to resume, made off the main thread; -1 for none.
std::atomic<i32> g_deferredMusic{-1};

constexpr u32 Bit(EBattleSound call) { return 1u << static_cast<u32>(call); }

// The emitters, the voice and music players, the director and the stage's
// layout are stepped by the main thread's sound update; the bank slots are not.
constexpr u32 kMainThreadCalls =
    Bit(EBattleSound::kPreloadVoiceSet) | Bit(EBattleSound::kClearEmitters) | Bit(EBattleSound::kStopVoice) |
    Bit(EBattleSound::kResetMusicState) | Bit(EBattleSound::kClearStageEmitters) |
    Bit(EBattleSound::kReleaseEmitters) | Bit(EBattleSound::kReleaseVoiceSets) | Bit(EBattleSound::kReleaseLayouts) |
    Bit(EBattleSound::kResetMusicBattle) | Bit(EBattleSound::kResetCrowdCount);
static_assert(static_cast<u32>(EBattleSound::kResetCrowdCount) < 32);


}  // namespace

// What the load's calls keep from one call to the next, for the program's
// life (the session object's own): the HUD's view of the battle events, which
// HUD and image groups the load filled, the custom portraits' renderer, the
// players' action cameras and whether the resource manager's battle scene
// was started.
struct CBattleSession::SLoadHold {
  // The battle event system as the HUD asks it: its phase, its HUD-state test
  // and timer 0 of the event HUD state; the battle's result clock and the
  // world's HUD suppression. The player resource set has no provider yet and
  // answers false.
  class CHudBattleEvents final : public IHudBattle {
   public:
    bool HasEventSystem() override { return GetBattleEventSystem() != nullptr; }
    bool IsPhaseActive() override {
      const CBattleEventSystem* events = GetBattleEventSystem();
      return events && events->IsPhaseActive();
    }
    bool TestHudStateBit() override {
      const CBattleEventSystem* events = GetBattleEventSystem();
      return events && events->TestHudStateBit();
    }
    bool GetFirstTimer(f32* timer, f32* limit) override {
      if (!g_pBattleEventHudState) return false;
      const SEventTimer& first = g_pBattleEventHudState->Data().timers[0];
      *timer = first.value;
      *limit = first.limit;
      return true;
    }
    f32 GetResultClock() override { return g_BattleGlobals.resultClock; }
    bool IsPlayerResourceSetFlagged() override { NotBuilt(EStandIn::kIsPlayerResourceSetFlagged); return false; }
    // The world's event scene (its flag 0x400) hides the overhead parts.
    bool IsHudSuppressed() override { return g_pBattleWorld && (g_pBattleWorld->m_flags & kWorldFlagEvent) != 0; }
    bool IsFieldEventBusy() override { return IsFieldEventManagerBusy(); }
  };

  // Only a group the load filled is given back.
  void ReleaseHudGroup() {
    if (hudGroupLoaded) g_UiResourceGroups[kHudGroup].Unload();
    hudGroupLoaded = false;
  }
  // The requested pictures present in the archives, each once, into image
  // bank group `g` when no other state holds it; nothing requested (or
  // nothing present) loads nothing. False when the group cannot be read.
  [[nodiscard]] bool LoadImageGroup(u32 g, std::span<const u32> images) {
    CUiResourceGroup& group = g_ImageBank.Group(g);
    if (!group.IsEmpty()) return true;
    std::vector<S_UI_GROUP_FILE> files;
    for (u32 image : images) {
      const bool listed = std::any_of(files.begin(), files.end(), [image](const S_UI_GROUP_FILE& f) {
        return f.fileId == image;
      });
      if (!listed && InArchives(image)) files.push_back(SheetFile(image));
    }
    if (files.empty()) return true;
    const bool loaded = group.Load(files.data(), static_cast<u32>(files.size()), nullptr);
    imageGroupLoaded[g - kPortraitImageGroup] = loaded;
    return loaded;
  }
  void ReleaseImageGroup(u32 g) {
    bool& loaded = imageGroupLoaded[g - kPortraitImageGroup];
    if (loaded) g_ImageBank.Group(g).Unload();
    loaded = false;
  }

  CHudBattleEvents hudBattle;
  bool hudGroupLoaded = false;
  bool imageGroupLoaded[2] = {};  // the portrait and icon groups
  CCharaPortraitRenderer portraits;
  std::optional<CActionCamera> cameras[2];
  bool sceneStarted = false;
};

CBattleSession::SLoadHold* CBattleSession::MakeLoadHold() { return new SLoadHold(); }

u32 CBattleSession::PlayerPortraitSheet(u32 chara) {
  if (chara >= kBattleCustomChara) return 0;
  const SPersonImage portrait = GetPersonPortrait(PlayableToPersonId(chara));
  if (portrait.imageId < kHudFirstPortraitImage) return 0;
  const u32 index = portrait.imageId - kHudFirstPortraitImage;
  return index < kHudPortraitSheets ? kHudPortraitSheetBase + index : 0;
}

CBattleSession::SHudListProgress CBattleSession::CurrentHudListProgress() {
  SHudListProgress progress;
  for (u32 k = 0; k < CWarRecordData::kListCount; ++k) {
    if (g_WarRecordData.m_cursors[k].state < 2) {
      progress.openList = static_cast<i32>(k);
      break;
    }
  }
  progress.lastOpenedList = g_WarRecordData.m_lastOpenedList;
  progress.sequence = GetCurrentSequenceRecord();
  return progress;
}

std::vector<u32> CBattleSession::BattleHudSheets(EBattleHudList list, const S_SCENARIO_RECORD* scenario) {
  return BattleHudSheets(list, scenario, SHudListProgress{});
}

std::vector<u32> CBattleSession::BattleHudSheets(EBattleHudList list, const S_SCENARIO_RECORD* scenario,
                                                 const SHudListProgress& progress) {
  std::vector<u32> sheets;
  // Each colour range holds the sheets of chapter lists 0-11 and the
  // sequence pictures those of categories 0-6: an index past them names a
  // sheet of the next range, so it brings none.
  constexpr u32 kColourSheets[3] = {17580, 17592, 17604};
  constexpr i32 kColourLists = 12, kSequencePictures = 7;
  constexpr u32 kSequenceSheet = 17686;
  const auto colours = [&sheets, &kColourSheets](i32 list) {
    if (list < 0 || list >= kColourLists) return;
    for (u32 base : kColourSheets) sheets.push_back(base + static_cast<u32>(list));
  };
  switch (list) {
    case EBattleHudList::kScenario:
      sheets = {kBattleHudSheet};
      colours(progress.openList);
      sheets.insert(sheets.end(), {kFieldSheet, kFieldMode3Sheet, kHudIconSheet, kHudColourSheet});
      if (progress.sequence >= 0 && progress.sequence < kSequencePictures)
        sheets.push_back(kSequenceSheet + static_cast<u32>(progress.sequence));
      if (progress.lastOpenedList != progress.openList) colours(progress.lastOpenedList);
      break;
    case EBattleHudList::kEvent:
      sheets = {kBattleHudSheet, kHudIconSheet};
      break;
    case EBattleHudList::kField:
      sheets = {kBattleHudSheet, kFieldMode3Sheet};
      break;
  }
  // The event and field lists bring the portrait sheet of each player's
  // own character (the player-made one and an empty slot have none); the
  // second slot plays only with a second player.
  if (list != EBattleHudList::kScenario) {
    for (u32 slot = 0; slot < 2; ++slot) {
      if (slot == 1 && g_BattleGlobals.playerCount < 2) continue;
      const u32 sheet = PlayerPortraitSheet(g_BattleGlobals.playerCharacterIds[slot]);
      if (sheet && std::find(sheets.begin(), sheets.end(), sheet) == sheets.end()) sheets.push_back(sheet);
    }
  }
  // The scenario's eight map words (bytes 6-20), each taken as a byte (2 from
  // 258 on); a value below 255 brings its map sheet, once.
  if (scenario) {
    constexpr u32 kMapWords = 8, kMapWordsAt = 6, kMapSheetBase = 7506;
    for (u32 k = 0; k < kMapWords; ++k) {
      u16 word = 0;
      std::memcpy(&word, reinterpret_cast<const u8*>(scenario) + kMapWordsAt + 2 * k, sizeof word);
      const u32 value = word >= 258 ? 2u : word & 0xFFu;
      if (value >= 255) continue;
      const u32 sheet = kMapSheetBase + value;
      if (std::find(sheets.begin(), sheets.end(), sheet) == sheets.end()) sheets.push_back(sheet);
    }
  }
  return sheets;
}

i32 CBattleSession::HudListTitleImage(EBattleHudList list, i32 sequence, u32 scenario, u32 area) {
  constexpr u32 kSequenceIcons = 100, kScenarioIcons = 101, kAreaIcons = 102;
  switch (list) {
    case EBattleHudList::kScenario:
      return sequence >= 0 ? GetIconImageId(kSequenceIcons, sequence) : -1;
    case EBattleHudList::kEvent:
      return GetIconImageId(kScenarioIcons, static_cast<i32>(scenario));
    case EBattleHudList::kField:
      return GetIconImageId(kAreaIcons, static_cast<i32>(area));
  }
  return -1;
}

CAreaMap* CBattleSession::CreateExplorationAreaMap(orgl::IMemoryAllocator* heap) {
  constexpr u32 kGoalExploration = 3;
  if (m_areaMap) return m_areaMap;
  assert(!g_pAreaMap && "the area map slot is the session's");
  if (g_BattleGlobals.gameMode != kGoalExploration) return nullptr;
  const i32 row = GetCurrentFieldGoalRow();
  const S_GOAL_ROW* goal = row >= 0 ? g_GoalTable.GetRow(static_cast<u32>(row)) : nullptr;
  if (!goal) return nullptr;
  m_areaMap = CAreaMap::Load(heap, goal->values[0], goal->values[1]);
  if (!m_areaMap) return nullptr;
  IAreaMapServices* services = adapters::AreaMapBattleServices();
  // A new map starts with no doors listed; its first update lists its area's.
  if (GateNoticeList* doors = services->GetGateNotices()) doors->Reset();
  m_areaMap->SetServices(services);
  m_areaMap->SetEffects(adapters::AreaMapBattleEffects());
  g_pAreaMap = m_areaMap;
  RefreshStageExplorationMaps();
  return m_areaMap;
}

void CBattleSession::DestroyExplorationAreaMap() {
  if (!m_areaMap) return;
  assert(g_pAreaMap == m_areaMap && "the area map slot is the session's");
  g_pAreaMap = nullptr;
  CAreaMap::Destroy(m_areaMap);  // withdraws the exploration maps
  m_areaMap = nullptr;
}

void CBattleSession::ResumeBattleMusic(i32 track) {
  if (track < 0) return;
  if (std::this_thread::get_id() != g_mainThread) {
    g_deferredMusic.store(track);
    return;
  }
  // The reserved track is prepared, else cleared; a selected track already
  // playing goes on, one the player refuses is dropped (as the battle load
  // state settles them).
  if (track == g_BattleGlobals.bgmTrackA) {
    if (!g_pBgmPlayer || !g_pBgmPlayer->PrepareExtraTrack(static_cast<u32>(track))) g_BattleGlobals.bgmTrackA = -1;
    return;
  }
  if (track != g_BattleGlobals.bgmTrackB) return;  // no longer remembered
  if (track == GetPlayingBgmGroup() || !g_pBgmPlayer || !g_pBgmPlayer->SelectTrack(static_cast<u32>(track)))
    g_BattleGlobals.bgmTrackB = -1;
}

bool CBattleSession::ApplyDeferredBattleSound() {
  if (std::this_thread::get_id() != g_mainThread) return true;
  ResumeBattleMusic(g_deferredMusic.exchange(-1));
  const u32 calls = g_deferredSound.exchange(0);
  bool applied = true;
  // In the enum's order, which is the load's and the teardown's.
  for (u32 n = 0; calls >> n; ++n) {
    if (!(calls & (1u << n))) continue;
    const auto call = static_cast<EBattleSound>(n);
    // The teardown's voice fade: half a second of frames at the frame mode.
    const u32 value = call == EBattleSound::kPreloadVoiceSet ? g_deferredVoiceSet.load()
                      : call == EBattleSound::kStopVoice
                          ? (g_FlowStateManager.GetFrameMode() == kFrameMode30 ? 249u : 499u)
                          : 0u;
    applied = BattleSound(call, value) && applied;
  }
  return applied;
}

bool CBattleSession::BattleSound(EBattleSound call, u32 value) {
  if ((kMainThreadCalls & Bit(call)) && std::this_thread::get_id() != g_mainThread) {
    if (call == EBattleSound::kPreloadVoiceSet) {
      // A teardown's release before this load is done with.
      g_deferredSound.fetch_and(~Bit(EBattleSound::kReleaseVoiceSets));
      g_deferredVoiceSet.store(value);
    }
    g_deferredSound.fetch_or(Bit(call));
    return true;
  }
  CSeManager* se = g_pSeManager;
  switch (call) {
    case EBattleSound::kRequestBank: {
      if (!se) return true;  // no sound device: the battle runs silent
      // Only character banks are requested; the stage's come by kLoadStageBanks.
      return se->RequestCharacterBank(value) != 0;
    }
    case EBattleSound::kLoadRequested:
      return !se || se->LoadRequestedBanks() != 0;
    case EBattleSound::kLoadStageBanks:
      return !se || se->LoadStageBanks(value, adapters::BattleStageVariant()) != 0;
    // The layout is read and started by the in-battle state's Enter on the
    // main thread, where its player is updated; categories have no loader.
    case EBattleSound::kLoadLayout:
    case EBattleSound::kLoadCategory:
    case EBattleSound::kReleaseCategory:
      return true;
    case EBattleSound::kPreloadVoiceSet:
      return g_pVoicePlayer && g_pVoicePlayer->LoadEventVoices(value);
    case EBattleSound::kClearEmitters:
    case EBattleSound::kReleaseEmitters:
      ReleaseAllEmitters();
      return true;
    case EBattleSound::kStopVoice:
      if (g_pVoicePlayer) g_pVoicePlayer->Stop(0, value, false);
      return true;
    case EBattleSound::kResetMusicState:
      // Battle end: every effect voice stops with the director's reset,
      // before the teardown releases the banks they play from.
      if (se) se->StopAllAndRelease();
      ResetBattleSound();
      return true;
    case EBattleSound::kClearStageEmitters:
      if (se && se->IsLayoutRunning()) se->StopStageLayout(0);
      return true;
    case EBattleSound::kReleaseBanksAbove:
      if (se) se->ReleaseBattleBanks();
      return true;
    case EBattleSound::kReleaseVoiceSets:
      if (g_pVoicePlayer) g_pVoicePlayer->ReleaseEventVoices();
      return true;
    case EBattleSound::kReleaseLayouts:
      if (se && se->GetLayoutPlayer()) se->UnloadStageLayout();
      return true;
    case EBattleSound::kResetMusicBattle:
      if (g_pBgmPlayer) g_pBgmPlayer->ForgetBattleTracks();
      return true;
    case EBattleSound::kResetCrowdCount:
      ResetCrowdCount();
      return true;
  }
  return false;
}

std::span<const u8> CBattleSession::UnitRecordLook(std::span<const u8> unitRecord) {
  constexpr size_t kAt = offsetof(SForceUnitRecord, rosterBlock);
  static_assert(sizeof(SForceUnitRecord::rosterBlock) == sizeof(CCharaLookRecord::bytes));
  if (unitRecord.size() < kAt + sizeof(CCharaLookRecord::bytes)) return {};
  return unitRecord.subspan(kAt, sizeof(CCharaLookRecord::bytes));
}

// ---- the load's calls

orgl::IMemoryAllocator* CBattleSession::MainHeap() { return &g_MainHeap; }

orgl::IMemoryAllocator* CBattleSession::FileHeap() { return &g_FileHeap; }

u32 CBattleSession::FileSize(u32 id) { return orgl::g_pLinkDataManager ? orgl::GetLinkDataStoredSize(id) : 0; }

bool CBattleSession::ReadFile(u32 id, std::span<u8> out) {
  u32 size = 0;
  return orgl::LoadLinkDataFileTo(id, out.data(), &size, false) && size == out.size();
}

bool CBattleSession::ReadExtraContent(u32 kind, u32 index, std::span<u8> out) {
  return orgl::g_pDlcArchiveList && orgl::g_pDlcArchiveList->LoadFile(kind, index, out.data(), out.size(), 0, 0);
}

CBackReadMgr* CBattleSession::BackReads() { return g_pBackReadMgr; }

// The loading screen's progress bar: a section's weight is released step
// by step while it runs and the rest at its end.
void CBattleSession::GaugeReset(u32 total) {
  if (g_pLoadingScreen) g_pLoadingScreen->ResetWithValue(static_cast<i32>(total));
}

void CBattleSession::GaugeBeginSection(u32 weight) {
  if (g_pLoadingScreen) g_pLoadingScreen->BeginSection(static_cast<i32>(weight));
}

void CBattleSession::GaugeEndSection() {
  if (g_pLoadingScreen) g_pLoadingScreen->EndSection();
}

// The battle's UI text group (group 5: sheet 17225, five sprites) is read
// here and gets its textures when the completion polls the UI groups; a
// group that already holds the sheet is kept. Its text banks (5-10 of the
// game data's list) are read and set up on the main heap, and given back
// at the teardown.
bool CBattleSession::LoadBattleTextGroup() {
  CUiResourceGroup& group = g_UiResourceGroups[kBattleTextGroup];
  if (group.HasSheet(kBattleTextSheet)) return true;
  group.Unload();
  return group.LoadOne(kBattleTextSheet, kBattleTextSprites);
}

void CBattleSession::UnloadBattleTextGroup() { g_UiResourceGroups[kBattleTextGroup].Unload(); }

bool CBattleSession::LoadTextBank(u32 bank) { return LoadTextBankByIndex(bank) && CommitTextBankByIndex(bank); }

void CBattleSession::UnloadTextBank(u32 bank) { UnloadTextBankByIndex(bank); }

// The battle names only the default draw parameter (0).
void CBattleSession::SetSceneDrawParam(u32 parameter, u32 selection) {
  assert(parameter == 0);
  (void)parameter;
  (void)::SetSceneDrawParam({nullptr, selection});
}

// The stage's lighting environment into the scene root, whose textures the
// battle views bind; given back with the view parts at the teardown.
// Without a renderer the battle has no lighting to load.
bool CBattleSession::LoadEnvironmentPreset(u32 preset, u32 stage) {
  CSceneRoot* root = g_pSceneRoot;
  if (!root || !root->environment) return true;
  return LoadStageEnvironment(root, preset, stage);
}

// The views are made when the in-battle state binds the battle; the load
// sets up nothing of them.
bool CBattleSession::SetupView(u32, u32, f32, f32) { return true; }

// Each player's action camera is made fresh for the battle, before the
// resource manager's scene takes it, its light set and parameter object
// from the main heap, and ended with the view parts (after that scene is
// released).
bool CBattleSession::SetupActionCamera(u32 player) {
  assert(player < 2);
  CBattleMain* main = g_pBattleMain;
  if (!main) return true;
  std::optional<CActionCamera>& camera = m_load->cameras[player];
  if (camera && main->m_actionCameras[player] == &*camera) return true;  // a kept battle's
  camera.emplace();
  if (!camera->Init(player, adapters::BattleActionCameraServices(), &g_MainHeap)) {
    camera.reset();
    return false;
  }
  main->m_actionCameras[player] = &*camera;
  // The player's camera set: without its variants a cut-in's eye sits on
  // its target and the camera has no view.
  (void)LoadCameraTable(player, player);
  return true;
}

void CBattleSession::DetachViewParts() {
  CBattleMain* main = g_pBattleMain;
  for (u32 p = 0; p < 2; ++p) {
    std::optional<CActionCamera>& camera = m_load->cameras[p];
    if (!camera) continue;
    camera->StopEffect();
    camera->Term();
    if (main && main->m_actionCameras[p] == &*camera) main->m_actionCameras[p] = nullptr;
    camera.reset();
  }
  if (g_pSceneRoot) UnloadStageEnvironment(g_pSceneRoot);
}

void CBattleSession::SetViewPartDValue(f32 value) { adapters::SetBattleViewPartValue(value); }

// The stage's lighting environment is in the scene root.
bool CBattleSession::EnvironmentExists() {
  const CSceneRoot* root = g_pSceneRoot;
  return root && root->environment && root->environment->presetCount > 0;
}

void CBattleSession::SetActionCameraWeaponClass(u32, u32) { NotBuilt(EStandIn::kSetActionCameraWeaponClass); }

// Player record `player`'s follow and look cameras take the character of
// the player's force (none without one) and start behind it in follow
// mode with no camera sequence; the view's aspect stands in for its camera
// distance, which the cameras' set-up does not take.
void CBattleSession::InitCameraWork(u32, u32 player) {
  CPlayerDataManager* data = g_pPlayerDataManager;
  if (!data || player >= 2 || !data->GetPlayerRecord(player)) return;
  const CForce* force = g_pForceTable ? g_pForceTable->playerForces[player] : nullptr;
  const f32 aspect = adapters::PlayerCameraAspect(player);
  CBattleMain* main = g_pBattleMain;
  data->InitCameras(player, force ? force->character : nullptr, aspect, 0, main ? main->m_stage : nullptr);
  data->ReturnToFollow(player, 1, nullptr, 1);
  data->ClearSequence(player);
}

bool CBattleSession::ApplyViewLayout(u32 layout0, u32 layout1, f32 aspect) {
  return adapters::ApplyBattleViewLayout(layout0, layout1, aspect);
}

void CBattleSession::SetupPostEffects() { NotBuilt(EStandIn::kSetupPostEffects); }

void* CBattleSession::CreateTexture(std::span<const u8> file) {
  orgl::CDX11GraphicsDevice* device = orgl::GetGraphicsDevice();
  orgl::CByteArrayInputStream stream;
  if (!device || !stream.Open(file.data(), 0, file.size())) return nullptr;
  return device->CreateTextureFromStream(&stream);
}

void CBattleSession::ReleaseTexture(void* texture) {
  orgl::ReleaseResourceRef(static_cast<orgl::CDX11TexContext*>(texture));
}

// In game modes 1 and 2 with a chosen war, byte 110 of its record; the
// progress data's own stage-variant and lighting bytes are not named yet:
// otherwise the stage's own variant and the first lighting.
u32 CBattleSession::StageVariant() { return adapters::BattleStageVariant(); }

u32 CBattleSession::LightingByte() { return adapters::BattleStageVariant(); }

bool CBattleSession::FrameModeIs30() { return g_FlowStateManager.GetFrameMode() == kFrameMode30; }

i32 CBattleSession::DrawItemFromSet(u32 set) { return DrawItemOfSet(set); }

// no custom part models
u32 CBattleSession::CustomPartModelCount(u32) {
  NotBuilt(EStandIn::kCustomPartModelCount);
  return 0;
}

// The battle's map asks the battle for its points, gates and officers; the
// session puts it in the slot the stage and the goals read and takes it out
// again.
CStageMap* CBattleSession::CreateStageMap() { return PutStageMap(&g_MainHeap, adapters::StageMapBattleServices()); }

void CBattleSession::DestroyStageMap(CStageMap*) {
  adapters::DetachStageMapAnchorEffects();
  TakeStageMap();
}

// An event scene's own stage plays on a map without the battle's services.
CStageMap* CBattleSession::MakeEventStageMap(orgl::IMemoryAllocator* heap) {
  return heap ? PutStageMap(heap, nullptr) : nullptr;
}

void CBattleSession::FreeEventStageMap() { TakeStageMap(); }

CStageMap* CBattleSession::PutStageMap(orgl::IMemoryAllocator* heap, IStageMapServices* services) {
  if (m_stageMap) return m_stageMap;
  assert(!g_pStageMap && "the stage map slot is the session's");
  m_stageMap = CStageMap::Make(heap);
  if (!m_stageMap) return nullptr;
  m_stageMapHeap = heap;
  m_stageMap->SetServices(services);
  g_pStageMap = m_stageMap;
  RefreshStageExplorationMaps();
  return m_stageMap;
}

void CBattleSession::TakeStageMap() {
  if (!m_stageMap) return;
  assert(g_pStageMap == m_stageMap && "the stage map slot is the session's");
  g_pStageMap = nullptr;
  CStageMap::Free(m_stageMapHeap, m_stageMap);
  m_stageMap = nullptr;
  m_stageMapHeap = nullptr;
  RefreshStageExplorationMaps();
}

// The stage reads its files from the archives and makes its terrain and
// textures on the program's graphics device.
CStage* CBattleSession::CreateStage(u32 stage, u32 variant) {
  S_STAGE_CREATE record;
  MakeStageCreateInfo(&record, &g_MainHeap, &g_MainHeap, stage, variant, 0);
  CStage* made = ::CreateStage(&g_MainHeap, record, adapters::StageBattleHost());
  if (!made) return nullptr;
  made->SetDevice(orgl::GetGraphicsDevice());
  made->SetObjectLoadServices(adapters::StageObjectLoad());
  // The broken parts' debris and the objects' effect requests, which the
  // battle frame steps.
  if (!StartStageEffectsAndDebris(made, &g_MainHeap)) {
    ::DestroyStage(made);
    return nullptr;
  }
  // The battle's stage grid is the one in the slot; a kept stage keeps it
  // there from one battle to the next.
  assert(!m_stageWallGrid && !g_pStageWallGrid && "the wall grid slot is the session's");
  m_stageWallGrid = made->m_wallGrid;
  g_pStageWallGrid = m_stageWallGrid;
  return made;
}

void CBattleSession::DestroyStage(CStage* stage) {
  if (!stage) return;
  if (m_stageWallGrid && m_stageWallGrid == stage->m_wallGrid) {
    assert(g_pStageWallGrid == m_stageWallGrid && "the wall grid slot is the session's");
    g_pStageWallGrid = nullptr;
    m_stageWallGrid = nullptr;
  }
  if (m_stageObjects && m_stageObjects == stage->m_objectSets[0]) {
    assert(g_pStageObjectSet == m_stageObjects && "the object set slot is the session's");
    g_pStageObjectSet = nullptr;
    m_stageObjects = nullptr;
  }
  adapters::ForgetStageDraws();  // the stage takes any player view it still holds with it
  EndStageEffectsAndDebris(stage);  // before the object sets its requests point into
  ::DestroyStage(stage);
}

void CBattleSession::RefreshStageId(CStage*, u32) { NotBuilt(EStandIn::kRefreshStageId); }

bool CBattleSession::StartStageLoad(CStage* stage, u32 id) {
  const bool started = stage->OpenFiles() && stage->Start(true);
  // The start made the default object set; the field events read it.
  if (stage->m_objectSets[0] && !m_stageObjects) {
    assert(!g_pStageObjectSet && "the object set slot is the session's");
    m_stageObjects = stage->m_objectSets[0];
    g_pStageObjectSet = m_stageObjects;
  }
  return started && stage->LoadTerrain(id);
}

bool CBattleSession::BuildStageMap(CStageMap* map, CStage* stage) {
  map->SetStage(stage);
  return stage->SetStageMap(map);
}

void CBattleSession::TakeScenarioObjects(CStage*, u32) { NotBuilt(EStandIn::kTakeScenarioObjects); }

bool CBattleSession::AttachStageMap(CStage* stage, CStageMap* map) { return stage->SetStageMap(map); }

// Each rendered view gets the stage's player view, drawn through the
// battle presentation's services; the stage builds for two players in
// split view.
void* CBattleSession::CreateStageView(CStage* stage, u32 view, bool split) {
  stage->SetBuildMode(split);
  return stage->CreatePlayerView(view, nullptr, adapters::StageViewServices());
}

// The renderer's items that call the view draw nothing from here on.
void CBattleSession::DestroyStageView(CStage* stage, void* view) {
  adapters::ForgetStageDraws();
  for (u32 p = 0; p < 2; ++p)
    if (stage && stage->GetPlayerView(p) == view) stage->DestroyPlayerView(p);
}

bool CBattleSession::FinishStageObjects(CStage* stage) { return stage->LoadObjects(); }

// View 0's overlay is filled when the in-battle state binds the battle
// and makes the views (BindBattleViews, main thread): the load runs as a
// job while the main thread may draw through a bound view.
void CBattleSession::FillPlayerOverlay(CStage*) {}

// Points first, then gates (their passages and objects).
void CBattleSession::SetupStageMapAreas(CStageMap* map) {
  map->SetUpPoints();
  map->SetUpGates();
}

// The list binds the active object set's kind-13 parts; it outlives a
// kept stage and goes with the battle. The session puts it in the slot the
// field events read and takes it out again.
bool CBattleSession::SetupFieldPoints(std::span<const std::array<u8, 8>> records, bool mapList) {
  if (!m_fieldPoints) {
    assert(!g_pFieldPointList && "the field point slot is the session's");
    m_fieldPoints = CFieldPointList::Make(&g_MainHeap, GetGameFieldWorld());
    if (!m_fieldPoints) return false;
    g_pFieldPointList = m_fieldPoints;
  }
  std::vector<SFieldPointRecord> list(records.size());
  static_assert(sizeof(SFieldPointRecord) == 8);
  if (!records.empty()) std::memcpy(list.data(), records.data(), records.size_bytes());
  const auto count = static_cast<u32>(list.size());
  return mapList ? g_pFieldPointList->LoadFromMapList(list.data(), count)
                 : g_pFieldPointList->AddFromEventList(list.data(), count, false);
}

void CBattleSession::BindFieldPoints() {
  if (g_pFieldPointList) g_pFieldPointList->BindStageParts();
}

void CBattleSession::DestroyFieldPoints() {
  if (!m_fieldPoints) return;
  assert(g_pFieldPointList == m_fieldPoints && "the field point slot is the session's");
  g_pFieldPointList = nullptr;
  CFieldPointList::Free(m_fieldPoints);
  m_fieldPoints = nullptr;
}

void CBattleSession::RefreshStageMapUnits(CStageMap*) { NotBuilt(EStandIn::kRefreshStageMapUnits); }

void CBattleSession::ClearExplorationOverlay() { DestroyExplorationAreaMap(); }

bool CBattleSession::EnsureExplorationOverlay() { return CreateExplorationAreaMap(&g_MainHeap) != nullptr; }

// One sphere per character (2048 body slots); no group ignores another,
// and the world may step in parallel (it runs in order below its measured
// thresholds, which a battle's few hundred spheres stay under). The
// session puts it in the collision slots the characters' proxies read and
// takes it out again: one at a time, as before.
bool CBattleSession::CreateCollisionWorld() {
  if (orgl::g_pCollisionBodyTable || orgl::g_pCollisionWorldHolder) return false;
  assert(!m_collision && "the session's collision world is in the slots while it exists");
  orgl::SCollisionBodiesParams params;
  params.allocator = &g_MainHeap;
  params.parallelStep = true;
  const u32 threads = std::clamp(orgl::UsableProcessors(), 1u, kCollisionThreads);
  params.world.broadPhaseThreads = threads;
  params.world.jobThreads = threads;
  m_collision = orgl::MakeCollisionBodies(params);
  if (!m_collision) return false;
  orgl::g_pCollisionWorldHolder = m_collision->m_holder;
  orgl::g_pCollisionBodyTable = m_collision;
  return true;
}

// The characters still in the world give their bodies back; then the
// bodies' shapes, the world, its holder and the system go, in that order.
void CBattleSession::DestroyCollisionWorld() {
  if (g_pBattleWorld) g_pBattleWorld->DropCollisionBodies();
  if (!m_collision) return;
  assert(orgl::g_pCollisionBodyTable == m_collision && orgl::g_pCollisionWorldHolder == m_collision->m_holder &&
         "the collision slots are the session's");
  orgl::g_pCollisionBodyTable = nullptr;
  orgl::g_pCollisionWorldHolder = nullptr;
  orgl::FreeCollisionBodies(m_collision);
  m_collision = nullptr;
}

f32 CBattleSession::GroundHeight(CStage* stage, f32 x, f32 z) {
  return GetGroundHeight(stage, orgl::S_FLOAT_VECTOR4{x, 0.0f, z, 1.0f}, 0.0f, nullptr, 1);
}

CAiSystem* CBattleSession::CreateAiSystem() { return ::CreateAiSystem(&g_MainHeap); }

void CBattleSession::DestroyAiSystem(CAiSystem* root) { ::DestroyAiSystem(&g_MainHeap, root); }

void CBattleSession::UpdateTroopActivation(CAiSystem* root) { ::UpdateTroopActivation(root, 1); }

void CBattleSession::ResetAiTables() {
  if (g_pAiCommandTable) ResetAiCommandTable(g_pAiCommandTable);
}

void CBattleSession::ResetSpawnGroups() {
  if (g_pSpawnGroups) ::ResetSpawnGroups(g_pSpawnGroups);
}

void CBattleSession::RespawnSpawnGroups(bool restoring) {
  if (g_pSpawnGroups) ::RespawnSpawnGroups(g_pSpawnGroups, restoring);
}

// A story battle resumes its event state from the current sequence's snapshot.
bool CBattleSession::ScenarioHoldsSuspend() { return CurrentSnapshotHoldsBattle(); }

bool CBattleSession::SpawnAllPlayerForces(bool reset) {
  return g_pForceTable && ::SpawnAllPlayerForces(g_pForceTable, reset);
}

// A field box is a pickup of the world whose kind is its item and whose
// value its index in the box list (the opened-box bits and the box's look
// read it); an index past a byte has no pickup to stand for it.
bool CBattleSession::PlaceFieldBox(f32 x, f32 y, f32 z, u32 item, u32 index) {
  constexpr u32 kPickupValues = 256;
  if (!g_pBattleWorld || index >= kPickupValues) return false;
  return g_pBattleWorld->PlaceEventObject(item, static_cast<u8>(index), {x, y, z, 1.0f}, -1, 0, 0, 0);
}

// The world's counters and field items from part 3 of what a resume
// reads (the suspend record; in the story mode the sequence's snapshot).
// A part the world cannot read leaves it as a new battle's; items it
// cannot queue again are dropped.
// The stage's state, its map's and its objects' from part 2 of the
// suspend record; a part too short for this stage leaves the stage as
// loaded.
bool CBattleSession::RestoreStageObjects(CStage* stage, CStageMap*) {
  if (!stage) return true;
  u32 available = 0;
  const u8* part = GetResumePart(g_BattleGlobals.gameMode, kStageObjectsPart, &available);
  return !part || stage->RestoreStageState(part, available);
}

bool CBattleSession::RestoreWorldObjects() {
  if (!g_pBattleWorld) return true;
  u32 available = 0;
  const u8* part = GetResumePart(g_BattleGlobals.gameMode, kWorldObjectsPart, &available);
  if (!part) return true;
  std::vector<SFieldItemSnapshot> dropped;
  return g_pBattleWorld->RestoreBattleCounters({part, available}, &dropped);
}

// The game resource manager's battle scene: the battle world, the angle
// table, the figure pools and the load queue that parked characters' model
// commands go to, over the battle's views and action cameras; released
// again with the battle set-up.
bool CBattleSession::ConfigureResources() {
  if (!g_pGameResourceManager) return true;
  constexpr u32 kBattleSceneMode = 384;
  S_SCENE_REQUEST request{};
  request.wantsLoadQueue = 1;
  request.wantsFigureManager = 1;
  request.mode = kBattleSceneMode;
  if (const CBattleMain* main = g_pBattleMain) {
    request.objects[0] = static_cast<CSceneView*>(main->m_views[0]);
    request.objects[1] = static_cast<CSceneView*>(main->m_views[1]);
    request.objects[2] = main->m_actionCameras[0];
    request.objects[3] = main->m_actionCameras[1];
  }
  m_load->sceneStarted = true;  // a failed start is released as well
  return g_pGameResourceManager->StartSceneLoad(request) != 0;
}

// Relinking empties the caches' pending lists, and this manager loads the
// battle's requests (the field items' models among them) only when the
// load completes: relinking there would drop them.
void CBattleSession::RelinkCaches() { NotBuilt(EStandIn::kRelinkCaches); }

// The battle's common resources (its shared layouts and motion packs and,
// outside game mode 0, the field items' models, which a drop lies as),
// and the event characters when its stage holds event placements (their
// default motion set).
void CBattleSession::RequestSharedCharacterResources() {
  if (g_pGameResourceManager) g_pGameResourceManager->RequestBattleCommon(true);
  const CStage* stage = g_pBattleMain ? g_pBattleMain->m_stage : nullptr;
  if (g_pBattleWorld && stage && stage->CountSpots() > 0) RequestEventCharacters(*g_pBattleWorld, false);
}

// A person's model (its chara record's model; the model-info kinds are
// the parts model cache's) with the models of its weapon class; a player's
// character is also its slot's registered character. The player-made
// character goes through the custom model loader.
bool CBattleSession::RegisterPerson(u32 person, u32 player) {
  CGameResourceManager* manager = g_pGameResourceManager;
  const bool playerSlot = player < kBattlePlayerSlots;
  if (!manager || (playerSlot && person == kBattleCustomChara)) return true;
  ModelDescriptor model{};
  if (!DescribePersonModel(playerSlot ? PlayableToPersonId(person) : person, player, &model)) return true;
  const bool character = !playerSlot || manager->RegisterCharacter(player, model.modelId, kDefaultLook, true);
  return manager->RegisterUnitModel(model.modelId, model.motionSet) && character;
}

void CBattleSession::RegisterMountOrWeapon(u32) { NotBuilt(EStandIn::kRegisterMountOrWeapon); }

void CBattleSession::RegisterExtraResources(u32) { NotBuilt(EStandIn::kRegisterExtraResources); }

// Each player's mount from its force unit record, then its character's
// model with the class of the record's weapon (u16 at the weapon's start).
bool CBattleSession::RegisterPlayerResources() {
  CGameResourceManager* manager = g_pGameResourceManager;
  if (!manager) return true;
  bool registered = true;
  for (u32 slot = 0; slot < kRegisteredPlayerSlots; ++slot) {
    const u32 chara = g_BattleGlobals.playerCharacterIds[slot];
    if (chara == kBattleCharaNone || (slot == 1 && g_BattleGlobals.playerCount < 2)) continue;
    const SForceUnitRecord& record = g_BattleGlobals.forceUnitRecords[slot];
    manager->RegisterMount(record.mountKind);
    ModelDescriptor model{};
    if (chara == kBattleCustomChara || !DescribePersonModel(PlayableToPersonId(chara), slot, &model)) continue;
    u16 weaponClass = 0;
    std::memcpy(&weaponClass, record.weapon, sizeof weaponClass);
    registered = manager->RegisterPlayerSlot(slot, model.modelId, weaponClass) && registered;
  }
  return registered;
}

bool CBattleSession::LoadRequestedResources() {
  return !g_pGameResourceManager || g_pGameResourceManager->LoadRequestedResources();
}

// The angle table (file 9484) came with the battle scene's start; a scene
// without it reads it now.
bool CBattleSession::LoadParameterFile() {
  CGameResourceManager* manager = g_pGameResourceManager;
  if (!manager || !m_load->sceneStarted) return true;
  return manager->GetAngleTable() || manager->LoadAngleTable();
}

bool CBattleSession::IsResourceLoadComplete() { NotBuilt(EStandIn::kIsResourceLoadComplete); return true; }

// The scene's parameter block takes the loaded motion packs and battle
// layouts (none yet for what is still loading).
void CBattleSession::BindLoadedResources() {
  if (g_pGameResourceManager && m_load->sceneStarted) (void)g_pGameResourceManager->BindLoadedResources();
}

// The archive manager keeps no mode word: the HUD loads' batch, kicked
// and waited for, left it synchronous, which is where the load leaves it.
void CBattleSession::SetArchiveModeIdle() {}

void CBattleSession::ReleaseResourceScratchHeap() {
  if (g_pGameResourceManager) g_pGameResourceManager->ReleaseScratchHeap();
}

bool CBattleSession::FinishResourceStart() { NotBuilt(EStandIn::kFinishResourceStart); return true; }

void CBattleSession::ReleaseResourceBattle() {
  if (g_pGameResourceManager) g_pGameResourceManager->ClearRegistrations();
  if (g_pGameResourceManager && m_load->sceneStarted) g_pGameResourceManager->ReleaseLoaded();
  m_load->sceneStarted = false;
}

void CBattleSession::ReleaseResourceBattleState() { NotBuilt(EStandIn::kReleaseResourceBattleState); }

bool CBattleSession::LoadEffectBanks() {
  CEffectManager* manager = CEffectManager::Get();
  if (!manager) return true;
  // The stage's set follows the battle's stage, which the effect services
  // only hold from the in-battle state's Enter on.
  IEffectStageInputs* const outer = g_EffectServices.stage;
  if (!outer) g_EffectServices.stage = adapters::BattleEffectStage();
  const bool loaded = LoadBattleEffects(manager);
  g_EffectServices.stage = outer;
  return loaded;
}

void CBattleSession::ReleaseEffectBanks() {
  if (CEffectManager* manager = CEffectManager::Get()) UnloadBattleEffects(manager);
}

bool CBattleSession::LoadPlayerIconResources() { NotBuilt(EStandIn::kLoadPlayerIconResources); return true; }

void CBattleSession::PollBattleUiGroups() {
  CUiResourceGroup& group = g_UiResourceGroups[kBattleTextGroup];
  if (!group.Poll()) group.Unload();  // the battle's texts then draw nothing
}

// The menus' custom model loader is not built: nothing is loaded.
bool CBattleSession::LoadCustomModel(u32) { NotBuilt(EStandIn::kLoadCustomModel); return true; }

void CBattleSession::ReleaseCustomModel() { NotBuilt(EStandIn::kReleaseCustomModel); }

// The custom character's portraits go through the menus' renderer, kept
// here for the battle's life; its scene (g_MenuServices.portraitScene)
// builds, poses and draws the character alone into the slot's texture (a
// refused render leaves the stock picture). The renderer describes the
// character by the look record its player's unit record carries: byte
// 112, its body type, picks the pose.
bool CBattleSession::InitCustomPortraits() { return m_load->portraits.Init(); }

u64 CBattleSession::RenderCustomPortrait(u32 slot, std::span<const u8> unitRecord) {
  const std::span<const u8> look = UnitRecordLook(unitRecord);
  if (look.empty() || !m_load->portraits.Render(look, slot)) return 0;
  return reinterpret_cast<uintptr_t>(m_load->portraits.GetTexture(slot));
}

void CBattleSession::ReleaseCustomPortraits() { m_load->portraits.Release(); }

void CBattleSession::ResumeMusic(i32 track) { ResumeBattleMusic(track); }

bool CBattleSession::Sound(EBattleSound call, u32 value) { return BattleSound(call, value); }

// The list's sheets into the HUD group, when no other state holds
// it (its sprites are then drawn from what that state loaded). A sheet
// missing from the archives fails the load, except a player's portrait
// sheet: that player's panel then shows no portrait. The event and field
// lists' portrait and icon requests go into the image bank's portrait and
// icon groups (8 and 9, which the HUD's person images read in game modes
// 1-3); a requested picture missing from the archives is skipped.
bool CBattleSession::LoadHudResources(EBattleHudList list, std::span<const u32> portraits, std::span<const u32> icons) {
  CUiResourceGroup& group = g_UiResourceGroups[kHudGroup];
  if (group.IsEmpty()) {
    std::vector<S_UI_GROUP_FILE> files;
    const S_SCENARIO_RECORD* scenario = g_ScenarioTable.GetRecord(g_BattleGlobals.scenarioId);
    const std::vector<u32> fixed = BattleHudSheets(list, scenario);
    for (u32 sheet : BattleHudSheets(list, scenario, CurrentHudListProgress())) {
      // The sheets the campaign or a player's character chooses may be
      // missing from the archives: the HUD then draws without them.
      const bool chosen = std::find(fixed.begin(), fixed.end(), sheet) == fixed.end();
      const bool portrait = sheet >= kHudPortraitSheetBase && sheet - kHudPortraitSheetBase < kHudPortraitSheets;
      if ((chosen || portrait) && !InArchives(sheet)) continue;
      files.push_back(SheetFile(sheet));
    }
    m_load->hudGroupLoaded = group.Load(files.data(), static_cast<u32>(files.size()), nullptr);
    if (!m_load->hudGroupLoaded) return false;
  }
  // Last, the list's title icon (icon groups 100-102).
  std::vector<u32> iconImages(icons.begin(), icons.end());
  const i32 title = HudListTitleImage(list, GetCurrentSequenceRecord(), g_BattleGlobals.scenarioId, ExplorationArea());
  if (title >= 0) iconImages.push_back(static_cast<u32>(title));
  return m_load->LoadImageGroup(kPortraitImageGroup, portraits) && m_load->LoadImageGroup(kIconImageGroup, iconImages);
}

// The HUD group's textures, the HUD layout and support objects, the field
// menu (game modes 0 and 3), then the HUD composite and the field HUD on
// the main heap (tag 45). A group whose textures cannot be
// made is emptied: the HUD then draws without its sheets (or those
// persons' pictures). A field menu that cannot be made leaves the battle
// without one.
bool CBattleSession::CreateBattleHud(CBattleMain* main) {
  if (m_load->hudGroupLoaded && !g_UiResourceGroups[kHudGroup].Poll()) m_load->ReleaseHudGroup();
  for (u32 g : {kPortraitImageGroup, kIconImageGroup}) {
    if (m_load->imageGroupLoaded[g - kPortraitImageGroup] && !g_ImageBank.Group(g).Poll()) m_load->ReleaseImageGroup(g);
  }
  if (main && !main->m_hudLayoutObject && !CreateHudLayout(&g_MainHeap, &main->m_hudLayoutObject)) return false;
  if (main && !main->m_hudSupportObject && !CreateHudSupport(&g_MainHeap, &main->m_hudSupportObject)) return false;
  if (main && !main->m_fieldMenu) main->m_fieldMenu = CreateFieldMenu(&g_MainHeap, g_BattleGlobals.gameMode);
  if (main && !adapters::CreateBattleTalk(main)) return false;
  if (!GetBattleHud() && !SetupBattleHud(&g_MainHeap, adapters::BattleHudMissions())) return false;
  return GetFieldHud() || CreateFieldHud(&g_MainHeap);
}

bool CBattleSession::CreateSubHud(CBattleMain*) { return GetBattleSubHud() || CreateBattleSubHud(&g_MainHeap); }

void CBattleSession::DestroySubHud(CBattleMain*) { DestroyBattleSubHud(); }

void CBattleSession::DestroyBattleHud(CBattleMain* main) {
  // The talk ends while the HUD window and caption it drives still exist.
  adapters::DestroyBattleTalk(main);
  if (main) {
    DestroyHudLayout(&g_MainHeap, &main->m_hudLayoutObject);
    DestroyHudSupport(&g_MainHeap, &main->m_hudSupportObject);
  }
  if (main && main->m_fieldMenu) {
    DestroyFieldMenu(&g_MainHeap, main->m_fieldMenu);
    main->m_fieldMenu = nullptr;
  }
  DestroyFieldHud(&g_MainHeap);
  TeardownBattleHud();
  m_load->ReleaseHudGroup();
  m_load->ReleaseImageGroup(kPortraitImageGroup);
  m_load->ReleaseImageGroup(kIconImageGroup);
}

// While the battle runs the HUD reads its units and speakers, and the
// battle event system of game modes 1-3, and the world icon layer its
// people and sites.
void CBattleSession::ConnectBattle(CBattleMain*) {
  if (GetBattleEventSystem()) g_HudServices.battle = &m_load->hudBattle;
  g_HudServices.units = adapters::HudUnits();
  g_HudServices.speakers = adapters::HudSpeakers();
  if (CBattleSession* session = CBattleSession::Current()) session->ConnectWorldIcons(adapters::HudWorldIcons());
}

void CBattleSession::DisconnectBattle() {
  if (g_HudServices.battle == &m_load->hudBattle) g_HudServices.battle = nullptr;
  if (g_HudServices.units == adapters::HudUnits()) g_HudServices.units = nullptr;
  if (g_HudServices.speakers == adapters::HudSpeakers()) g_HudServices.speakers = nullptr;
  if (CBattleSession* session = CBattleSession::Current()) session->DisconnectWorldIcons(adapters::HudWorldIcons());
}

void CBattleSession::BattleUnloaded() { CBattleSession::End(); }
