#pragma once
// The battle presentation (game/render) as the main loop and the game
// resource manager reach it: each forwards to the scene root, its pool and
// overlay, or the custom characters' cache and compositor while they exist.
#include "game/session/frame_services.h"
#include "game/data/resources/resource_services.h"
#include "game/render/view_draw_setup.h"
#include "game/render/view_passes.h"

struct SCustomChara;
class IAppearanceCompositor;
class IBodyShapePool;
class IResourceFlagWord;
class IBattleWorldGraphics;

namespace adapters {

// The scene root (made with the game's resources when none exists) and the
// post-effect manager with its controller, released with the resources.
IResourceNeighbour* ResourceRenderStart();
// The scene root's scene, which the resource manager's models join.
IResourceRenderSetup* ResourceRenderSetup();
// The Resolution setting's sizes, which size the resource manager's capture.
IResourceScreenSize* ResourceScreenSize();
// The custom characters' resource cache and the compositor as its support object.
IResourceStageEnvironment* ResourceStageEnvironment();
// The custom characters' appearances through the cache and the compositor.
ICustomCharaResources* CustomCharaResources();
// The battle world's custom character compositor: the global compositor
// while it exists (every answer "none" without it), records taken as the
// compositor's own record (the same 116 bytes), texture sets as the part
// texture cache's texture contexts; composing at once begins a frame of its
// own on the graphics device.
IAppearanceCompositor* AppearanceCompositor();
// The battle world's body shapes: a bone set of the start-up pool with the
// record's body shape built in (the bone set's scale, offset and rotation
// rows are the model set's body-shape table); none when the pool is empty
// or missing. The return takes a set back into the pool.
IBodyShapePool* BodyShapePool();
// The battle world's view of the game resource manager's flag word (0 and
// nothing set while there is no manager).
IResourceFlagWord* ResourceFlagWord();
// The battle world's graphics side: the effect manager's view camera and
// the graphics context's fences (every view, no extra resource: not built).
IBattleWorldGraphics* BattleWorldGraphics();
// The compositor's readiness of a record's resources: the game resource
// manager's RequestCharacter; ready while there is no manager.
bool IsCustomCharaReady(const SCustomChara* record);
// The pool the scene root built; nothing lent while there is none.
IRenderTargetPool* RenderTargetPool();
// The compositor's turn in the frame.
ICustomCharaFrame* CustomCharaFrame();
// The flow states' full-screen fill.
IScreenOverlay* ScreenOverlay();
// The render targets after a display-mode change.
void RebuildDisplayTargets(u32 keepScene);
// The post-effect control's part of the scene root's display-mode rebuild.
SDisplayModeSeams DisplayModeSeams();
// `seams` with the renderer's view draws of the model draw-list set (while
// it exists), the scene views' local lights and the current flow state put
// in; the other entries kept.
[[nodiscard]] SViewDrawSeams WithSceneViewDraws(SViewDrawSeams seams);

}  // namespace adapters
