// The boot road's calls (g_BootServices) and the system texts of the
// start-up state's system-data check.
#include "game/session/adapters/boot.h"

#include <cassert>
#include <cstdio>

#include "game/session/boot_states.h"
#include "game/session/shell_data.h"
#include "game/session/shell_services.h"
#include "engine/core/dlc_archive_list.h"
#include "engine/core/link_data.h"
#include "game/ai/ai_command.h"
#include "game/audio/se_manager.h"
#include "game/audio/sound_system.h"
#include "game/battle/battle_param_tables.h"
#include "game/battle/rules/battle_load.h"
#include "game/battle/rules/battle_managers.h"
#include "game/battle/state/force_record.h"
#include "game/data/game_data_table.h"
#include "game/data/game_options.h"
#include "game/data/resources/game_resource_manager.h"
#include "game/data/save_data_manager.h"
#include "game/effect/effect_manager.h"
#include "game/event/scene/event_model_cache.h"
#include "game/menu/ui_system.h"
#include "game/ui/menu/image_slideshow.h"
#include "game/ui/menu/popup_panel.h"
#include "game/ui/parts/loading_screen.h"

namespace {

// The system texts of the flow states (the start-up state's system-data
// check, the save screen and the title's notices).
const char* GetSystemText(u32 role) {
  switch (role) {
    case eSYSTEXT_READ_NOTICE: return "Checking the system data. Do not turn off the game.";
    case eSYSTEXT_NO_DATA: return "No system data was found. New system data will be created.";
    case eSYSTEXT_READ_FAILED: return "The system data could not be read. Create new system data?";
    case eSYSTEXT_DAMAGED: return "The system data is damaged. Create new system data?";
    case eSYSTEXT_LOAD_NOTICE: return "The loaded data was saved in a later version of its content.";
    case eSYSTEXT_SAVE_NO_DATA: return "There is no save data.";
    case eSYSTEXT_NO_SPACE: return "There is not enough free space. %u KB more are needed to save.";
    case eSYSTEXT_TITLE_NOTICE0: return "A new mode is now open on the title menu.";
    case eSYSTEXT_TITLE_NOTICE1: return "Every war has been cleared.";
    case eSYSTEXT_ONLINE_NOTICE: return "Connecting to the online service.";
    default: return "";
  }
}

constexpr u32 kSaveCheckRequest = 9;  // check the save data

// The battle managers and the AI command table are the boot's: made once,
// in their slots from its battle-manager step to its teardown. A second
// boot keeps them and resets them again.
SBattleManagers g_bootManagers;
CAiCommandTable* g_bootCommands = nullptr;

bool MakeBootManagers() {
  if (!g_bootManagers.main) {
    assert(!g_pForceTable && !g_pOfficerTable && !g_pTroopTable && !g_pSpawnGroups && !g_pBattleMain &&
           "the battle manager slots are the boot's");
    g_bootManagers = MakeBattleManagers(&g_MainHeap);
    if (!g_bootManagers.main) return false;
    g_pForceTable = g_bootManagers.forces;
    g_pOfficerTable = g_bootManagers.officers;
    g_pTroopTable = g_bootManagers.troops;
    g_pSpawnGroups = g_bootManagers.spawnGroups;
    g_pBattleMain = g_bootManagers.main;
  }
  ResetBattleStateAtBoot();
  if (!g_bootCommands) {
    assert(!g_pAiCommandTable && "the AI command slot is the boot's");
    g_bootCommands = CreateAiCommandTable(&g_MainHeap);
    if (!g_bootCommands) return false;
    g_pAiCommandTable = g_bootCommands;
  }
  ResetAiCommandTable(g_bootCommands);
  return true;
}

void FreeBootManagers() {
  if (g_bootCommands) {
    assert(g_pAiCommandTable == g_bootCommands && "the AI command slot is the boot's");
    g_pAiCommandTable = nullptr;
    DestroyAiCommandTable(&g_MainHeap, g_bootCommands);
    g_bootCommands = nullptr;
  }
  if (!g_bootManagers.main) return;
  // The battle main object's teardown reads the tables in their slots.
  FlushAndUnloadBattle(g_bootManagers.main);
  assert(g_pBattleMain == g_bootManagers.main && g_pForceTable == g_bootManagers.forces &&
         g_pOfficerTable == g_bootManagers.officers && g_pTroopTable == g_bootManagers.troops &&
         g_pSpawnGroups == g_bootManagers.spawnGroups && "the battle manager slots are the boot's");
  g_pBattleMain = nullptr;
  g_pSpawnGroups = nullptr;
  g_pTroopTable = nullptr;
  g_pOfficerTable = nullptr;
  g_pForceTable = nullptr;
  FreeBattleManagers(&g_MainHeap, g_bootManagers);
}

}  // namespace

namespace adapters {

// The boot and start-up states' calls.
S_BOOT_SERVICES BootServices() {
  S_BOOT_SERVICES b{};
  b.beginBatch = [] {
    if (orgl::g_pLinkDataManager) orgl::g_pLinkDataManager->BeginBatch();
  };
  b.loadUiResources = [] { return UiSystemBootLoad(); };
  b.loadGameDataTables = [] { return LoadGameDataTables(); };
  b.kickBatch = [] {
    if (orgl::g_pLinkDataManager) orgl::g_pLinkDataManager->KickBatch();
  };
  b.waitAll = [] { return orgl::g_pLinkDataManager && orgl::g_pLinkDataManager->WaitAll(); };
  b.dropBatch = [] {
    if (orgl::g_pLinkDataManager) orgl::g_pLinkDataManager->DropBatch();
  };
  b.buildUiSystem = [] { return UiSystemBootFinish(); };
  // The AI command table is one of the battle managers; the AI root itself is
  // made by the battle load (the battle session's CreateAiSystem).
  b.createBattleManagers = MakeBootManagers;
  b.createPopupPanel = [] { return g_pPopupPanel || CPopupPanel::Create(&g_MainHeap); };
  b.createImageSlideshow = [] { return g_pImageSlideshow || CImageSlideshow::Create(&g_MainHeap); };
  b.setupGameDataTables = [] { return SetupGameDataTables(); };
  b.applyDisplayOptions = ApplyDisplayOptions;
  b.createResourceManager = [] {
    // The event scenes' plain models live in their own cache beside the manager's.
    if (CreateGameResourceManager()) return CreateEventModelCache(0);
    // The manager stays for TermGameData; which of its steps failed is worth telling.
    if (g_pGameResourceManager) {
      std::fprintf(stderr, "talvaren: the game resource manager failed at its step %u\n",
                   g_pGameResourceManager->GetFailedStep());
      // Step 6 is the world sub-manager: a battle parameter file it could not load.
      if (const u32 file = GetBattleParamTablesFailure())
        std::fprintf(stderr, "talvaren: the battle parameter file %u is missing or malformed\n", file);
    }
    return false;
  };
  b.createEffectManager = [] {
    static_assert(kEffectWorkSize == kEffectManagerHeapSize);
    return CEffectManager::Get() || (g_ShellServices.effects && g_ShellServices.effects->StartEffectManager());
  };
  b.registerSeBanks = [] { return RegisterSeBanks(); };
  // The stage environment's object is the custom characters' compositor,
  // which the resource manager makes.
  b.createStageEnvironment = [] {
    return g_pGameResourceManager && g_pGameResourceManager->CreateStageEnvironmentObject() != 0;
  };
  // The loading screen has one look.
  b.resetLoadingIndicator = [](u32) {
    if (g_pLoadingScreen) g_pLoadingScreen->Reset();
  };
  b.destroyBattleManagers = FreeBootManagers;
  b.releaseResourceManager = [] {
    DestroyEventModelCaches();
    ReleaseGameResourceManager();
  };
  b.termEffectManager = [] {
    if (IShellEffects* effects = g_ShellServices.effects) effects->StopEffectManager();
  };
  b.destroyImageSlideshow = [] { CImageSlideshow::Destroy(&g_MainHeap); };
  b.destroyPopupPanel = [] { CPopupPanel::Destroy(&g_MainHeap); };
  b.stopUiSystem = UiSystemStop;
  b.unloadGameDataTables = UnloadGameDataTables;
  b.createSaveDataManager = [] { return CSaveDataManager::Create(&g_MainHeap); };
  b.destroySaveDataManager = CSaveDataManager::Destroy;
  b.requestSaveCheck = [] {
    return g_pSaveDataManager && g_pSaveDataManager->Request(kSaveCheckRequest, &g_FileHeap, 0, 0) != 0;
  };
  b.isSaveBusy = [] { return g_pSaveDataManager && g_pSaveDataManager->IsBusy(); };
  b.resetSaveRequest = [] {
    if (g_pSaveDataManager) g_pSaveDataManager->Reset();
  };
  b.requestStatistics = [] {
    if (IShellAchievements* achievements = g_ShellServices.achievements) achievements->StartStatistics();
  };
  b.areStatisticsIn = [] {
    IShellAchievements* achievements = g_ShellServices.achievements;
    return !achievements || !achievements->StatisticsPending();
  };
  b.getSystemText = GetSystemText;
  b.createExtraContentList = [] { return orgl::CDlcArchiveList::Create(&g_MainHeap, true); };
  return b;
}

}  // namespace adapters
