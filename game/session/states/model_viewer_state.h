#pragma once
// Flow state 30: the costume screen with its 3-D model preview. Load (the
// loader thread) keeps the state to change to (p2; an id that names no
// flow state becomes the title, 6), loads the menu sheet 17220 and the
// background 16747 into the UI's HUD group and icon 84 into the image
// bank's icon group, then the viewer's model resources; Enter completes
// the groups, creates and opens the costume root (game/menu/viewer),
// starts the viewer and fades in. Draw lays the background over the 3-D
// picture's size in the frame target, then the preview unless leaving. Each update steps the root and asks the viewer for
// the chara and costume under the cursors until it accepts them (characters
// below 69, variants below 11; the same pair is not asked twice); off the
// costume page the shown model is released. The root's 2 fades out over
// 0.25 s, then the state changes to its return id. Leave destroys the root,
// unloads the icon and sheet groups and the viewer.
#include "game/session/flow_state.h"
#include "game/menu/viewer/model_viewer.h"
#include "game/data/flow_state_ids.h"

class CCostumeLayout;

class CCharaModelViewerState : public CFlowState {
 public:
  static constexpr u32 kLayer = 7;
  static constexpr f32 kFadeSeconds = 0.25f;
  static constexpr u32 kNoChara = 70;
  static constexpr u32 kBackgroundTextureStage = 4;  // the pixel stage

  CCharaModelViewerState() = default;
  ~CCharaModelViewerState() override;

  bool NeedsAsyncLoad() override { return true; }
  bool RaisesHoldCount() override { return true; }
  bool LowersHoldCount() override { return true; }
  [[nodiscard]] bool Load(u32 p1, u32 p2, u32 p3, u32 p4) override;
  bool Enter(u32 p1, u32 p2, u32 p3, u32 p4) override;
  void Leave() override;
  void Update(f32 factor) override;
  void Draw() override;
  void Draw2D() override;

  CCostumeLayout* GetLayout() const { return m_layout; }
  CMenuModelViewer& GetViewer() { return m_viewer; }
  u32 GetReturnId() const { return m_returnId; }
  u32 GetShownChara() const { return m_shownChara; }
  i32 GetShownVariant() const { return m_shownVariant; }
  bool IsModelRequested() const { return m_requested != 0; }
  bool IsLeaving() const { return m_leaving != 0; }

 private:
  void Release();
  void DrawBackground();

  CMenuModelViewer m_viewer;
  CCostumeLayout* m_layout = nullptr;
  u32 m_returnId = eSTATE_TITLE;
  u32 m_shownChara = kNoChara;
  i32 m_shownVariant = -1;
  u32 m_requested = 0;
  u32 m_leaving = 0;
  u32 m_viewerLoaded = 0;
  u32 m_groups = 0;  // 1: the sheets loaded, 2: the icon too
};
