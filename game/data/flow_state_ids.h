#pragma once
// The flow-state ids, one name each. The flow-state table of game/session
// builds a class for each; the libraries below the session (the stage, the
// battle rules, the HUD) compare the current state or ask for one by these
// names. They live here, in the lowest game library, because every game
// folder may include game/data while none but app/ may include the session.
#include "platform/types.h"

enum EFlowState : u32 {
  eSTATE_BOOT = 1,
  eSTATE_STARTUP = 2,
  eSTATE_EXTRA_CONTENT_SCAN = 3,
  eSTATE_NOTICE_SCREEN = 4,
  eSTATE_ENDING = 5,
  eSTATE_TITLE = 6,
  eSTATE_NEW_CAMPAIGN = 7,
  eSTATE_LOAD_CAMPAIGN = 8,
  eSTATE_CONTENT_CHECK = 9,
  eSTATE_BONUS_NOTICE = 10,
  eSTATE_SYSTEM_MENU = 11,
  eSTATE_IDLE = 12,
  // 13 is not assigned.
  eSTATE_PRE_BATTLE = 14,
  eSTATE_BATTLE_FRAME = 15,
  eSTATE_BATTLE_LOAD = 16,
  eSTATE_IN_BATTLE = 17,
  eSTATE_BATTLE_PAUSE_MENU = 18,
  eSTATE_LEADER_SWITCH = 19,
  eSTATE_OFFICER_CHARA_CHANGE = 20,
  eSTATE_TIME_OF_DAY = 21,
  // The menu screens (22-25, 27-29 share one body), the gallery and the
  // model viewer.
  eSTATE_SHOP_SCREEN = 22,
  eSTATE_EQUIP_SCREEN = 23,
  eSTATE_PLACE_EVENT_SCREEN = 24,
  eSTATE_PROCEED_MENU = 25,
  eSTATE_GALLERY_MENU = 26,
  eSTATE_RECRUIT_SCREEN = 27,
  eSTATE_CAFE_SCREEN = 28,
  eSTATE_CHARA_UPGRADE_SCREEN = 29,
  eSTATE_CHARA_MODEL_VIEWER = 30,
  eSTATE_POST_BATTLE = 31,
  eSTATE_WAR_ENTRY = 32,
  eSTATE_SCENE_SEQUENCE = 33,
  eSTATE_EVENT_SCENE = 34,   // an event-script scene
  eSTATE_EVENT_PLAYER = 35,  // a story (talk) event
  eSTATE_BATTLE_CUTSCENE = 36,
  eSTATE_VIEWER = 37,
  // 38 is not assigned.
  eSTATE_FIELD_LOAD = 39,
  eSTATE_EXPLORATION_MENU = 40,
  eSTATE_EXPLORATION_FIELD_MENU = 41,
  eSTATE_GOAL_EXPLORATION_MENU = 42,
  eSTATE_GOAL_EXPLORATION_FIELD_MENU = 43,
  eSTATE_FIELD_RELOAD = 44,
  eSTATE_FIELD_ENTRY = 45,
  eSTATE_FIELD = 46,
  eSTATE_BACKGROUND_WAIT = 47,
  eSTATE_EXPLORATION_RESULT = 48,
  eSTATE_GOAL_EXPLORATION_RESULT = 49,
  eSTATE_BATTLE_ENTRY_DRIVER = 50,
  eSTATE_BATTLE_ENTRY_SEQUENCE = 51,
  eSTATE_SCRIPT_PRELOAD = 52,
  eSTATE_STORY_SCENES = 53,
  eSTATE_STORY_DISPATCH = 54,
  eSTATE_MINI_GAME_SELECT = 55,
  // One launcher state per mini-game of the selection list, in its order.
  eSTATE_MINI_GAME_LAUNCH_FIRST = 56,
  eSTATE_MINI_GAME_LAUNCH_LAST = 69,
  eSTATE_MOVIE = 70,
  eSTATE_SAVE_LOAD = 71,
  eSTATE_FADE_RETURN = 72,
  eSTATE_NONE = 73,  // "no state" in every id field
};

constexpr u32 kFirstFlowStateId = eSTATE_BOOT;
constexpr u32 kLastFlowStateId = eSTATE_FADE_RETURN;
