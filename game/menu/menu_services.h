#pragma once
// What the menu screens call in other subsystems: one entry a call (a
// function pointer) or object, filled by the composition root
// (adapters::MenuServices in game/session/adapters/menu.cpp) for the providers in the
// build.
// A null entry is skipped and the default its comment names is used. Tests
// install fakes.
//
// Only calls outside the UI framework, game data and the online layer come
// through here: pads and sounds are g_UiServices' (game/ui/ui_services.h),
// the campaign sections and tables are game data's, called directly. Calls
// between menu screens are direct too. A later menu issue adds its entries
// here, with its line in app/README.md.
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

struct SMenuServices {
  // ---- the pads: the decide button's game-button bit (the setting); null
  // or 0 reads as 4 (cancel is then 8, else 4)
  u32 (*decideButtonMask)();
  // ---- pictures
  // The custom chara's (chara 69's) portrait; null (no portrait drawn) while
  // there is none.
  const SUiSpriteRecord* (*customCharaPortrait)();
  // ---- the graphics settings
  // Re-applies the stored graphics settings to the scene root's post-effect
  // set-up and its views; null (nothing) while the scene root offers none.
  void (*refreshSceneRenderSettings)(u32 flag);
  // ---- the voice
  // Stops voice channel `channel` over `fadeMs` (while loading: drops the
  // line, at once with `flush`); null: nothing to stop.
  void (*stopVoice)(u32 channel, u32 fadeMs, u32 flush);
  // Requests voice `id` on channel 0 (false: refused), starts the requested
  // voice at volume 1.0, whether channel 0 still plays or loads; null:
  // nothing plays, never busy.
  bool (*requestVoice)(i32 id);
  void (*startVoice)();
  bool (*isVoiceBusy)();
  // ---- the keyboard (the input mapper's)
  // Whether key code `code` is down, whether any key is; null: no key is.
  bool (*isKeyDown)(u32 code);
  bool (*anyKeyDown)();
  // The key code of slot `slot` (0-135) of the key table the key
  // assignment offers; null or past the table: 0 (no key).
  u32 (*keySlotCode)(u32 slot);
  // ---- the war map under the battle-entry screen
  // Flies the map camera to (x, y, z) over `seconds` (0: at once); false
  // (nothing moved) without a map camera, the null default.
  bool (*moveMapCamera)(f32 x, f32 y, f32 z, f32 seconds);
  // The icon of map place `place` shown or hidden, focused; null: no icon
  // layer, nothing changes.
  void (*setMapIconShown)(i32 place, u32 shown);
  void (*focusMapIcon)(i32 place);
  // ---- the HUD's pins on the reward map
  // The HUD state object's pin ids (at most eight) into `out`; the count.
  // Null: no pins.
  u32 (*hudMapPins)(u32 (&out)[8]);
  // ---- the application
  // Quit from the title menu: the application's exit flag set to 1, then
  // the game told to quit; null: nothing happens.
  void (*quitFromTitle)();
  // ---- the player slots (the battle state's; later menu issues add their
  // battle entries here). Null entries read as game mode 0 and one slot
  // holding the first party chara, pads 0 and 1 on slots 0 and 1, no record.
  // GameModeWord (0-3).
  u32 (*gameModeWord)();
  // PlayerSlotCharaIds[slot]; 70 for none.
  u32 (*playerSlotChara)(u32 slot);
  // PlayerSlotOfPad[entry], entries 0-2 (~0u: no player).
  u32 (*playerSlotOfPad)(u32 entry);
  // PlayerCharacterCount.
  u32 (*playerSlotCount)();
  // The slot's record to read; null for none.
  const CPlayerCharaRecord* (*playerCharaRecord)(u32 slot);
  // A copy of the slot's record into `out`; false (out untouched) for none.
  bool (*copyPlayerCharaRecord)(u32 slot, CPlayerCharaRecord* out);
  // SyncPlayerCharaRecord: the slot's record rebuilt from the chara's growth
  // record and carried weapon; null: nothing.
  void (*syncPlayerCharaRecord)(u32 slot, u32 chara);
  // The battle world's global flag bit 16: a page refreshes only its own
  // slot's record.
  bool (*ownSlotRecordOnly)();
  // ---- the moves chart: bit `bit` of the slot record's flag area (from its
  // growth copy's byte 462) set; null: nothing recorded.
  void (*markPlayerCharaFlag)(u32 slot, u32 bit);
  // ---- the battle item sets: the running battle's battle-start copy of the
  // roster takes every write of a set place and of the chosen set as well;
  // null (no battle): only the roster is written.
  void (*writeBattleItemSetCopy)(u32 set, u32 place, u32 id);
  void (*writeChosenItemSetCopy)(u32 set);
  // ---- the field menus' battle: the running battle's tables, goals and
  // texts, its map object, and CurrentWarIndex. Null (or a null answer):
  // no battle, no map, no war (-1).
  IMenuBattle* (*battle)();
  IMenuBattleMap* (*battleMap)();
  i32 (*currentWarIndex)();
  // ---- the music player (the library's music page, the music selection
  // page). Null: no player: nothing plays, nothing stops, idle.
  // PlayBgm (track, second word, from the start) and StopBgm (fade frames).
  void (*playBgm)(u32 track, u32 second, bool fromStart);
  void (*stopBgm)(u32 frames);
  // The playing track (the playing section / 10); -1 while idle.
  i32 (*playingBgmTrack)();
  // The track of the player's waiting request; 129 for none.
  u32 (*pendingBgmTrack)();
  // Clears the player's heard flags of the battle tracks (kinds 1 and 2).
  void (*resetBgmTrackFlags)();
  // ---- the war record page's scenario events (a battle event system of
  // its own and the battle text manager). Null: no event data; the goal
  // rows keep their placeholder texts.
  // Releases the event lists the last load left.
  void (*releaseWarEventLists)();
  // Hands a scenario's event data (`size` bytes) over; false when refused.
  bool (*loadWarEventData)(const u8* data, u32 size);
  // Goal `goal`'s texts (goal = first goal + row); false: not composed.
  bool (*composeWarGoal)(u32 goal, u32 firstGoal, SMenuGoalText* out);
  // The loaded scenario's state and kind of goal `goal`; 0 without events.
  u32 (*warGoalState)(u32 goal);
  u32 (*warGoalKind)(u32 goal);
  // ---- the shop's special entry: queues a sequence request of type 15
  // with the priority given. Null: nothing is queued.
  bool (*requestSequenceType15)(i32 priority);
  // The proceed menu's first entry: a type-4 sequence request. Null: none is queued.
  bool (*requestSequenceType4)(i32 priority);
  // ---- the café visit chara of the scene flow (70 = none): the café page
  // hands its choice over here; the field event manager consumes it and
  // sets 70 again. Null: reads 70, a set is dropped.
  u32 (*cafeVisitChara)();
  void (*setCafeVisitChara)(u32 chara);
  // ---- the material list page: the running battle's gains. The 130
  // material counts the obtained list counts from (the roster's counts when
  // the battle began) into `out`; false or null: none kept (nothing counts as
  // obtained). The points gained and the reward counter; null: 0.
  bool (*materialSnapshot)(u16 (&out)[130]);
  u32 (*battlePointsGained)();
  u32 (*battleRewardCounter)();
  // ---- the item choice page: the field event's character (0-69; 70 or
  // null: none, whose use count reads 0).
  u32 (*fieldEventChara)();
  // ---- the custom chara's portrait renderer: render textures, light sets,
  // the chara's resource requests and its posed visual. Null: nothing can be
  // made (no texture, every render refused).
  IMenuPortraitScene* (*portraitScene)();
  // ---- the costume screen's model preview: its view and environment set,
  // the resource manager's loads, the battle world's preview characters
  // (spawn from a request record, position and facing, joint-ready test,
  // step, draw flag, release). Null: nothing loads or spawns (the viewer
  // keeps its spinner).
  IMenuModelPreview* (*modelPreview)();
  // ---- the battle result screen: the finished battle's grading, gains and
  // bonuses (the battle rules'). Null: no results (no missions, skills or
  // materials, no criteria, grade 5 without a bonus; adding does nothing).
  IMenuBattleResults* (*battleResults)();
  // ---- the field and exploration menus' switch entry: the field's switch
  // request (as pad 0x400 makes it in the field), whether the field allows
  // it, and the number of player characters. Null: no request, not
  // allowed, one player character.
  void (*requestFieldSwitch)();
  bool (*isFieldSwitchAllowed)();
  u32 (*playerCharacterCount)();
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
