/*
 * Turns a custom character's byte record into a posed, lit picture in a render texture. A caller
 * requests the character's resources, builds a visual from the record, poses it, may then read
 * joint positions, and draws it with a light set. Textures, light sets and visuals travel as
 * untyped handles, and each goes back through its own release call, while the scene object itself
 * keeps no state. The last part settles a record's equipped parts and picks a mesh's three
 * colours, both as free functions and behind the battle's interface.
 */
#include "game/session/adapters/portrait_scene.h"

#include <bit>
#include <cstring>
#include <new>

#include "game/session/adapters/battle_views.h"
#include "engine/core/not_built.h"
#include "engine/gfx/render_texture.h"
#include "game/battle/battle_param_tables.h"
#include "game/battle/battle_services.h"
#include "game/battle/model/scene_chara_visual.h"
#include "game/data/resources/game_resource_manager.h"
#include "game/data/roster_data.h"
#include "game/render/custom_chara.h"
#include "game/render/draw_list_drawing.h"
#include "game/render/render_system.h"
#include "game/render/scene_root.h"
#include "engine/scene/model_data.h"
#include "engine/scene/scene.h"
#include "engine/shader/shader.h"

namespace adapters {
namespace {

// A light set lives only for one render: the lights and ambient colour as given.
struct SPortraitLightSet {
  SPortraitLight lights[CCharaPortraitRenderer::kLights];
  u32 count;
  f32 ambient[4];
};

// The visual keeps a pointer to its record: the copy lives beside it.
struct SPortraitVisual {
  // Declared before the visual and so destroyed after it, since members go in reverse order: the
  // visual's pointer stays valid to the end.
  CCharaLookRecord record;
  CSceneCharaVisual visual;
};

// The cast checks nothing: the handle must come from CreateVisual and not yet be released.
SPortraitVisual* VisualOf(void* handle) { return static_cast<SPortraitVisual*>(handle); }

class CPortraitScene final : public IMenuPortraitScene {
 public:
  void* CreateRenderTexture(u32 size) override { return orgl::CRenderTexture::Create(orgl::g_pGraphicsDevice, size); }
  void ReleaseRenderTexture(void* texture) override {
    if (texture) orgl::ReleaseResourceRef(static_cast<orgl::CRenderTexture*>(texture));
  }

  void* CreateLightSet(const SPortraitLight* lights, u32 count, const f32 ambient[4]) override {
    // One to four lights are taken; zero or five gives null. Only the first count entries are
    // copied below, the rest keep their initial values.
    if (!lights || !ambient || count == 0 || count > CCharaPortraitRenderer::kLights) return nullptr;
    auto* set = new (std::nothrow) SPortraitLightSet{};
    if (!set) return nullptr;
    std::memcpy(set->lights, lights, count * sizeof(SPortraitLight));
    set->count = count;
    std::memcpy(set->ambient, ambient, sizeof set->ambient);
    return set;
  }
  void ReleaseLightSet(void* lights) override { delete static_cast<SPortraitLightSet*>(lights); }

  // The descriptor is the custom character's record; a shorter one is none.
  bool RequestCharacter(std::span<const u8> descriptor) override {
    if (descriptor.size() < sizeof(CCharaLookRecord)) return false;
    IModelLoadQueries* queries = g_BattleWorldServices.modelQueries;
    // Without model queries there is nothing to load through, so the request counts as granted and
    // the caller can go on.
    return !queries || queries->RequestCharacter(descriptor.data(), 0);
  }
  // What the request left pending in the resource manager's caches.
  void DropCharacterRequests() override {
    if (CGameResourceManager* manager = g_pGameResourceManager) manager->ResetPendingRequests();
  }

  void* CreateVisual(std::span<const u8> descriptor) override {
    if (descriptor.size() < sizeof(CCharaLookRecord)) return nullptr;
    auto* v = new (std::nothrow) SPortraitVisual;
    if (!v) return nullptr;
    // The copy must come before the build, which is given its address. From here on the caller may
    // change or free the descriptor; bytes past the record's size are ignored.
    std::memcpy(v->record.bytes, descriptor.data(), sizeof v->record.bytes);
    if (!v->visual.CreateFromCustomRecord(&v->record, true, 0)) {
      delete v;
      return nullptr;
    }
    return v;
  }
  void PoseVisual(void* visual, const orgl::CMotionData2* motion, f32 seconds) override {
    if (!visual) return;
    SSceneVisualPose pose;
    pose.motion = motion;
    pose.time = seconds;
    (void)VisualOf(visual)->visual.UpdatePose(pose);
  }
  // A skeleton shorter than the joint has no position for it (the joint
  // matrices hold one per posed joint only).
  bool GetJointPosition(void* visual, u32 joint, orgl::S_FLOAT_VECTOR4* out) override {
    if (!visual || !out) return false;
    const CCharaModelSet* set = VisualOf(visual)->visual.modelSet;
    // With fourteen joints, 13 is the last one answered and 14 gives false. The count is tested
    // first, so the lookup never runs for a joint past the skeleton.
    return set && joint < set->poseView.jointCount && VisualOf(visual)->visual.GetVisualJointPosition(out, joint);
  }
  // The posed model set alone through the battle's character draw path,
  // lit by the light set as the view's character lights.
  bool DrawVisual(void* visual, void* lights, const CSceneCamera& camera, void* texture) override {
    if (!visual || !lights || !texture) return false;
    CCharaModelSet* set = VisualOf(visual)->visual.modelSet;
    if (!set) return false;
    const SPortraitLightSet& given = *static_cast<const SPortraitLightSet*>(lights);
    SModelPictureLights picture;
    picture.count = given.count;
    for (u32 i = 0; i < given.count && i < SModelPictureLights::kMaxLights; ++i) {
      const SPortraitLight& l = given.lights[i];
      // Each light fills two rows: the direction with w 0, then the colour with its four
      // components.
      picture.lights[i][0] = {l.direction[0], l.direction[1], l.direction[2], 0.0f};
      picture.lights[i][1] = {l.colour[0], l.colour[1], l.colour[2], l.colour[3]};
    }
    std::memcpy(picture.ambient, given.ambient, sizeof picture.ambient);
    return DrawModelSetToTexture(*set, camera, static_cast<orgl::CRenderTexture*>(texture), &picture);
  }
  void ReleaseVisual(void* visual) override {
    if (!visual) return;
    // Release comes before delete: it gives the model set back to the pools while the record the
    // visual points to still exists.
    VisualOf(visual)->visual.Release();
    delete VisualOf(visual);
  }
};

CPortraitScene g_portraitScene;

}  // namespace

IMenuPortraitScene* PortraitScene() { return &g_portraitScene; }

bool CustomColourRow(const orgl::S_MODEL_MESH& mesh, const CCharaLookRecord& record, f32 colours[3][4]) {
  const orgl::CScene* scene = g_pSceneRoot ? g_pSceneRoot->scene : nullptr;
  orgl::CShader* shader = scene ? scene->LookupShader(mesh.resourceSlot, 0) : nullptr;
  // Both refusals come before the first write, so on false the caller's colours are as they were.
  if (!shader || !shader->FindAccessory("ColorController")) return false;
  constexpr u32 kSkinShaderFlag = 1, kPaletteRowByte = 64, kToneRowByte = 65;
  const CRenderSystem* renderSystem = g_DrawListSceneRoot.renderSystem;
  // Without a render system no shader counts as skin, and the palette row is used.
  const bool skin = renderSystem && renderSystem->ShaderHasFlag(shader, kSkinShaderFlag);
  for (u32 k = 0; k < 3; ++k) {
    if (skin)
      GetToneColour(record.bytes[kToneRowByte], k, colours[k]);
    else
      GetPaletteColour(record.bytes[kPaletteRowByte], k, colours[k]);
  }
  return true;
}

void ResolveCustomAppearance(CCharaLookRecord* workingCopy) {
  if (!workingCopy) return;
  // The cast compiles only while both record types have the same size. Example: where the
  // parameter entries let part 4 in byte 3 bring in part 7, byte 12 becomes 7 and byte 3 stays 4.
  SCustomChara record = std::bit_cast<SCustomChara>(*workingCopy);
  ApplyEquipmentAppearance(record);
  *workingCopy = std::bit_cast<CCharaLookRecord>(record);
}

namespace {

class CCustomAppearance final : public ICustomAppearance {
 public:
  void ResolveParts(CCharaLookRecord* workingCopy) override { ResolveCustomAppearance(workingCopy); }
  bool ColourRow(const orgl::S_MODEL_MESH& mesh, const CCharaLookRecord& record, f32 colours[3][4]) override {
    return CustomColourRow(mesh, record, colours);
  }
};

CCustomAppearance g_customAppearance;

}  // namespace

ICustomAppearance* CustomAppearance() { return &g_customAppearance; }

}  // namespace adapters
