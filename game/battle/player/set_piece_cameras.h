#pragma once
// The players' side of the battle's set pieces: the special finish's focus
// camera, the duel's view shakes and camera recentre, and the view type the
// finish and the partner beams test, all through g_pPlayerDataManager. The
// action cameras, AI commands, HUD and sprites are left to the class that
// owns them.
#include "game/battle/set_pieces.h"

class CPlayerSetPieceCameras : public IBattleSetPieceHost {
 public:
  bool HasPlayerRecord(u32 player) const override;
  // The player's camera mode (3 focus, 13 camera entry); 0 without a record.
  u32 GetViewType(u32 player) const override;
  bool RequestFocusCamera(u32 player, const SFocusCameraRequest& request, u32 priority) override;
  void ReleaseFocusCamera(u32 player) override;
  void RequestViewShake(u32 player, u32 kind, f32 frames, f32 strength, const orgl::S_FLOAT_VECTOR4* position,
                        u32 option, u32 priority) override;
  void StartCameraRecenter(u32 player) override;
  // The field event manager's run, window or talk box.
  bool IsFieldEventBusy() const override;
};
