/*
 * Builds and runs one player's view of the stage: its culling result, draw lists, terrain lists,
 * rivers, grass, environment and occluders. The per-frame setters refresh these parts from the
 * cameras. Drawing goes the other way: registration gives the scene passes small coordinator
 * objects, the callbacks cast them back, and a switch on their kind calls the matching draw body
 * here. The bodies share one draw record and one parameter block, so words set through the setters
 * reach the next draw that copies them. Coordinators point back into the view, which must outlive
 * every pass that holds them.
 */
#include "game/stage/stage_player_view.h"

#include <cassert>
#include <cstring>

#include "engine/core/resource.h"
#include "engine/gfx/recording_context.h"
#include "engine/gfx/texture.h"
#include "engine/scene/terrain_display_list.h"
#include "game/data/game_data_files.h"
#include "game/stage/stage_draw_list_set.h"
#include "game/stage/stage_effects.h"
#include "game/stage/stage_environment.h"
#include "engine/environment/cloud_layers.h"
#include "engine/environment/cloud_particles.h"
#include "game/stage/stage_flow.h"
#include "game/stage/stage_grass.h"
#include "game/stage/stage_records.h"
#include "game/stage/stage_terrain.h"
#include "game/data/flow_state_ids.h"

namespace {

constexpr u32 kViewTag = orgl::kAllocTagGame;
constexpr u32 kDepthFunc = 3;
constexpr u32 kColourAll = 7;
// Override stages whose own occluders do not fit the override view.
constexpr u32 kOverrideStagesWithoutOccluders[] = {101, 116, 117};
// Point instances at levels 0 to 2 are handled by the effect update; higher levels are skipped and
// their effects left as they are.
constexpr u8 kPointInstanceLevels = 3;
// Only levels 0 and 1 may start an ordinary effect. Level 2 still passes through the update, which
// stops the effect.
constexpr u8 kRememberedEffectLevels = 2;

// The cast is unchecked, so these callbacks may only be registered with a CStageDrawCoordinator.
// Cascade coordinators are another type and have their own callback.
CStageDrawCoordinator* AsCoordinator(void* object) { return static_cast<CStageDrawCoordinator*>(object); }

}  // namespace

void CallCoordinatorSlot1(StagePassDrawContext* pass, void* coordinator) { AsCoordinator(coordinator)->DrawSlot1(pass); }
void CallCoordinatorSlot2(StagePassDrawContext* pass, void* coordinator) { AsCoordinator(coordinator)->DrawSlot2(pass); }
void CallCoordinatorSlot3(StagePassDrawContext* pass, void* coordinator) { AsCoordinator(coordinator)->DrawSlot3(pass); }
void CallCoordinatorSlot4(StagePassDrawContext* pass, void* coordinator) { AsCoordinator(coordinator)->DrawSlot4(pass); }
void CallCascadeCoordinatorSlot1(StagePassDrawContext* pass, void* coordinator) {
  static_cast<CStageCascadeCoordinator*>(coordinator)->DrawSlot1(pass);
}

// ---- coordinators ---------------------------------------------------------------------

void CStageDrawCoordinator::DrawSlot1(StagePassDrawContext* pass) {
  // Kind 3 has no body in this slot: rivers draw in slot 2 only. Kinds 1 and 5 share the
  // environment and differ in the form drawn.
  switch (kind) {
    case 0: owner->DrawTerrainDepth(pass); break;
    case 1: owner->DrawEnvironment(pass, false); break;
    case 2: owner->DrawTerrainPattern(pass, 0); break;
    case 4: owner->DrawGrass(pass, 0); break;
    case 5: owner->DrawEnvironment(pass, true); break;
    case 6: owner->DrawObjects(pass, StageObjectDrawer::kA, 0); break;
    case 7: owner->DrawObjects(pass, StageObjectDrawer::kB, 0); break;
    case 8: owner->DrawObjects(pass, StageObjectDrawer::kC, 0); break;
    default: break;
  }
}

void CStageDrawCoordinator::DrawSlot2(StagePassDrawContext* pass) {
  // The second pass of the patterned terrain, grass and objects runs here with pass number 2,
  // after which the bodies choose their state.
  switch (kind) {
    case 2: owner->DrawTerrainPattern(pass, 2); break;
    case 3: owner->DrawRivers(pass); break;
    case 4: owner->DrawGrass(pass, 2); break;
    case 6: owner->DrawObjects(pass, StageObjectDrawer::kA, 2); break;
    case 7: owner->DrawObjects(pass, StageObjectDrawer::kB, 2); break;
    default: break;
  }
}

void CStageDrawCoordinator::DrawSlot3(StagePassDrawContext* pass) {
  // Terrain and objects have a shadow body; any other kind draws nothing in this slot, including
  // the grass coordinator registered with it.
  switch (kind) {
    case 2: owner->DrawTerrainShadow(pass); break;
    case 6: owner->DrawObjects(pass, StageObjectDrawer::kShadow, 3); break;
    default: break;
  }
}

void CStageDrawCoordinator::DrawSlot4(StagePassDrawContext* pass) {
  // Repeats the slot 1 draw with pass number 0, for these two object kinds only.
  if (kind == 6 || kind == 8) DrawSlot1(pass);
}

void CStageCascadeCoordinator::DrawSlot1(StagePassDrawContext* pass) {
  // Terminate sets the index to -1, so a cascade entry that runs after its view was torn down
  // stops here in a debug build.
  assert(index >= 0 && index < 4);
  owner->DrawObjectCascade(pass, u32(index));
}

// ---- creation -------------------------------------------------------------------------

CStagePlayerView* CStagePlayerView::Create(const StagePlayerViewSetup& setup) {
  assert(setup.allocator && setup.services);
  CStagePlayerView* view = orgl::NewObject<CStagePlayerView>(setup.allocator, kViewTag);
  if (!view) return nullptr;
  view->m_allocator = setup.allocator;
  for (u32 i = 0; i < kCoordinators; ++i) {
    view->m_coordinators[i].kind = kKinds[i];
    view->m_coordinators[i].owner = view;
  }
  for (u32 i = 0; i < kCascades; ++i) {
    view->m_cascades[i].index = i32(i);
    view->m_cascades[i].owner = view;
  }
  // A failed Initialize leaves the parts it had made in place; Destroy copes with any mix of made
  // and null members. The allocator must be set before this point, since the cleanup uses it.
  if (!view->Initialize(setup)) {
    Destroy(view);
    return nullptr;
  }
  return view;
}

// Creates the parts in order and stops at the first failure, leaving the cleanup to Create.
// Environment and occluders may be absent by design; for all the other parts a missing one fails
// the view.
bool CStagePlayerView::Initialize(const StagePlayerViewSetup& setup) {
  orgl::IMemoryAllocator* a = setup.allocator;
  m_record = setup.record;
  m_slot = setup.slot;
  m_services = setup.services;
  m_terrain = setup.terrain;

  m_params = CStageDrawParams::Create(a);
  if (!m_params) return false;
  m_record.params = m_params;
  m_cullingResult = CStageCullingResult::Create(setup.scene, setup.gridRows, a);
  if (!m_cullingResult) return false;
  // No environment in the setup is fine and means no sky, but one that was asked for and cannot be
  // made is an error.
  if (setup.environment) {
    m_environment = CStagePlayerEnvironment::Create(a, setup.environment, setup.device);
    if (!m_environment) return false;
  }
  m_rivers = CStageRiverDrawList::Create(CStageRiverDrawList::kPlayerViewCapacity, a);
  if (!m_rivers) return false;
  m_grass = CStageGrassHolder::Create(a);
  if (!m_grass) return false;
  m_drawLists = CStageDrawListSet::Create(CStageDrawListSet::kGatheredCapacity, CStageDrawListSet::kCulledCapacity,
                                          CStageDrawListSet::kDrawItemCapacity, a);
  if (!m_drawLists) return false;
  m_record.drawLists = m_drawLists;
  // Checked only after the lists are made, which is harmless because the caller destroys the
  // half-built view.
  if (!m_terrain) return false;
  for (orgl::CTerrainDisplayList*& list : m_terrainViews) {
    list = m_terrain->CreateDisplayList();
    if (!list) return false;
  }

  const u32 fileId = GetStageOccluderFileId(setup.stageNumber);
  // A stage without an occluder file is complete at this point, so this is success.
  if (!fileId) return true;
  m_occluders = CStageOccluderSet::Create(a);
  if (!m_occluders) return false;
  // Read whole from the file heap and freed once the set has it.
  IGameDataFileSource* source = GetGameDataFileSource();
  if (!source) return false;
  u32 size = 0;
  void* data = source->LoadLinkDataFile(fileId, nullptr, &size, source->IsLinkDataFileCompressed(fileId));
  if (!data) return false;
  const bool loaded = m_occluders->Load(data, size, false);
  // Freed before the result is returned, so a file that does not load leaves no buffer behind.
  source->GetFileHeap()->Free(data);
  return loaded;
}

// Undoes Initialize in reverse and nulls each pointer as it goes, so it works on a half-built view
// and can run twice. The copies of the parameter and list pointers in the draw record are cleared
// with their owners.
void CStagePlayerView::Terminate() {
  CStageOccluderSet::Destroy(m_occluders);
  m_occluders = nullptr;
  for (orgl::CTerrainDisplayList*& list : m_terrainViews) {
    // The terrain creates these as counted resources, so the view gives up its reference and does
    // not delete them.
    if (list) orgl::ReleaseResourceRef(list);
    list = nullptr;
  }
  if (m_drawLists) m_drawLists->Destroy(m_allocator);
  m_drawLists = nullptr;
  m_record.drawLists = nullptr;
  CStageGrassHolder::Destroy(m_grass);
  m_grass = nullptr;
  CStageRiverDrawList::Destroy(m_rivers);
  m_rivers = nullptr;
  CStagePlayerEnvironment::Destroy(m_environment);
  m_environment = nullptr;
  if (m_cullingResult) m_cullingResult->Destroy();
  m_cullingResult = nullptr;
  CStageDrawParams::Destroy(m_params);
  m_params = nullptr;
  m_record.params = nullptr;
  for (CStageDrawCoordinator& c : m_coordinators) c.owner = nullptr;
  for (CStageCascadeCoordinator& c : m_cascades) {
    c.owner = nullptr;
    c.index = -1;
  }
}

void CStagePlayerView::Destroy(CStagePlayerView* view) {
  if (!view) return;
  view->Terminate();
  orgl::DeleteObject(view->m_allocator, view);
}

const orgl::COccluder* CStagePlayerView::GetOccluder() const {
  return m_occluders ? m_occluders->GetOccluder() : nullptr;
}

// ---- registration ---------------------------------------------------------------------

void CStagePlayerView::RegisterSceneDrawEntries(void* passes, u32 passIndex) {
  IStageViewServices* s = m_services;
  // Coordinator indexes by kind; the second ones of kinds 2, 6 and 4 sit at 9-11.
  CStageDrawCoordinator* k[9] = {};
  // Takes the first nine coordinators only. Their kinds have to be 0 to 8, each once: a repeated
  // kind would overwrite an earlier pointer and leave another null.
  for (u32 i = 0; i < kCoordinators - 3; ++i) k[m_coordinators[i].kind] = &m_coordinators[i];
  CStageDrawCoordinator* second2 = &m_coordinators[9];
  CStageDrawCoordinator* second6 = &m_coordinators[10];
  CStageDrawCoordinator* second4 = &m_coordinators[11];
  // Guards the fixed indexes above against a change in the order of the kind table.
  assert(second2->kind == 2 && second6->kind == 6 && second4->kind == 4);

  // The terrain and the first environment form go into the depth pass. All entries hold bare
  // pointers to members of this view.
  s->AddPassDepthEntry(passes, passIndex, 4, k[0], CallCoordinatorSlot1);
  s->AddPassDepthEntry(passes, passIndex, 4, k[1], CallCoordinatorSlot1);
  // The order in the braces is the order in which the entries are added: objects first, then
  // grass, terrain pattern, second environment form and the other objects.
  for (u32 kind : {6u, 4u, 2u, 5u, 7u}) s->AddPassMainEntry(passes, passIndex, 4, 1, k[kind], CallCoordinatorSlot1);
  s->AddPassMainEntry(passes, passIndex, 2, 1, k[8], CallCoordinatorSlot1);
  for (u32 kind : {6u, 4u, 2u, 7u}) s->AddPassPhaseEntry(passes, passIndex, 4, 0, 1, k[kind], CallCoordinatorSlot2);
  s->AddPassPhaseEntry(passes, passIndex, 4, 1, 1, k[3], CallCoordinatorSlot2);
  s->AddPassEnvironmentEntry(passes, passIndex, 4, 1, k[5], CallCoordinatorSlot1);
  s->AddPassLateEntry(passes, passIndex, 2, 1, k[8], CallCoordinatorSlot4);
  // The shadow pass has coordinators of its own, apart from those the main and phase passes hold.
  for (CStageDrawCoordinator* c : {second6, second4, second2})
    s->AddPassShadowEntry(passes, passIndex, 4, c, CallCoordinatorSlot3);
  // One entry per cascade, each with the coordinator that carries its index; the callback receives
  // nothing else that tells the cascades apart.
  for (u32 i = 0; i < kCascades; ++i)
    s->AddPassCascadeEntry(passes, passIndex, 4, i, &m_cascades[i], CallCascadeCoordinatorSlot1);
}

// ---- draw bodies ----------------------------------------------------------------------

void CStagePlayerView::FillRecord(StagePassDrawContext* pass, u32 passNumber) {
  // Run at the start of a draw body so the shared record describes this pass. The words are copied
  // afresh, so a value set between two draws shows in the second one.
  m_record.params = m_params;
  std::memcpy(m_record.words, m_params->words, sizeof m_record.words);
  m_record.pass = pass;
  m_record.passNumber = passNumber;
}

namespace {

// Copies the terrain's share of the pass state and adds the display list, which is what differs
// between the player's camera and the second view.
SStageTerrainPass TerrainPass(const StagePassDrawContext& pass, const orgl::CTerrainDisplayList* list) {
  SStageTerrainPass t;
  t.context = pass.context;
  t.displayList = list;
  t.target = pass.target;
  t.currentShader = pass.currentShader;
  t.passTexture = pass.passTexture;
  t.passTextureHolder = pass.passTextureHolder;
  return t;
}

// Passes null through, so an unset pass texture becomes a null surface.
orgl::CDX11Surface* SurfaceOf(orgl::CDX11Texture* texture) { return texture ? texture->GetSurface(0) : nullptr; }

}  // namespace

void CStagePlayerView::DrawTerrainDepth(StagePassDrawContext* pass) {
  // The first texture is required and the second is optional. This return comes before the pending
  // callback, which therefore stays pending for a later draw.
  if (!passTextures[0]) return;
  RunPendingPassCallback(pass);
  IStageRenderServices* render = m_services->GetRenderServices();
  if (!render || !m_terrain) return;
  orgl::CDX11Surface* const colour[2] = {SurfaceOf(passTextures[0]), SurfaceOf(passTextures[1])};
  m_terrain->DrawDepthPass(0, TerrainPass(*pass, m_terrainViews[0]), render, colour, nullptr);
}

void CStagePlayerView::DrawTerrainPattern(StagePassDrawContext* pass, u32 patternPass) {
  RunPendingPassCallback(pass);
  IStageRenderServices* render = m_services->GetRenderServices();
  if (!render || !m_terrain) return;
  FillRecord(pass, patternPass);
  m_terrain->DrawPatternPass(patternPass, TerrainPass(*pass, m_terrainViews[0]), render);
}

void CStagePlayerView::DrawTerrainShadow(StagePassDrawContext* pass) {
  IStageRenderServices* render = m_services->GetRenderServices();
  if (!render || !m_terrain) return;
  FillRecord(pass, 3);
  // List 1 is the one SetViewMatrices updates for the second view; the depth and pattern passes
  // use list 0, updated by SetTerrainView.
  m_terrain->DrawShadowPass(3, TerrainPass(*pass, m_terrainViews[1]), render);
}

void CStagePlayerView::DrawRivers(StagePassDrawContext* pass) {
  IStageRiverDrawing* drawing = m_services->GetRiverDrawing();
  if (!drawing || !m_rivers) return;
  FillRecord(pass, 2);
  RunPendingPassCallback(pass);
  // The target is lent to the parameters for this draw and taken back after it, so no later draw
  // finds a stale target there.
  m_params->target = pass->target;
  m_rivers->Draw(pass, drawing);
  m_params->target = nullptr;
}

void CStagePlayerView::DrawGrass(StagePassDrawContext* pass, u32 grassPass) {
  // The quality setting 1 switches the grass off.
  if (!m_grass || m_services->GetConfigValue(kSettingGrassQuality) == 1) return;
  orgl::CDX11SynergisticGraphicsContext* c = pass->context;
  assert(c);
  c->SetDepthTest(true);
  c->SetDepthFunc(kDepthFunc);
  // Both branches leave the same depth write and colour state; only the order of the two calls
  // differs.
  if (grassPass == 2) {
    c->SetDepthWrite(true);
    c->SetColorWriteBits(0, kColourAll, true);
  } else {
    c->SetColorWriteBits(0, kColourAll, true);
    c->SetDepthWrite(true);
  }
  c->SetBlendEnable(0, false);
  // Pass 2 refreshes the whole record. Any other pass copies only words 0 and 1, and the record's
  // pass and pass number stay those of the draw before.
  if (grassPass == 2) {
    FillRecord(pass, 2);
  } else {
    m_record.words[0] = m_params->words[0];
    m_record.words[1] = m_params->words[1];
  }
  StageGrassPass grass;
  grass.context = c;
  m_services->FillGrassPass(*pass, &grass);
  m_grass->Draw(grass, grassPass);
}

void CStagePlayerView::DrawObjects(StagePassDrawContext* pass, StageObjectDrawer drawer, u32 passNumber) {
  FillRecord(pass, passNumber);
  m_services->DrawStageObjects(drawer, &m_record);
}

void CStagePlayerView::DrawObjectCascade(StagePassDrawContext* pass, u32 cascade) {
  // Cascades draw as pass number 1; the ordinary object draws use 0, 2 and 3.
  FillRecord(pass, 1);
  m_services->DrawStageObjectCascade(&m_record, cascade);
}

void CStagePlayerView::DrawEnvironment(StagePassDrawContext* pass, bool secondForm) {
  if (!m_environment) return;
  SStageEnvironmentPass environmentPass;
  environmentPass.context = pass->context;
  SStageEnvironmentRecord record;
  // The services fill both records and may decline. Even after success the shaders, context and
  // camera are checked, since the environment draws need all three.
  if (!m_services->FillEnvironmentPass(*pass, &environmentPass, &record)) return;
  if (!environmentPass.shaders || !environmentPass.context || !record.camera) return;
  if (secondForm)
    m_environment->DrawSecondForm(environmentPass, record);
  else
    m_environment->DrawFirstForm(environmentPass, record);
}

// ---- per-player hooks -----------------------------------------------------------------

void CStagePlayerView::SetOccluderView(const StageViewRecord& view, bool overrideActive, u32 overrideStage) {
  if (!m_occluders) return;
  // The occluders belong to the stage's own map, so they run only without an override. Under one,
  // the listed stages disable them; for any other stage the set is left as the last call left it.
  if (!overrideActive) {
    m_occluders->Run(view, false);
    return;
  }
  for (u32 stage : kOverrideStagesWithoutOccluders)
    if (overrideStage == stage) m_occluders->Disable();
}

void CStagePlayerView::SetGrassView(const StageViewRecord& view, CStageGrassField* field) {
  m_grass->SetField(field, view);
}

// Passes the second camera to its four users: the kept record, the culling bounds, the scene
// builder and terrain list 1. Afterwards the shadow pass and the builder work from the same view.
void CStagePlayerView::SetViewMatrices(const StageViewRecord& view, const orgl::S_FLOAT_VECTOR4& direction,
                                       CStageSceneBuilder* builder) {
  m_secondView.view = view;
  m_secondView.present = 1;
  SetSecondViewBounds(m_cullingResult, view, direction);
  if (builder) builder->SetSecondView(m_slot, m_secondView);
  if (m_terrain) m_terrain->UpdateViewNoLod(m_terrainViews[1], view);
}

void CStagePlayerView::SetRiverView(const StageViewRecord& view, const CStageRiverSet* rivers) {
  m_rivers->Collect(rivers, view);
}

void CStagePlayerView::SetEnvironmentView(const StageViewRecord& view, const CStageEnvironment* stageEnvironment) {
  if (!m_environment || !stageEnvironment) return;
  m_environment->SetFrame(stageEnvironment, view);
}

void CStagePlayerView::SetTerrainView(const StageViewRecord& view, u32 stageNumber, bool defaultData) {
  if (m_terrain) m_terrain->UpdateView(m_terrainViews[0], view, stageNumber);
  // Comes after the list's update so that the occluders get this frame's terrain. Skipped during
  // an override, when the stage's own occluders are not run.
  if (defaultData && m_occluders) m_occluders->SetTerrainView(m_terrainViews[0]);
}

void CStagePlayerView::SetDrawItem(u32 item, orgl::CResource* object, const orgl::S_FLOAT_MATRIX44* matrix) {
  // The block starts at zero and the matrix covers its front; without a matrix the slot gets
  // zeros, not an identity.
  orgl::S_FLOAT_VECTOR4 block[kStageDrawParamVectors] = {};
  if (matrix) std::memcpy(block, matrix, sizeof *matrix);
  m_params->SetSlot(item, object, block);
}

void CStagePlayerView::SetViewWords(u32 a, u32 b) {
  // Both go into the same word: the second stays.
  m_params->words[0] = a;
  m_params->words[0] = b;
  // Unlike the shared words, the environment receives both values.
  if (m_environment) m_environment->SetViewWords(a, b);
}

// Words 1 and 2 here, 3 and 4 in the setters below: each setter has its own place in the array
// that FillRecord copies.
void CStagePlayerView::SetViewWordsB(u32 a, u32 b) {
  m_params->words[1] = a;
  m_params->words[2] = b;
}

void CStagePlayerView::SetViewWordC(u32 value) { m_params->words[3] = value; }
void CStagePlayerView::SetViewWordD(u32 value) { m_params->words[4] = value; }

void CStagePlayerView::CopyViewParams(const void* sceneView) {
  if (!m_environment || !sceneView) return;
  // The scene view may have no cloud parameters; the environment then keeps those it had.
  if (const SStageCloudParams* params = m_services->GetCloudParams(sceneView)) m_environment->SetParams(*params);
}

// Passes each list as the address of its first light and a count. The second list is sent at night
// only; by day this call does not touch it.
void CStagePlayerView::GetOverlayData(void* sceneView, const CStageLightLists* lights, bool night) {
  if (!lights) return;
  m_services->SetLightListA(sceneView, lights->GetLightA(0), lights->GetCountA());
  if (night) m_services->SetLightListB(sceneView, lights->GetLightB(0), lights->GetCountB());
}

u32 CStagePlayerView::ForwardRequest(StageBoxVisitor* visitor, u32 word) const {
  return visitor ? m_cullingResult->VisitFocusBox(visitor, word) : 0;
}

// Shows the visitor an oriented box for each culled instance that falls in at least one shadow
// cascade. Records that lead to no instance or model are passed over.
void CStagePlayerView::VisitCasters(StageCasterVisitor* visitor, const StageCasterSources& sources) const {
  if (!visitor || !visitor->visitBox) return;
  const StageListDesc& list = m_drawLists->Culled();
  // The count is limited to the capacity, because only that many records exist even if the counter
  // has run further.
  const u32 count = list.count < list.capacity ? list.count : list.capacity;
  const auto* records = static_cast<const StageCulledInstance*>(list.items);
  for (u32 i = 0; i < count; ++i) {
    const StageCulledInstance& r = records[i];
    if (r.cascadeBits == 0) continue;
    const StageDrawInstanceRecord* instance = sources.instances.Get(r.instance);
    if (!instance) continue;
    // The type picks one of the two model tables, so 2 and above would index past them.
    if (instance->type >= 2) continue;
    const StageDrawModelRecord* model = sources.models[instance->type].Get(instance->model);
    if (!model) continue;
    // Keeps the instance's rotation but moves the origin to the transformed box centre, so the
    // local box can be given as plus and minus the half extents. An unturned instance at (100, 0,
    // 0) with centre (0, 5, 0) gives a box around (100, 5, 0).
    orgl::S_FLOAT_MATRIX44 world = instance->world;
    const orgl::S_FLOAT_VECTOR4 centre{model->centre[0], model->centre[1], model->centre[2], 1.0f};
    orgl::S_FLOAT_VECTOR4 position;
    Vec4Transform(&position, &instance->world, &centre);
    world.m[3][0] = position.x;
    world.m[3][1] = position.y;
    world.m[3][2] = position.z;
    const f32* e = model->halfExtent;
    // The box keeps the address of the local matrix, so world has to live until
    // MakeOrientedBoxRecord has read it.
    StageLocalBox local{{-e[0], -e[1], -e[2], 1.0f}, {e[0], e[1], e[2], 1.0f}, &world};
    StageOrientedBox box;
    MakeOrientedBoxRecord(&box, local);
    visitor->visitBox(visitor, &box, model);
  }
}

void CStagePlayerView::Update(f32 step) {
  if (m_environment) m_environment->UpdateClouds(step);
}

void CStagePlayerView::UpdateInstanceEffects(const StageInstanceEffectSources& sources, u32 flowState) {
  if (m_drawLists) UpdateStageInstanceEffects(m_drawLists->Culled(), sources, m_services, flowState);
}

// Starts and stops the effects of instances that have no model, going through the culled list.
// Handles live in the slot table, indexed by instance, so they last from frame to frame while the
// list is rebuilt. Instances missing from the list are not visited and their effects are not
// changed here.
void UpdateStageInstanceEffects(const StageListDesc& list, const StageInstanceEffectSources& sources,
                                IStageViewServices* s, u32 flowState) {
  assert(s);
  // Returns without stopping anything: effects that are running go on through an event scene.
  if (flowState == eSTATE_EVENT_SCENE) return;
  if (!sources.instances.items || !sources.effects || !sources.effectIds) return;
  const f32 limit =
      flowState == eSTATE_BATTLE_CUTSCENE ? kStageInstanceEffectDistanceCutscene : kStageInstanceEffectDistance;
  const u32 count = list.count < list.capacity ? list.count : list.capacity;
  const auto* records = static_cast<const StageCulledInstance*>(list.items);
  auto start = [s](StageInstanceEffectSlot& slot, u32 id, const orgl::S_FLOAT_MATRIX44& world) {
    // A live effect is kept: starting one every frame would pile them up.
    if (!s->IsEffectAlive(slot.handle)) slot.handle = s->StartEffectById(id, world);
  };
  for (u32 i = 0; i < count; ++i) {
    const StageCulledInstance& r = records[i];
    const StageDrawInstanceRecord* instance = sources.instances.Get(r.instance);
    // Only point instances carry these effects; one with a model is drawn as geometry and skipped.
    if (!instance || instance->model != kStageNoModel) continue;
    // The top bit is a flag, not part of the level: 0x82 is level 2.
    const u8 level = r.level & 0x7F;
    if (level >= kPointInstanceLevels) continue;
    StageInstanceEffectSlot& slot = sources.effects[r.instance];
    bool hasRemembered = false;
    u32 remembered = 0;
    // The effect must be enabled for the instance's type, one bit per type: effectBits 5 allows
    // types 0 and 2. The test for type below 8 keeps the shift within the bits, and the index test
    // keeps the lookup below within the id table.
    if (instance->type < 8 && (slot.effectBits >> instance->type & 1) && slot.effectIndex < sources.effectIdCount) {
      const u32 id = sources.effectIds[slot.effectIndex];
      // An always-on effect follows the drawn flag alone and leaves the loop step here, before the
      // level and distance tests.
      if (id == kStageEffectAlwaysOn) {
        if (instance->drawn)
          start(slot, id, instance->world);
        else
          s->StopEffect(slot.handle);
        continue;
      }
      if (level < kRememberedEffectLevels) {
        hasRemembered = true;
        remembered = id;
      }
    }
    // Written as a negated range so that 0, negative values and NaN all count as out of range. In
    // the event player state distance is ignored and the instance goes on to the test below.
    if (!(r.distance > 0.0f && r.distance < limit) && flowState != eSTATE_EVENT_PLAYER) {
      if (s->IsEffectAlive(slot.handle)) s->StopEffect(slot.handle);
      continue;
    }
    // Reached by near instances. One at level 2, without an enabled effect or not drawn this frame
    // loses its effect here.
    if (hasRemembered && instance->drawn)
      start(slot, remembered, instance->world);
    else
      s->StopEffect(slot.handle);
  }
}

void CStagePlayerView::ResetEnvironmentCapture() {
  if (m_environment) m_environment->ResetCapture();
}
