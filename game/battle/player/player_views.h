#pragma once
// The battle's player views: which player each scene view shows, the object
// it follows and the camera it is drawn with. Players are matched to views
// by their view index; the first player (0 before 1) with a record whose
// index is the view's wins, and a view no player matches is left alone.
#include "game/battle/model/visibility.h"
#include "game/battle/player/player_data.h"

class CBattleView;

struct SPlayerViews {
  static constexpr u32 kViews = 2;
  static constexpr u32 kNoView = 0xFFFFFFFFu;

  CBattleView* views[kViews] = {};  // null: the view does not exist
  u32 viewIndex[2] = {0, kNoView};  // per player
  // Each view's camera parameter record, refreshed once a frame.
  CSceneCamera cameraParams[kViews];
};

// The player matched to view `view`; kNoView without one.
u32 GetPlayerOfView(const SPlayerViews& views, const CPlayerDataManager& data, u32 view);

// The object the player's view follows: in mode 13 the character the script
// camera shows, else the follow camera's override character while its
// override runs, else its target override, else its camera character.
// Null for a player without a reachable record.
const CCharacter* GetPlayerViewTarget(const CPlayerDataManager* data, u32 player);

// Sets each view's followed object and syncs its cameras from the player's
// camera (flow states that enter or resume the battle).
void ApplyPlayerCameraParams(SPlayerViews& views, CPlayerDataManager& data);
// Copies each player's camera into its view's camera parameter record; the
// number of leading views (0, 1 or 2) that took one.
u32 RefreshPlayerViewCameras(SPlayerViews& views, CPlayerDataManager& data);
// The camera record the characters' view visibility test reads, from a
// view's camera: its view-projection, its viewing axis and far distance,
// and the near range within which its models cast shadows (the view's
// shadow distance). The near-hide distance is 0: none is kept with the
// camera, so no box is hidden for being near.
void BuildCharaViewRecord(const CSceneCamera& camera, f32 nearRange, SCharaViewRecord* out);
// The pad's camera control, then the camera frame, of each player matched
// to a view below the player count; nothing for a step below 1.1920929e-5
// in magnitude.
void UpdatePlayerCameras(SPlayerViews& views, CPlayerDataManager& data, f32 step, f32 secondStep, CStage* stage);
