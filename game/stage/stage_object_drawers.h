#pragma once
// The stage-object drawers the player view's object coordinators reach:
// drawer A (passes 0 and 2), drawer B (passes 0 and 2), drawer C (pass 0),
// the shadow drawer (pass 3) and the cascade drawer (pass 1). Each is one
// mesh pass wrapper over the view's draw lists, drawn in the material
// table's bank of its pass number.
#include "game/stage/stage_mesh_lists.h"
#include "game/stage/stage_player_view.h"

// The stage's object draw data: what every object draw reads beside the
// pass. Without the stage's material table nothing is drawn.
struct StageObjectDrawData {
  CStageMaterialTable* materials = nullptr;
  StageDrawPart part;
  const StagePartRecord* partRecords = nullptr;
  u32 partRecordCount = 0;
  StageInstanceRecord* instances = nullptr;
  u32 instanceCount = 0;
  orgl::CDX11TexContext* transformSource = nullptr;  // shared textures, then the light maps
  u32 sharedTextureCount = 0;
  u32 lightMapSlot = 0;
  f32 emissiveScale = 0.0f;
};

// What the battle presentation adds to each object pass.
struct StageObjectPassInputs {
  orgl::CShaderStateManager* manager = nullptr;
  const orgl::CSceneContext* lightView = nullptr;  // null: nothing is drawn
  bool greaterDepth = false;
  orgl::CDX11TexContext* ambientSpecular = nullptr;
  orgl::CDX11TexContext* multiAmbient = nullptr;
  const orgl::S_TEXTURE_BINDING* patternMap = nullptr;
  orgl::CShadowMapper* shadowMapper = nullptr;
  IStageOcclusionFader* fader = nullptr;
};

// The bank a drawer's pass number draws from (the pass number itself).
[[nodiscard]] constexpr u32 StageObjectBank(u32 passNumber) { return passNumber; }

// The list pass of a drawer: A the opaque lists 0 and 1, B list 3, C the
// blended list 5, the shadow drawer the masked list 8.
void DrawStageObjectLists(orgl::CDX11SynergisticGraphicsContext* c, bool greaterDepth, StageObjectDrawer drawer,
                          IStageMeshLists* lists);

// The pass the record's drawer draws: the stage's object data, the view's
// lists and the record's pass number as the bank.
[[nodiscard]] StageMeshPass MakeStageObjectPass(const StageObjectDrawData& data, const StageViewDrawRecord& record,
                                                const StageObjectPassInputs& inputs);

// The whole draw of one drawer (or, with `cascade` below 4 and drawer
// kShadow ignored, of cascade `cascade`): nothing without the materials,
// the record's pass context, the view's lists or the light view. True when
// the pass was drawn.
bool DrawStageObjects(const StageViewDrawRecord& record, StageObjectDrawer drawer,
                      const StageObjectPassInputs& inputs);
bool DrawStageObjectCascade(const StageViewDrawRecord& record, u32 cascade, const StageObjectPassInputs& inputs);
