/*
 * Draws the effect display lists in fixed passes and gives the scene hooks a way to start those
 * passes. Nearly every pass first refreshes the controller's EffectDrawState with the frame's
 * inputs and a texture pair, then draws its lists one by one. A list draw is bracketed:
 * BeginDrawList checks the binding and binds the shader's inputs, EngineDraw picks the engine
 * call, EndDrawList clears what was bound. The coordinators reach four of the passes through a
 * runner that waits for the effect worker first, since the worker changes the same lists.
 */
#include "game/effect/effect_draw_passes.h"

#include <cassert>
#include <new>

#include "engine/effect/effect_display_list.h"
#include "engine/effect/effect_shader.h"
#include "engine/effect/effect_system.h"
#include "engine/gfx/recording_context.h"
#include "engine/gfx/render_state.h"
#include "engine/gfx/texture.h"
#include "game/effect/effect_controller.h"
#include "game/effect/effect_manager.h"
#include "game/effect/effect_services.h"

// The draw state's header writes the list count as a plain 9, because the controller header that
// defines the constant includes it. This ties the two numbers together.
static_assert(sizeof(EffectDrawState::lists) / sizeof(EffectDrawState::lists[0]) == kEffectDisplayListCount);

namespace {

using Shader = orgl::CORGLPhysicallyBasedEffectShader;

constexpr u32 kSolidFill = 3, kNoCull = 1;
constexpr u32 kEffectTextureMode = 1;

// Gives null when there is no texture or no selected view, so a caller can pass view and texture
// as a pair that is either set or null. The result points into the texture and lives no longer
// than it does.
const orgl::S_TEXTURE_BINDING* FirstView(orgl::CDX11Texture* texture) {
  return texture && texture->m_binding.SelectedView() ? &texture->m_binding : nullptr;
}

// "mW2Pt" and "fPtn" through the slot's indices; a name the own table does
// not hold is looked for in the accessories' tables.
void SetSceneConstants(Shader* s, const u32 names[2], const orgl::S_FLOAT_MATRIX44& matrix, f32 scalar) {
  orgl::CShaderParameterTable* own = s->m_ownTable;
  // The two names are resolved separately, so one can be written by index while the other still
  // goes by name. Without an own table both go by name.
  if (own && names[0] != kNoShaderName)
    own->SetShaderConstantMatrix(names[0], &matrix.m[0][0]);
  else
    (void)s->SetConstantByName("mW2Pt", orgl::eSPT_MATRIX, 1, &matrix);
  if (own && names[1] != kNoShaderName)
    own->SetShaderConstantFloat(names[1], scalar);
  else
    (void)s->SetConstantByName("fPtn", orgl::eSPT_FLOAT, 1, &scalar);
}

// Textures A and B, the parameter object and the two scene-pointer textures.
void BindFrameTextures(const EffectDrawState& d, Shader* s) {
  // A null texture A or B is not bound, so the shader keeps what it had for it. The parameter
  // object and the two scene-pointer textures below are set each time, to null if need be.
  if (d.textureA) s->SetEffectTexture(d.textureA, kEffectTextureMode, nullptr, false);
  // The shader's own depth format and, further down, its own first weight are handed back to it,
  // so that only the textures change.
  if (d.textureB) s->SetDepthTexture(d.textureB, s->m_depthFormat, nullptr, false, false);
  s->SetShaderParameter(d.inputs.sceneParams ? d.inputs.sceneParams->object : nullptr);
  orgl::CDX11Texture* p1 = d.inputs.scenePointer1;
  const orgl::S_TEXTURE_BINDING* view1 = FirstView(p1);
  s->SetTextureParameter(Shader::kAmbientMapId, view1, view1 ? p1 : nullptr);
  orgl::CDX11Texture* p2 = d.inputs.scenePointer2;
  const orgl::S_TEXTURE_BINDING* view2 = FirstView(p2);
  (void)s->SetAmbientSpecularMap(0, view2, view2 ? p2 : nullptr, s->m_weights[0]);
}

void UnbindFrameTextures(Shader* s) {
  s->SetDepthTexture(nullptr, s->m_depthFormat, nullptr, false, false);
  s->SetEffectTexture(nullptr, 0, nullptr, false);
  s->SetShaderParameter(nullptr);
  s->SetTextureParameter(Shader::kAmbientMapId, nullptr, nullptr);
  (void)s->SetAmbientSpecularMap(0, nullptr, nullptr, s->m_weights[0]);
}

// With reversed depth a nearer surface has the larger value, so the comparison turns round. Both
// forms accept equal depth, which lets an effect draw on a surface at exactly its own depth.
void DepthStateForLists(orgl::CDX11SynergisticGraphicsContext* g, bool reversed) {
  g->SetDepthTest(true);
  g->SetDepthFunc(reversed ? orgl::kCompareGreaterEqual : orgl::kCompareLessEqual);
  g->SetFillMode(kSolidFill);
}

// The view inputs of this moment, then the pass's texture pair.
void SetPassTextures(CEffectController* c, orgl::CDX11Texture* const pair[2]) {
  EffectDrawState& d = c->DrawState();
  // This refill has to come first: the values set on the controller are laid over it. Without a
  // view service the inputs of the last pass stay in place.
  if (IEffectViewInputs* view = g_EffectServices.view) view->FillDrawInputs(&d.inputs);
  // What SetupEffectView bound for the frame: the light scale, the shadow
  // inputs and the scene texture.
  d.inputs.lightScale = c->GetLightScale();
  // Only shadow inputs that the controller has replace those of the view; a null one leaves the
  // view's entry standing.
  for (u32 n = 0; n < kEffectShadowInputs; ++n)
    if (const orgl::S_EFFECT_LIGHT_SET* shadow = c->GetShadowInput(n)) d.inputs.shadows[n] = shadow;
  if (orgl::CDX11Texture* texture = c->GetSceneTexture()) d.inputs.sceneTexture = texture;
  // The passes hand in an array that lies inside d.inputs, so reading the pair after the refill
  // gives this moment's textures, not those of the pass before.
  d.textureA = pair[0];
  d.textureB = pair[1];
}

}  // namespace

// ---- controller

u32 CEffectController::BeginDrawList(u32 shader, u32 list) {
  EffectDrawState& d = m_draw;
  // The list number must be tested before it indexes the bindings. A result of 0 tells the caller
  // to skip both the draw and EndDrawList.
  if (list >= kEffectDisplayListCount || !d.device) return 0;
  const u32 shadow = m_bindings[list].shadow;
  if (shadow >= kEffectShadowInputs || !d.inputs.shadows[shadow]) return 0;
  DepthStateForLists(d.device, d.inputs.reversedDepth);
  d.device->SetCullMode(kNoCull);
  Shader* s = shader < kEffectShaderCount ? d.shaders[shader] : nullptr;
  if (!s) return 0;
  BindFrameTextures(d, s);
  orgl::CDX11Texture* scene = d.inputs.sceneTexture;
  const orgl::S_TEXTURE_BINDING* sceneView = FirstView(scene);
  s->SetTextureParameter(7, sceneView, sceneView ? scene : nullptr);
  // Stands in when the view gave no parameter block: identity matrix and scalar 0, the same values
  // EndDrawList leaves behind.
  const EffectSceneParamBlock none{};
  const EffectSceneParamBlock& block = d.inputs.sceneParams ? *d.inputs.sceneParams : none;
  SetSceneConstants(s, d.names[shader], block.matrix, block.scalar);
  // The scale dims or brightens colour only: 0.5 gives (0.5, 0.5, 0.5, 1), with alpha left at 1.
  const f32 l = d.inputs.lightScale;
  s->SetEffectColor(l, l, l, 1.0f);
  return 1;
}

// Undoes the shader bindings of BeginDrawList, so that no frame texture stays bound to the shader
// after the draw. Device state such as depth and culling is not touched here.
void CEffectController::EndDrawList(u32 shader) {
  Shader* s = shader < kEffectShaderCount ? m_draw.shaders[shader] : nullptr;
  if (!s) return;
  UnbindFrameTextures(s);
  s->SetTextureParameter(7, nullptr, nullptr);
  SetSceneConstants(s, m_draw.names[shader], orgl::kIdentityMatrix, 0.0f);
}

namespace {

// The engine's three draws of a list: A everything, B the translucent
// batches, C the opaque ones with a filter.
enum class EListDraw { A, B, C };

// Indexes lists and shaders without a range test, so callers must have checked both, as
// BeginDrawList does. Mode counts for kind C alone. A null scene means a null camera for the
// engine call.
void EngineDraw(const EffectDrawState& d, u32 shader, u32 list, const orgl::S_EFFECT_LIGHT_SET* shadow,
                orgl::CScene* scene, EListDraw kind, u32 mode) {
  orgl::CDX11EffectDisplayList* l = d.lists[list];
  if (!d.system || !l) return;
  const orgl::S_CAMERA* camera = scene ? &scene->m_camera : nullptr;
  orgl::IEffectShader* s = d.shaders[shader];
  switch (kind) {
    case EListDraw::A: d.system->Draw(l, s, shadow, 0, camera); break;
    case EListDraw::B: d.system->DrawTranslucent(l, s, shadow, 0, camera); break;
    case EListDraw::C: d.system->DrawOpaque(l, s, shadow, 0, camera, mode); break;
  }
}

const orgl::S_EFFECT_LIGHT_SET* ShadowOf(const EffectDrawState& d, u32 shadow) {
  return shadow < kEffectShadowInputs ? d.inputs.shadows[shadow] : nullptr;
}

}  // namespace

// Relies on the texture pair and inputs that SetPassTextures stored, so a pass must call that
// before its first list.
void CEffectController::DrawListA(u32 shader, u32 list, orgl::CScene* scene) {
  if (!BeginDrawList(shader, list)) return;
  EngineDraw(m_draw, shader, list, ShadowOf(m_draw, m_bindings[list].shadow), scene, EListDraw::A, 0);
  EndDrawList(shader);
}

void CEffectController::DrawListB(u32 shader, u32 list, orgl::CScene* scene) {
  if (!BeginDrawList(shader, list)) return;
  EngineDraw(m_draw, shader, list, ShadowOf(m_draw, m_bindings[list].shadow), scene, EListDraw::B, 0);
  EndDrawList(shader);
}

void CEffectController::DrawListOnTop(u32 shader, u32 list, orgl::CScene* scene) {
  if (!BeginDrawList(shader, list)) return;
  orgl::CDX11SynergisticGraphicsContext* g = m_draw.device;
  // Read after BeginDrawList, so the values put back below are the ones it set up for lists, not
  // those from before the call.
  const bool test = g->GetDepthTest(), write = g->GetDepthWrite();
  const u32 compare = g->GetDepthFunc();
  g->SetDepthTest(true);
  g->SetDepthWrite(true);
  // Each pixel passes and also writes its depth, so whatever is drawn last covers the rest,
  // whatever its distance.
  g->SetDepthFunc(orgl::kCompareAlways);
  EngineDraw(m_draw, shader, list, ShadowOf(m_draw, m_bindings[list].shadow), scene, EListDraw::B, 0);
  g->SetDepthTest(test);
  g->SetDepthWrite(write);
  g->SetDepthFunc(compare);
  EndDrawList(shader);
}

void CEffectController::DrawListStencil(u32 shader, u32 list, u32 mode, orgl::CScene* scene) {
  if (!BeginDrawList(shader, list)) return;
  orgl::CDX11SynergisticGraphicsContext* g = m_draw.device;
  g->SetStencilEnable(true);
  // The stencil test passes everywhere and filters nothing; it is on for the sake of writing the
  // reference value through the full 8-bit mask.
  g->SetStencilFunc(orgl::kCompareAlways, kEffectStencilReference, 255);
  g->SetStencilOps(orgl::kStencilKeep, orgl::kStencilKeep, orgl::kStencilReplace);
  g->SetStencilWriteMask(255);
  // BeginDrawList leaves depth writing as it finds it, so the opaque draw has to turn it on
  // itself.
  g->SetDepthWrite(true);
  EngineDraw(m_draw, shader, list, ShadowOf(m_draw, m_bindings[list].shadow), scene, EListDraw::C, mode);
  EndDrawList(shader);
  g->SetStencilEnable(false);
  g->SetStencilFunc(orgl::kCompareAlways, 255, 255);
  g->SetStencilOps(orgl::kStencilKeep, orgl::kStencilKeep, orgl::kStencilKeep);
}

// Draws a list inside a scene of its own, in the middle of the 2-D layer. It does its own checks
// and binding instead of calling BeginDrawList, and so sets neither the scene constants nor the
// effect colour.
void CEffectController::DrawListInScene(u32 shader, u32 list, orgl::CScene* scene) {
  EffectDrawState& d = m_draw;
  if (list >= kEffectDisplayListCount || !d.device) return;
  const u32 shadowIndex = m_bindings[list].shadow;
  const orgl::S_EFFECT_LIGHT_SET* shadow = ShadowOf(d, shadowIndex);
  if (!shadow) return;
  Shader* s = shader < kEffectShaderCount ? d.shaders[shader] : nullptr;
  orgl::CDX11SynergisticGraphicsContext* g = d.device;
  DepthStateForLists(g, d.inputs.reversedDepth);
  // This must return before End2D: from there on the 2-D layer is closed and has to be opened
  // again at the bottom.
  if (!s) return;
  BindFrameTextures(d, s);
  g->End2D();
  g->ResetRenderStates();
  // The reset just above discards the depth state set earlier, so the state for this draw is set
  // after it: no depth test and no depth write.
  g->SetDepthTest(false);
  g->SetDepthFunc(orgl::kCompareAlways);
  g->SetDepthWrite(false);
  const u32 cameraIndex = m_bindings[list].camera;
  const orgl::S_CAMERA* camera = cameraIndex < 2 ? d.inputs.cameras[cameraIndex] : nullptr;
  // Without the scene (or its camera) there is nothing to draw into.
  if (scene && camera && scene->Begin(*camera, nullptr, d.inputs.defaultSceneContext)) {
    EngineDraw(d, shader, list, shadow, scene, EListDraw::B, 0);
    scene->End();
  }
  // Runs even when the scene did not begin, because the 2-D layer was closed either way. The reset
  // comes first, then the UI's own state, then Begin2D.
  g->ResetRenderStates();
  if (d.inputs.reset2D) d.inputs.reset2D();
  (void)g->Begin2D();
  UnbindFrameTextures(s);
  s->SetTextureParameter(7, nullptr, nullptr);
}

// ---- passes

void DrawEffectLists01(CEffectController* c) {
  if (!c) return;
  SetPassTextures(c, c->DrawState().inputs.effectTextures);
  // Lists 0 and 6 go with shader 0, lists 1 and 7 with shader 1; the second stencil pass keeps the
  // same pairs.
  c->DrawListB(0, 0, nullptr);
  c->DrawListB(1, 1, nullptr);
}

void DrawEffectLists67(CEffectController* c) {
  if (!c) return;
  SetPassTextures(c, c->DrawState().inputs.secondTextures);
  c->DrawListB(0, 6, nullptr);
  c->DrawListB(1, 7, nullptr);
}

void DrawEffectLists23(CEffectController* c) {
  if (!c) return;
  SetPassTextures(c, c->DrawState().inputs.effectTextures);
  c->DrawListA(2, 2, nullptr);
  c->DrawListA(2, 3, nullptr);
}

void DrawEffectLists45(CEffectController* c) {
  if (!c) return;
  SetPassTextures(c, c->DrawState().inputs.effectTextures);
  // List 5 comes after list 4 and so covers it where they overlap, as neither is depth tested
  // against the other.
  c->DrawListOnTop(2, 4, nullptr);
  c->DrawListOnTop(2, 5, nullptr);
}

void DrawEffectLists2345(CEffectController* c) {
  // Lists 4 and 5 ignore depth, so they must follow 2 and 3 to end up over them.
  DrawEffectLists23(c);
  DrawEffectLists45(c);
}

void DrawEffectListsStencil1(CEffectController* c) {
  if (!c) return;
  SetPassTextures(c, c->DrawState().inputs.effectTextures);
  // One shader, number 3, serves all four lists here, unlike the second stencil pass.
  for (u32 list : {0u, 1u, 6u, 7u}) c->DrawListStencil(3, list, 1, nullptr);
}

void DrawEffectListsStencil2(CEffectController* c) {
  if (!c) return;
  SetPassTextures(c, c->DrawState().inputs.effectTextures);
  // Each pair is shader, then list: {0, 6} draws list 6 with shader 0.
  static constexpr u32 kPairs[4][2] = {{0, 0}, {1, 1}, {0, 6}, {1, 7}};
  for (const auto& [shader, list] : kPairs) c->DrawListStencil(shader, list, 2, nullptr);
}

void DrawEffectListsAll(CEffectController* c) {
  DrawEffectListsStencil1(c);
  DrawEffectListsStencil2(c);
  DrawEffectLists01(c);
}

void DrawEffectList8(CEffectController* c) {
  if (!c) return;
  SetPassTextures(c, c->DrawState().inputs.effectTextures);
  // The default scene is read after SetPassTextures has refilled the inputs, so it is the current
  // one. If it is null, DrawListInScene draws nothing but still restores the 2-D layer.
  c->DrawListInScene(1, 8, c->DrawState().inputs.defaultScene);
}

// Hands lists 0 and 6 to the given pass without refreshing inputs or binding a shader; both are
// left to that pass. A list that does not exist is skipped.
void DrawEffectListsInPass(CEffectController* c, IEffectListPass* pass) {
  if (!c || !pass) return;
  for (u32 list : {0u, 6u})
    if (orgl::CDX11EffectDisplayList* l = c->DrawState().lists[list]) pass->DrawEffectDisplayList(l, 3);
}

// ---- coordinators

CEffectSceneCoordinator::CEffectSceneCoordinator(IEffectPassRunner* runner)
    : m_runner(runner), m_settings{0x554400, {2, 1, 1, 1, 1, 0, 6, 6, 6, 8}} {}

// The runner over the live manager.
class CEffectManagerPassRunner final : public IEffectPassRunner {
 public:
  // The manager is borrowed and used without a null test; CreateEffectCoordinators refuses a null
  // one.
  explicit CEffectManagerPassRunner(CEffectManager* manager) : m_manager(manager) {}
  void WaitForWorker() override { m_manager->WaitForWorkerIdle(); }
  // The lists and their containers are the worker's until its frame ends: a
  // pass drawn before a waiting hook of its frame (another view's first
  // pass) would read them while the effect channels advance them. Waiting
  // on an idle worker returns at once.
  void DrawLists01() override {
    m_manager->WaitForWorkerIdle();
    DrawEffectLists01(m_manager->Controller());
  }
  void DrawLists67() override {
    m_manager->WaitForWorkerIdle();
    DrawEffectLists67(m_manager->Controller());
  }
  void DrawStencil1() override {
    m_manager->WaitForWorkerIdle();
    DrawEffectListsStencil1(m_manager->Controller());
  }
  void DrawStencil2() override {
    m_manager->WaitForWorkerIdle();
    DrawEffectListsStencil2(m_manager->Controller());
  }

 private:
  CEffectManager* m_manager;
};

// Holds the four coordinators and the runner they share in one allocation. The runner is declared
// first so that it is built before the coordinators that take its address and destroyed after
// them. The set must not be copied or moved, as those addresses would still point into the old
// one.
struct EffectCoordinatorSet {
  explicit EffectCoordinatorSet(CEffectManager* manager) : runner(manager) {}
  CEffectManagerPassRunner runner;
  CEffectCoordinatorC c{&runner};
  CEffectCoordinatorA a{&runner};
  CEffectCoordinatorB b{&runner};
  CEffectSceneCoordinator d{&runner};
};

EffectCoordinatorSet* CreateEffectCoordinators(CEffectManager* manager, orgl::IMemoryAllocator* allocator) {
  if (!manager || !allocator) return nullptr;
  // Built by placement new in the allocator's memory, so it must end through
  // DestroyEffectCoordinators and never through delete. A failed allocation gives null.
  void* memory = allocator->AllocAligned(sizeof(EffectCoordinatorSet), 16, nullptr);
  return memory ? new (memory) EffectCoordinatorSet(manager) : nullptr;
}

// Needs the allocator that made the set. A null set is ignored, and the allocator is then not
// used.
void DestroyEffectCoordinators(EffectCoordinatorSet* set, orgl::IMemoryAllocator* allocator) {
  if (!set) return;
  set->~EffectCoordinatorSet();
  allocator->Free(set);
}

// The numbers do not follow the member letters: 0 is c, 1 is a, 2 is b and 3 is d. The pointer is
// into the set and ends with it.
CEffectSceneCoordinator* GetCoordinatorOf(EffectCoordinatorSet* set, u32 n) {
  if (!set) return nullptr;
  switch (n) {
    case 0: return &set->c;
    case 1: return &set->a;
    case 2: return &set->b;
    case 3: return &set->d;
    default: return nullptr;
  }
}

// Gives out numbers 0 to 2 only; number 3 of the set yields null here.
CEffectSceneCoordinator* GetEffectCoordinator(CEffectManager* manager, u32 n) {
  return manager && n < 3 ? manager->Coordinator(n) : nullptr;
}

// The hook's argument carries a coordinator's address as an integer, with 0 for none. It must be
// the address of the CEffectSceneCoordinator base, as GetCoordinatorOf returns it, because the
// cast back adjusts nothing. The set has to outlive the hook.
void CallCoordinatorSlot2(orgl::CScene* scene, u64 coordinator) {
  if (coordinator) reinterpret_cast<CEffectSceneCoordinator*>(coordinator)->DrawSlot2(scene);
}
void CallEffectCoordinatorSlot1(orgl::CScene* scene, u64 coordinator) {
  if (coordinator) reinterpret_cast<CEffectSceneCoordinator*>(coordinator)->DrawSlot1(scene);
}
void CallEffectCoordinatorSlot4(orgl::CScene* scene, u64 coordinator) {
  if (coordinator) reinterpret_cast<CEffectSceneCoordinator*>(coordinator)->DrawSlot4(scene);
}
