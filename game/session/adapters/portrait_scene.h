#pragma once
// The menus' portrait scene (g_MenuServices.portraitScene): render textures
// from the graphics device, light sets held for one render, the custom
// character's resources through the battle's model queries and its visual
// built from its custom record (creation kind 3 over the model pools),
// posed by the scene visual's pose step and drawn alone through the
// battle's character draw path into the render texture with the portrait's
// camera (DrawModelSetToTexture). Without the renderer or the character
// draw lists the draw is refused and the stock portrait shows.
#include <span>

#include "game/menu/viewer/chara_portrait_renderer.h"

struct CCharaLookRecord;
class ICustomAppearance;
namespace orgl {
struct S_MODEL_MESH;
}  // namespace orgl

namespace adapters {

IMenuPortraitScene* PortraitScene();

// The custom record's equipped parts put in place and excluded (the
// battle world's custom appearance's ResolveParts).
void ResolveCustomAppearance(CCharaLookRecord* workingCopy);

// Its ColourRow: the mesh's shader in the scene root's
// scene; with the colour controller, the record's tone row (byte 65) for a
// skin shader (the render system's shader flag 1), else its palette row
// (byte 64). False without a scene or a resolved shader.
bool CustomColourRow(const orgl::S_MODEL_MESH& mesh, const CCharaLookRecord& record, f32 colours[3][4]);
// The two as the battle world's custom appearance.
ICustomAppearance* CustomAppearance();

}  // namespace adapters
