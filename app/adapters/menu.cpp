// The menu screens' calls (g_MenuServices).
#include "app/adapters/menu.h"

#include <cstddef>
#include <cstring>

#include "app/app_window.h"
#include "app/flow_state_manager.h"
#include "app/input_mapper.h"
#include "app/pad_input.h"
#include "game/audio/voice_player.h"
#include "game/battle/rules/force_control.h"
#include "game/battle/state/battle_state.h"
#include "game/menu/player_chara_record.h"
#include "game/render/map_renderer.h"
#include "game/render/orbit_camera.h"

namespace adapters {

namespace {
// The menus read the battle state's unit records as player chara records.
static_assert(sizeof(CPlayerCharaRecord) == sizeof(SForceUnitRecord));
static_assert(offsetof(CPlayerCharaRecord, weapon) == offsetof(SForceUnitRecord, weapon) &&
              offsetof(CPlayerCharaRecord, mountKind) == offsetof(SForceUnitRecord, mountKind) &&
              offsetof(CPlayerCharaRecord, attributes) == offsetof(SForceUnitRecord, attributes) &&
              offsetof(CPlayerCharaRecord, attributeCount) == offsetof(SForceUnitRecord, attributeCount));
constexpr u32 kOwnSlotRecordBit = 16;  // of the battle world's flag word

const CPlayerCharaRecord* SlotRecord(u32 slot) {
  if (slot >= kBattlePlayerSlots) return nullptr;
  return reinterpret_cast<const CPlayerCharaRecord*>(&g_BattleGlobals.forceUnitRecords[slot]);
}

// The player slots over the battle state: its game mode, slot charas, pad
// map (the battle world's, 0 and 1 without a world), player count and unit
// records, which SyncPlayerCharaRecord refills from the roster.
void SetPlayerSlotEntries(SMenuServices& m) {
  m.gameModeWord = [] { return g_BattleGlobals.gameMode; };
  m.playerSlotChara = [](u32 slot) {
    return slot < kBattlePlayerSlots ? g_BattleGlobals.playerCharacterIds[slot] : kBattleCharaNone;
  };
  m.playerSlotOfPad = [](u32 entry) {
    if (entry >= 2) return ~0u;
    return g_pBattleWorld ? GetPlayerSlotOfIndex(entry) : entry;
  };
  m.playerSlotCount = [] { return g_BattleGlobals.playerCount; };
  m.playerCharaRecord = [](u32 slot) { return SlotRecord(slot); };
  m.copyPlayerCharaRecord = [](u32 slot, CPlayerCharaRecord* out) {
    const CPlayerCharaRecord* record = SlotRecord(slot);
    if (!record || !out) return false;
    std::memcpy(static_cast<void*>(out), record, sizeof *out);
    return true;
  };
  m.syncPlayerCharaRecord = [](u32 slot, u32 chara) {
    if (slot < kBattlePlayerSlots) (void)FillForceUnitRecord(&g_BattleGlobals.forceUnitRecords[slot], chara);
  };
  m.ownSlotRecordOnly = [] { return g_pBattleWorld && (g_pBattleWorld->m_flags & kOwnSlotRecordBit) != 0; };
  // The moves chart's seen levels, in the record's growth copy.
  m.markPlayerCharaFlag = [](u32 slot, u32 bit) {
    constexpr u32 kFlagArea = 462, kFlagBits = 48;
    if (slot >= kBattlePlayerSlots || bit >= kFlagBits) return;
    auto* record = reinterpret_cast<CPlayerCharaRecord*>(&g_BattleGlobals.forceUnitRecords[slot]);
    record->growth[kFlagArea + bit / 8] |= static_cast<u8>(1u << (bit % 8));
  };
}
}  // namespace

// The decide button, the voice and the keyboard (the input mapper's) are connected; the custom chara's portrait
// waits for its picture and the graphics settings' refresh for the scene
// root's (null: none drawn, nothing refreshed). Each menu issue adds its
// entries here.
SMenuServices MenuServices() {
  SMenuServices m{};
  m.decideButtonMask = [] { return DecideButtonMask; };
  m.stopVoice = [](u32 channel, u32 fadeMs, u32 flush) {
    if (g_pVoicePlayer) g_pVoicePlayer->Stop(channel, fadeMs, flush != 0);
  };
  m.requestVoice = [](i32 id) { return g_pVoicePlayer && g_pVoicePlayer->RequestVoice(0, id); };
  m.startVoice = [] { StartRequestedVoice(0); };
  m.isVoiceBusy = [] { return IsVoiceBusy(); };
  m.isKeyDown = [](u32 code) {
    const CKeyboard* keyboard = g_pInputMapper ? g_pInputMapper->GetKeyboard() : nullptr;
    return keyboard && keyboard->IsDown(code);
  };
  m.anyKeyDown = [] {
    const CKeyboard* keyboard = g_pInputMapper ? g_pInputMapper->GetKeyboard() : nullptr;
    return keyboard && keyboard->AnyDown();
  };
  m.keySlotCode = [](u32 slot) { return GetKeySlotCode(slot); };
  // The battle-entry screen's camera flights go to the war map's orbit
  // camera; the icon entries wait for the map road (null: icons unchanged).
  m.moveMapCamera = [](f32 x, f32 y, f32 z, f32 seconds) {
    COrbitCamera* camera = GetMapOrbitCamera();
    if (!camera) return false;
    camera->SetOrbitTarget(orgl::S_FLOAT_VECTOR4{x, y, z, 1.0f}, 0.0f, seconds);
    return true;
  };
  // Quit from the title: the application's exit flag, then the game's quit.
  m.quitFromTitle = [] {
    SetAppExitFlag(&g_AppWindow, 1);
    RequestQuit();
  };
  SetPlayerSlotEntries(m);
  return m;
}

}  // namespace adapters
