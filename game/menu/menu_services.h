#pragma once
// What the menu screens call in other subsystems: role interfaces grouped
// by the provider that owns the data, set once by the composition root
// (adapters::MenuServices in game/session/adapters/menu.cpp, the war map's
// by the battle entry's adapter) for the providers in the build. A null
// role is skipped and the default its pointer names is used. Tests install
// fakes (menu_role_fakes.h).
//
// Only calls outside the UI framework, game data and the online layer come
// through here: pads and sounds are g_UiServices' (game/ui/ui_services.h),
// the campaign sections and tables are game data's, called directly. Calls
// between menu screens are direct too.
#include "platform/types.h"

struct SUiSpriteRecord;
class CMenuWindow;
namespace orgl {
class IMemoryAllocator;
}
struct CPlayerCharaRecord;  // game/menu/player_chara_record.h
class IMenuBattle;          // game/menu/menu_battle.h
class IMenuBattleMap;
class IMenuPortraitScene;  // game/menu/viewer/chara_portrait_renderer.h
class IMenuModelPreview;   // game/menu/viewer/model_viewer.h
class IMenuBattleResults;   // game/menu/menu_battle_results.h

// One goal's texts as the battle text manager composes them.
struct SMenuGoalText {
  char name[256];
  char description[1024];
  u32 portraitKind;  // 1: up to four charas, 2: up to three
  u32 charas[6];     // 69 or more: none
};

// The voice player and the music player (game/audio).
class IMenuSound {
 public:
  virtual ~IMenuSound() = default;
  // Stops voice channel `channel` over `fadeMs` (while loading: drops the
  // line, at once with `flush`).
  virtual void StopVoice(u32 channel, u32 fadeMs, u32 flush) = 0;
  // Requests voice `id` on channel 0 (false: refused), starts the requested
  // voice at volume 1.0, whether channel 0 still plays or loads.
  virtual bool RequestVoice(i32 id) = 0;
  virtual void StartVoice() = 0;
  virtual bool IsVoiceBusy() = 0;
  // The music player (the library's music page, the music selection page):
  // PlayBgm (track, second word, from the start) and StopBgm (fade frames).
  virtual void PlayBgm(u32 track, u32 second, bool fromStart) = 0;
  virtual void StopBgm(u32 frames) = 0;
  // The playing track (the playing section / 10); -1 while idle.
  virtual i32 PlayingBgmTrack() = 0;
  // The playing section: track x 10 + variant; -1 while idle.
  virtual i32 PlayingBgmSection() = 0;
  // The track of the player's waiting request; 129 for none.
  virtual u32 PendingBgmTrack() = 0;
  // Clears the player's heard flags of the battle tracks (kinds 1 and 2).
  virtual void ResetBgmTrackFlags() = 0;
};

// The application's side: the decide button's setting, the keyboard (the
// input mapper's) and the quit from the title menu.
class IMenuShell {
 public:
  virtual ~IMenuShell() = default;
  // The decide button's game-button bit (the setting); 0 reads as 4 (cancel
  // is then 8, else 4).
  virtual u32 DecideButtonMask() = 0;
  // Whether key code `code` is down, whether any key is.
  virtual bool IsKeyDown(u32 code) = 0;
  virtual bool AnyKeyDown() = 0;
  // The key code of slot `slot` (0-135) of the key table the key assignment
  // offers; 0 (no key) past the table.
  virtual u32 KeySlotCode(u32 slot) = 0;
  // The application's exit flag set to 1, then the game told to quit.
  virtual void QuitFromTitle() = 0;
};

// The scene side of the menus: the custom chara's portrait, the graphics
// settings' refresh, the portrait renderer's scene and the costume screen's
// model preview.
class IMenuScenes {
 public:
  virtual ~IMenuScenes() = default;
  // The custom chara's (chara 69's) portrait; null while there is none.
  virtual const SUiSpriteRecord* CustomCharaPortrait() = 0;
  // Re-applies the stored graphics settings to the scene root's post-effect
  // set-up and its views.
  virtual void RefreshSceneRenderSettings(u32 flag) = 0;
  // The custom chara's portrait renderer: render textures, light sets, the
  // chara's resource requests and its posed visual.
  virtual IMenuPortraitScene* PortraitScene() = 0;
  // The costume screen's model preview: its view and environment set, the
  // resource manager's loads, the battle world's preview characters (spawn
  // from a request record, position and facing, joint-ready test, step,
  // draw flag, release).
  virtual IMenuModelPreview* ModelPreview() = 0;
};

// The war map under the battle-entry screen.
class IMenuWarMap {
 public:
  virtual ~IMenuWarMap() = default;
  // Flies the map camera to (x, y, z) over `seconds` (0: at once); false
  // (nothing moved) without a map camera.
  virtual bool MoveMapCamera(f32 x, f32 y, f32 z, f32 seconds) = 0;
  // The icon of map place `place` shown or hidden, focused.
  virtual void SetMapIconShown(i32 place, u32 shown) = 0;
  virtual void FocusMapIcon(i32 place) = 0;
};

// The battle state's player slots.
class IMenuPlayerSlots {
 public:
  virtual ~IMenuPlayerSlots() = default;
  virtual u32 GameModeWord() = 0;  // GameModeWord (0-3)
  // PlayerSlotCharaIds[slot]; 70 for none.
  virtual u32 PlayerSlotChara(u32 slot) = 0;
  // PlayerSlotOfPad[entry], entries 0-2 (~0u: no player).
  virtual u32 PlayerSlotOfPad(u32 entry) = 0;
  virtual u32 PlayerSlotCount() = 0;  // PlayerCharacterCount
  // The slot's record to read; null for none.
  virtual const CPlayerCharaRecord* PlayerCharaRecord(u32 slot) = 0;
  // A copy of the slot's record into `out`; false (out untouched) for none.
  virtual bool CopyPlayerCharaRecord(u32 slot, CPlayerCharaRecord* out) = 0;
  // SyncPlayerCharaRecord: the slot's record rebuilt from the chara's growth
  // record and carried weapon.
  virtual void SyncPlayerCharaRecord(u32 slot, u32 chara) = 0;
  // The battle world's global flag bit 16: a page refreshes only its own
  // slot's record.
  virtual bool OwnSlotRecordOnly() = 0;
  // The moves chart: bit `bit` of the slot record's flag area (from its
  // growth copy's byte 462) set.
  virtual void MarkPlayerCharaFlag(u32 slot, u32 bit) = 0;
  // The battle item sets: the running battle's battle-start copy of the
  // roster takes every write of a set place and of the chosen set as well.
  virtual void WriteBattleItemSetCopy(u32 set, u32 place, u32 id) = 0;
  virtual void WriteChosenItemSetCopy(u32 set) = 0;
};

// The running battle as the field menus, the material list and the result
// screen read it: its tables, goals and texts, its map object,
// CurrentWarIndex, its gains, its grading and bonuses (the battle rules')
// and the HUD's pins on the reward map.
class IMenuRunningBattle {
 public:
  virtual ~IMenuRunningBattle() = default;
  virtual IMenuBattle* Battle() = 0;
  virtual IMenuBattleMap* BattleMap() = 0;
  virtual i32 CurrentWarIndex() = 0;  // -1: no war
  // The 130 material counts the obtained list counts from (the roster's
  // counts when the battle began) into `out`; false: none kept (nothing
  // counts as obtained). The points gained and the reward counter.
  virtual bool MaterialSnapshot(u16 (&out)[130]) = 0;
  virtual u32 BattlePointsGained() = 0;
  virtual u32 BattleRewardCounter() = 0;
  virtual IMenuBattleResults* BattleResults() = 0;
  // The HUD state object's pin ids (at most eight) into `out`; the count.
  virtual u32 HudMapPins(u32 (&out)[8]) = 0;
};

// The war record page's scenario events: a battle event system of its own
// and the battle text manager.
class IMenuWarEvents {
 public:
  virtual ~IMenuWarEvents() = default;
  // Releases the event lists the last load left.
  virtual void ReleaseWarEventLists() = 0;
  // Hands a scenario's event data (`size` bytes) over; false when refused.
  virtual bool LoadWarEventData(const u8* data, u32 size) = 0;
  // Goal `goal`'s texts (goal = first goal + row); false: not composed.
  virtual bool ComposeWarGoal(u32 goal, u32 firstGoal, SMenuGoalText* out) = 0;
  // The loaded scenario's state and kind of goal `goal`; 0 without events.
  virtual u32 WarGoalState(u32 goal) = 0;
  virtual u32 WarGoalKind(u32 goal) = 0;
};

// The scene flow and the field: sequence requests, the café visit chara,
// the field event's character and the field's leader switch.
class IMenuField {
 public:
  virtual ~IMenuField() = default;
  // The shop's special entry queues a sequence request of type 15 with the
  // priority given; the proceed menu's first entry a type-4 request.
  virtual bool RequestSequenceType15(i32 priority) = 0;
  virtual bool RequestSequenceType4(i32 priority) = 0;
  // The café visit chara of the scene flow (70 = none): the café page hands
  // its choice over here; the field event manager consumes it and sets 70
  // again.
  virtual u32 CafeVisitChara() = 0;
  virtual void SetCafeVisitChara(u32 chara) = 0;
  // The item choice page: the field event's character (0-69; 70: none,
  // whose use count reads 0).
  virtual u32 FieldEventChara() = 0;
  // The field and exploration menus' switch entry: the field's switch
  // request (as pad 0x400 makes it in the field), whether the field allows
  // it, and the number of player characters.
  virtual void RequestFieldSwitch() = 0;
  virtual bool IsFieldSwitchAllowed() = 0;
  virtual u32 PlayerCharacterCount() = 0;
};

struct SMenuServices {
  // Null: nothing plays or stops, never busy, the music player idle (-1,
  // no pending track: 129).
  IMenuSound* sound;
  // Null: decide on 4 (cancel 8), no key down, every key slot 0, nothing
  // happens on quit.
  IMenuShell* shell;
  // Null: no custom portrait drawn, no refresh, no portrait scene (no
  // texture, every render refused), no model preview (nothing loads or
  // spawns; the viewer keeps its spinner).
  IMenuScenes* scenes;
  // Null: no map camera (nothing moved), no icon layer (icons unchanged).
  IMenuWarMap* warMap;
  // Null: game mode 0 and one slot holding the first party chara, pads 0
  // and 1 on slots 0 and 1, no record; nothing synced, marked or copied.
  IMenuPlayerSlots* playerSlots;
  // Null: no battle, no map, no war (-1), no material snapshot, points and
  // counter 0, no results (no missions, skills or materials, no criteria,
  // grade 5 without a bonus; adding does nothing), no pins.
  IMenuRunningBattle* battle;
  // Null: no event data; the goal rows keep their placeholder texts.
  IMenuWarEvents* warEvents;
  // Null: nothing queued, café visit chara 70 (a set is dropped), no field
  // event chara (70), no switch request, not allowed, one player character.
  IMenuField* field;
};

extern SMenuServices g_MenuServices;

// The entries with their defaults.
namespace menu {
u32 DecideButtonMask();
u32 CancelButtonMask();
const SUiSpriteRecord* CustomCharaPortrait();
void RefreshSceneRenderSettings(u32 flag);
void StopVoice(u32 channel, u32 fadeMs, u32 flush);
bool RequestVoice(i32 id);
void StartVoice();
bool IsVoiceBusy();
bool IsKeyDown(u32 code);
bool AnyKeyDown();
u32 KeySlotCode(u32 slot);
bool MoveMapCamera(f32 x, f32 y, f32 z, f32 seconds);
void SetMapIconShown(i32 place, u32 shown);
void FocusMapIcon(i32 place);
u32 HudMapPins(u32 (&out)[8]);
void QuitFromTitle();
// ---- the player slots
// The first roster chara in the party (chara 0 when none is): slot 0's
// chara without the player slots.
u32 FirstPartyChara();
u32 GameModeWord();
// Game modes 1-3 show the player slots' records, any other the roster's.
bool UsesPlayerRecords();
u32 PlayerSlotChara(u32 slot);
u32 PlayerSlotOfPad(u32 entry);
u32 PlayerSlotCount();
const CPlayerCharaRecord* PlayerCharaRecord(u32 slot);
[[nodiscard]] bool CopyPlayerCharaRecord(u32 slot, CPlayerCharaRecord* out);
void SyncPlayerCharaRecord(u32 slot, u32 chara);
bool OwnSlotRecordOnly();
void MarkPlayerCharaFlag(u32 slot, u32 bit);
void WriteBattleItemSetCopy(u32 set, u32 place, u32 id);
void WriteChosenItemSetCopy(u32 set);
// BattleFlagWord (g_UiServices.battle's); 0 without a battle.
u64 BattleFlagWord();
// ---- the field menus' battle
IMenuBattle* Battle();
IMenuBattleMap* BattleMap();
i32 CurrentWarIndex();
// ---- the music player
void PlayBgm(u32 track, u32 second, bool fromStart);
void StopBgm(u32 frames);
i32 PlayingBgmTrack();
i32 PlayingBgmSection();
u32 PendingBgmTrack();
void ResetBgmTrackFlags();
// ---- the war record page's events
void ReleaseWarEventLists();
[[nodiscard]] bool LoadWarEventData(const u8* data, u32 size);
[[nodiscard]] bool ComposeWarGoal(u32 goal, u32 firstGoal, SMenuGoalText* out);
u32 WarGoalState(u32 goal);
u32 WarGoalKind(u32 goal);
// ---- the shop
bool RequestSequenceType15(i32 priority);
bool RequestSequenceType4(i32 priority);
u32 CafeVisitChara();
void SetCafeVisitChara(u32 chara);
// ---- the item pages
[[nodiscard]] bool MaterialSnapshot(u16 (&out)[130]);
u32 BattlePointsGained();
u32 BattleRewardCounter();
u32 FieldEventChara();
// ---- the portrait renderer's scene
IMenuPortraitScene* PortraitScene();
IMenuModelPreview* ModelPreview();
// ---- the battle result screen
IMenuBattleResults* BattleResults();
void RequestFieldSwitch();
bool IsFieldSwitchAllowed();
u32 PlayerCharacterCount();
}  // namespace menu
