/*
 * Owns the buffers of all the lists and fills them from the scene's models. A view collection
 * pushes a word-stack frame, opens the view's lists, sorts each model into cascades and view
 * lists, and stays open until ClearCascadeLists; a player collection does all of this in one call.
 * The open-list pointers are shared state: they tell AddModelToViewLists where to add and keep a
 * player collection from starting inside a view collection. The register methods give the renderer
 * raw list pointers, so the set must outlive the draws registered with it.
 */
#include "game/render/model_draw_list_set.h"

#include <cassert>
#include <new>

#include "engine/scene/shadow_mapper.h"
#include "game/render/renderer.h"

namespace {

void ApplyMainSettings(CModelStateDrawList* list, u32 view) {
  list->viewIndex = view;
  list->alphaTest = 1;
  list->opaqueAlphaRef = 128;
  list->translucentAlphaRef = 100;
  list->stencilEnable = 1;
  // 136 is 128 + 8, so these lists can change just those two stencil bits and leave the other six
  // as they were.
  list->stencilWriteMask = 136;
  list->stencilFunc = 7;
  list->stencilRef = 8;
  list->stencilReadMask = 255;
  list->stencilFailOp = 0;
  list->stencilDepthFailOp = 0;
  list->stencilPassOp = 2;
}

}  // namespace

bool CModelDrawListSet::Init(IDrawModelList* modelList, orgl::IMemoryAllocator* bufferAllocator) {
  // Makes a repeated Init start from nothing instead of losing the earlier buffers.
  Term();
  if (!bufferAllocator) return false;
  // Stored before the first allocation because Term does nothing without it; a failure further
  // down can then still be cleaned up.
  m_bufferAllocator = bufferAllocator;
  m_modelList = modelList;
  const orgl::S_ALLOCATION_INFO info = orgl::kAllocInfoGame;
  // 774150 words of 4 bytes come to 3,096,600 bytes, aligned to 8.
  m_words = static_cast<u32*>(bufferAllocator->AllocAligned(u64{kWordStackWords} * 4, 8, &info));
  if (!m_words) return false;
  m_stack.Init(m_words, kWordStackWords);
  // A failed allocation returns at once and leaves the earlier buffers in place; they are freed by
  // Term, which the destructor also calls.
  for (u32 v = 0; v < kViews; ++v) {
    SView& view = m_views[v];
    if (!view.main.AllocateBuffers(bufferAllocator, 1024, 12288, 12288) ||
        !view.opaque.AllocateBuffers(bufferAllocator, 1024, 12288, 12288) ||
        !view.blended.AllocateBuffers(bufferAllocator, 512, 6144, 6144) ||
        !view.translucent.AllocateBuffers(bufferAllocator, 512, 12288, 12288) ||
        !view.cascades.AllocateBuffers(bufferAllocator, 512, 12288, 3072))
      return false;
    for (CModelStateDrawList* list : {static_cast<CModelStateDrawList*>(&view.main),
                                      static_cast<CModelStateDrawList*>(&view.opaque),
                                      static_cast<CModelStateDrawList*>(&view.blended),
                                      static_cast<CModelStateDrawList*>(&view.translucent)})
      ApplyMainSettings(list, v);
    // The cascades skip ApplyMainSettings and so keep the stencil off. Their remap mode sets the
    // scene's material remap switch while they draw.
    for (CCascadeDrawList& cascade : view.cascades.lists) {
      cascade.viewIndex = v;
      cascade.alphaTest = 1;
      cascade.opaqueAlphaRef = 128;
      cascade.translucentAlphaRef = 100;
      cascade.remapMode = 1;
    }
  }
  for (u32 p = 0; p < kPlayers; ++p) {
    if (!m_players[p].AllocateBuffers(bufferAllocator, 1024, 128, 128)) return false;
    ApplyMainSettings(&m_players[p], p);
  }
  return true;
}

void CModelDrawListSet::Term() {
  // A null allocator means never initialised or already terminated, so a second call, or the
  // destructor after Term, does nothing.
  if (!m_bufferAllocator) return;
  // Open lists would keep pointers into the stack block.
  ClearCascadeLists(true, false, false, false);
  for (CPlayerViewDrawList& player : m_players) {
    player.End(false, false, false);
    player.ReleaseBuffers();
  }
  for (SView& view : m_views) {
    view.cascades.End(false, false, false);
    view.cascades.ReleaseBuffers();
    for (CModelDrawList* list : {static_cast<CModelDrawList*>(&view.translucent),
                                 static_cast<CModelDrawList*>(&view.blended),
                                 static_cast<CModelDrawList*>(&view.opaque), static_cast<CModelDrawList*>(&view.main)}) {
      list->End(false, false, false);
      list->ReleaseBuffers();
    }
  }
  // The word block goes after the lists have been closed, and the allocator pointer is cleared
  // last because the frees above go through it.
  if (m_words) m_bufferAllocator->Free(m_words);
  m_words = nullptr;
  m_stack.Init(nullptr, 0);
  m_frame = CDrawWordStack::kNoFrame;
  m_modelList = nullptr;
  m_bufferAllocator = nullptr;
}

bool CModelDrawListSet::OpenViewLists(u32 v) {
  assert(!m_mainList && !m_cascadeLists && "a collection is already open");
  // If no frame can be pushed, the list pointers stay null and later adds do nothing.
  m_frame = m_stack.PushFrame();
  if (m_frame == CDrawWordStack::kNoFrame) return false;
  SView& view = View(v);
  view.visibleCount = 0;
  view.casterCount = 0;
  // The pointers are set before any Begin runs, so ClearCascadeLists can reach the lists that did
  // open when a later one fails.
  m_mainList = &view.main;
  m_blendedList = &view.blended;
  m_translucentList = &view.translucent;
  m_opaqueList = &view.opaque;
  m_cascadeLists = &view.cascades;
  return m_mainList->Begin(&m_stack) && m_cascadeLists->Begin(&m_stack) && m_opaqueList->Begin(&m_stack) &&
         m_blendedList->Begin(&m_stack) && m_translucentList->Begin(&m_stack);
}

void CModelDrawListSet::ClearCascadeLists(bool popFrame, bool translucentByDepthOnly, bool sortWithinBucket,
                                          bool singleInstanceTranslucent) {
  // Null pointers are skipped, so the call is harmless when no collection is open. Forgetting the
  // pointers also allows the next collection to start.
  for (CModelDrawList** list : {&m_mainList, &m_opaqueList, &m_blendedList, &m_translucentList}) {
    if (*list) (*list)->End(translucentByDepthOnly, sortWithinBucket, singleInstanceTranslucent);
    *list = nullptr;
  }
  if (m_cascadeLists) m_cascadeLists->End(translucentByDepthOnly, sortWithinBucket, singleInstanceTranslucent);
  m_cascadeLists = nullptr;
  // The frame is popped after the lists have ended, since their records were taken from it. With
  // popFrame false the frame index is kept for a later call, which has to come before the next
  // OpenViewLists overwrites it.
  if (popFrame && m_frame != CDrawWordStack::kNoFrame) m_stack.PopFrame(m_frame);
  if (popFrame) m_frame = CDrawWordStack::kNoFrame;
}

bool StartModelNearTransition(SModelTransition* transition) {
  // A timer of exactly 0 counts as finished. At 0.5 the call changes nothing; at 0 it sets near,
  // clears far and starts the timer at 2.
  if (!transition || transition->timer > 0.0f) return false;
  transition->near = 1;
  transition->far = 0;
  transition->timer = kTransitionTime;
  return true;
}

bool StartModelFarTransition(SModelTransition* transition, f32 drawDistance) {
  // The distance is compared with exactly 0, which stands for no draw distance. Near and far are
  // set as a pair, so one transition replaces the other.
  if (!transition || drawDistance == 0.0f || transition->timer > 0.0f) return false;
  transition->far = 1;
  transition->near = 0;
  transition->timer = kTransitionTime;
  return true;
}

// Gives the groups of one model the same depth and colour. A null list is accepted, which lets
// callers add without checking whether a collection opened. Groups without a mesh are passed over,
// and one that cannot be added does not stop the rest.
void CModelDrawListSet::AddGroups(CModelDrawList* list, IDrawModel* model, u16 splitMode, f32 depth,
                                  const f32* colour) {
  if (!list) return;
  SDrawModelMesh mesh;
  for (u32 i = 0, n = model->MeshGroupCount(); i < n; ++i)
    if (model->MeshGroup(i, &mesh) && mesh.mesh)
      (void)AddMeshToDrawList(list, mesh.mesh, depth, splitMode, mesh.batchClass, mesh.drawFlags, mesh.slotOffset,
                              colour);
}

// Makes two separate decisions for each model: which cascades it casts into, then how it is drawn
// in the view. The two limits are counted apart, so a model can use up either one, both or
// neither.
void CModelDrawListSet::CollectShadowCasters(u32 v, orgl::CShadowMapper* mapper) {
  // Lists opened before a failing one stay open until ClearCascadeLists.
  if (!OpenViewLists(v) || !m_modelList) return;
  SView& view = View(v);
  // View() already falls back to view 0 for a bad index. The same fallback here keeps the model
  // queries on the view whose lists are being filled: v = 5 reads and fills view 0.
  v = v < kViews ? v : 0;
  // Has to come before the walk, because both limits are spent in list order and should go to the
  // nearest models.
  m_modelList->SortByDistance(v);
  const u32 layers = m_modelList->VisibleLayerMask();
  // Without a mapper, or without its bounds function, no model is added to the cascades.
  const orgl::ShadowCasterFunction bounds = mapper ? mapper->m_boundsFunction : nullptr;
  constexpr f32 kVisibleOpacity = 0.0011920929f;
  constexpr f32 kVisibleFade = 1.1920929e-5f;
  u32 fullDetail = 0, casters = 0;
  for (IDrawModel* model = m_modelList->First(); model; model = model->Next()) {
    if ((model->HideFlags() & IDrawModel::kHideNever) || !(model->LayerMask() & layers) || !model->HasModelData())
      continue;
    // Must run before any mesh group or shadow part is read, as those carry the current slot
    // offset into the lists.
    model->RefreshSlotOffsets(v);
    const u32 draw = model->DrawFlags();
    const u32 flags = model->ViewFlags(v, false);
    const f32* colour = model->Colour(v);
    // A missing colour counts as opacity 0: the model casts no shadow and, in full detail, is not
    // drawn. The branch for models beyond the limit does not test opacity.
    const f32 opacity = colour ? colour[3] : 0.0f;
    if (model->ShadowPartCount() && bounds && opacity >= 1.0f && casters < casterLimit &&
        (draw & IDrawModel::kDrawCastsShadow) && !(flags & IDrawModel::kViewNoShadow)) {
      orgl::S_FLOAT_VECTOR4 min{}, max{};
      const orgl::S_FLOAT_MATRIX44* transform = nullptr;
      model->GetBounds(&min, &max, &transform);
      // The result is a bit mask of the cascades the box touches: 5 (binary 101) adds the model to
      // lists 0 and 2.
      const u32 cascades = bounds(mapper, ComputeModelBox(min, max, transform));
      if (cascades) {
        const u32 parts = model->ShadowPartMask();
        const f32 depth = model->ShadowDepth(v);
        SDrawModelMesh part;
        for (u32 i = 0; i < CCascadeDrawListSet::kLists; ++i) {
          if (!(cascades >> i & 1) || !m_cascadeLists) continue;
          // The part mask has 32 bits, and shifting a u32 by 32 or more is undefined, so parts
          // from index 32 on are not considered.
          for (u32 k = 0; k < model->ShadowPartCount() && k < 32; ++k)
            if ((parts >> k & 1) && model->ShadowPart(k, &part) && part.mesh)
              (void)AddMeshToDrawList(&m_cascadeLists->lists[i], part.mesh, depth, kSplitAllOpaque, part.batchClass,
                                      part.drawFlags, part.slotOffset, colour);
        }
        // Counts models, not parts or cascades: a model in all four cascades uses one place, and
        // one that touches none uses none.
        ++casters;
        ++view.casterCount;
      }
    }
    // Tested after the shadow work on purpose of order: a model hidden in the view can still cast
    // a shadow into it.
    if (!(draw & IDrawModel::kDrawInViews) || (flags & IDrawModel::kViewHidden)) continue;
    const f32 depth = model->Depth(v);
    const f32 fade1 = model->Fade(v, 0), fade2 = model->Fade(v, 1);
    const bool fades = draw & IDrawModel::kDrawFades;
    // A fading model that carries kViewNoFullDetailWhileFading takes the other branch even when
    // places are left.
    if (fullDetail < fullDetailLimit && !(fades && (flags & IDrawModel::kViewNoFullDetailWhileFading))) {
      if (fade1 < 1.0f) model->SetTranslucentInView(v);
      if ((model->ViewFlags(v, true) & IDrawModel::kViewFadeStarted) || fade2 < 1.0f) {
        if (!StartModelNearTransition(model->Transition(v))) continue;
        model->ChangeViewFlags(v, IDrawModel::kViewFadeStarted, false);
      }
      // The place is taken before the opacity test, so a fully transparent model still uses one
      // but is not counted as visible.
      ++fullDetail;
      if (opacity < kVisibleOpacity) continue;
      ++view.visibleCount;
      if (flags & IDrawModel::kViewBlended) {
        AddGroups(m_blendedList, model, kSplitByCounts, depth, colour);
      } else {
        // Both lists receive the same groups. The opaque kind draws just the opaque range and the
        // translucent kind just the translucent one, so no part is drawn twice in a pass.
        AddGroups(m_opaqueList, model, kSplitByCounts, depth, colour);
        AddGroups(m_translucentList, model, kSplitByCounts, depth, colour);
      }
    } else if (fade2 * fade1 > kVisibleFade) {
      // Reached when the product of the two fades is above the threshold: 0.5 and 0.5 give 0.25
      // and pass, while a 0 in either one drops the model.
      ++view.visibleCount;
      if (fades) {
        // The flag is read from the half the update writes and is set in both halves once the
        // transition starts, so later frames do not start it again. The model is drawn here
        // whether or not a transition began.
        if (!(model->ViewFlags(v, true) & IDrawModel::kViewFadeStarted) &&
            StartModelFarTransition(model->Transition(v), model->DrawDistance(v)))
          model->ChangeViewFlags(v, IDrawModel::kViewFadeStarted, true);
        AddGroups(m_blendedList, model, kSplitAllTranslucent, depth, colour);
      } else if (!(model->HideFlags() & IDrawModel::kHideFarBlend) && !(flags & IDrawModel::kViewBlended)) {
        // A model that does not fade keeps its normal split beyond the limit, unless it is blended
        // or has kHideFarBlend set; then all of it goes to the blended list.
        AddGroups(m_opaqueList, model, kSplitByCounts, depth, colour);
        AddGroups(m_translucentList, model, kSplitByCounts, depth, colour);
      } else {
        AddGroups(m_blendedList, model, kSplitAllTranslucent, depth, colour);
      }
    }
  }
}

// Reads view 0's data whichever view is open, and neither checks the limits nor changes the
// counts. With no collection open it adds nothing.
void CModelDrawListSet::AddModelToViewLists(IDrawModel* model) {
  if (!model || !(model->DrawFlags() & IDrawModel::kDrawInViews)) return;
  model->RefreshSlotOffsets(0);
  const f32* colour = model->Colour(0);
  const f32 depth = model->Depth(0);
  if (model->ViewFlags(0, false) & IDrawModel::kViewBlended) {
    AddGroups(m_blendedList, model, kSplitAllTranslucent, depth, colour);
  } else if (m_opaqueList && m_translucentList) {
    AddGroups(m_opaqueList, model, kSplitByCounts, depth, colour);
    AddGroups(m_translucentList, model, kSplitByCounts, depth, colour);
  }
}

bool CModelDrawListSet::CollectPlayerViewList(u32 player) {
  // A view collection holds the main-list pointer until ClearCascadeLists.
  if (player >= kPlayers || m_mainList) return false;
  const u32 frame = m_stack.PushFrame();
  if (frame == CDrawWordStack::kNoFrame) return false;
  CPlayerViewDrawList& list = m_players[player];
  // Begin also fails when this list is already open, and the frame just pushed must then be given
  // back.
  if (!list.Begin(&m_stack)) {
    m_stack.PopFrame(frame);
    return false;
  }
  // Marks a collection as open while the models are walked, so OpenMain returns this list and a
  // nested player collection is refused.
  m_mainList = &list;
  // Both player bits are read from view 0's flag word, whereas depth and colour come from the view
  // with the player's number. Without a model list the result is an empty closed list and true.
  const u32 bit = player == 0 ? IDrawModel::kViewPlayer0 : IDrawModel::kViewPlayer1;
  for (IDrawModel* model = m_modelList ? m_modelList->First() : nullptr; model; model = model->Next())
    if (model->ViewFlags(0, false) & bit) AddGroups(&list, model, kSplitByCounts, model->Depth(player), model->Colour(player));
  list.End(false, false, false);
  m_mainList = nullptr;
  m_stack.PopFrame(frame);
  return true;
}

// Opening and closing with nothing added leaves the list empty. If Begin refuses, as it does for
// an open list, the contents stay as they are.
void CModelDrawListSet::EmptyList(CModelDrawList* list) {
  if (list->Begin(&m_stack)) list->End(false, false, false);
}

// Empties the lists but leaves visibleCount and casterCount at the values of the last collection.
void CModelDrawListSet::EmptyViewLists() {
  for (SView& view : m_views) {
    EmptyList(&view.opaque);
    EmptyList(&view.blended);
    EmptyList(&view.translucent);
    for (CCascadeDrawList& cascade : view.cascades.lists) EmptyList(&cascade);
    EmptyList(&view.main);
  }
}

void CModelDrawListSet::EmptyPlayerViewLists() {
  for (CPlayerViewDrawList& player : m_players) EmptyList(&player);
}

void CModelDrawListSet::ResetDrawLists() {
  EmptyViewLists();
  EmptyPlayerViewLists();
}

// Registers the same lists with several passes, each through the callback for the range that pass
// needs. The lists are read when the callback runs, so registering does not depend on their
// contents at this point.
void CModelDrawListSet::RegisterViewLists(CRenderer* renderer, u32 v) {
  SView& view = View(v);
  constexpr u32 kContext = 0;
  renderer->AddMainDraw(v, 6, kContext, ListArgument(&view.main), &CallDrawListDraw);
  renderer->AddMainDraw(v, 6, kContext, ListArgument(&view.opaque), &CallDrawListDraw);
  renderer->AddMainDraw(v, 3, kContext, ListArgument(&view.blended), &CallDrawListDraw);
  renderer->AddMainDraw(v, 3, kContext, ListArgument(&view.translucent), &CallDrawListDraw);
  for (u32 i = 0; i < CCascadeDrawListSet::kLists; ++i)
    renderer->AddCascadeDraw(v, 6, i, ListArgument(&view.cascades.lists[i]), &CallDrawListDraw);
  renderer->AddGeometryDraw(v, 6, 0, kContext, ListArgument(&view.main), &CallDrawListDrawOpaqueAlternate);
  renderer->AddGeometryDraw(v, 6, 0, kContext, ListArgument(&view.opaque), &CallDrawListDrawOpaqueAlternate);
  // The opaque list is left out here because its translucent draw does nothing.
  renderer->AddFinalDraw(v, 6, kContext, ListArgument(&view.main), &CallDrawListDrawTranslucent);
  renderer->AddFinalDraw(v, 3, kContext, ListArgument(&view.blended), &CallDrawListDrawTranslucent);
  renderer->AddFinalDraw(v, 3, kContext, ListArgument(&view.translucent), &CallDrawListDrawTranslucent);
}

void CModelDrawListSet::RegisterPlayerViewList(CRenderer* renderer, u32 player) {
  CPlayerViewDrawList& list = Player(player);
  // Player 0 draws in renderer view 1 and player 1 in view 2. A bad index falls back to player 0
  // and view 1, matching the list that Player() returns.
  const u32 v = (player < kPlayers ? player : 0) + 1;
  renderer->AddMainDraw(v, 6, 0, ListArgument(&list), &CallDrawListDraw);
  renderer->AddGeometryDraw(v, 6, 0, 0, ListArgument(&list), &CallDrawListDrawOpaqueAlternate);
  renderer->AddFinalDraw(v, 6, 0, ListArgument(&list), &CallDrawListDrawTranslucent);
}

orgl::S_FLOAT_MATRIX44 ComputeModelBox(const orgl::S_FLOAT_VECTOR4& min, const orgl::S_FLOAT_VECTOR4& max,
                                       const orgl::S_FLOAT_MATRIX44* transform) {
  // For min (0, 0, 0) and max (2, 4, 6) both the half extents and the centre are (1, 2, 3).
  // Without a transform the rows become (1, 0, 0, 0), (0, 2, 0, 0), (0, 0, 3, 0) and (1, 2, 3, 1).
  const f32 h[3] = {(max.x - min.x) * 0.5f, (max.y - min.y) * 0.5f, (max.z - min.z) * 0.5f};
  const f32 c[3] = {min.x + h[0], min.y + h[1], min.z + h[2]};
  orgl::S_FLOAT_MATRIX44 box{};
  if (!transform) {
    for (u32 i = 0; i < 3; ++i) {
      box.m[i][i] = h[i];
      box.m[3][i] = c[i];
    }
  } else {
    const auto& t = transform->m;
    for (u32 r = 0; r < 3; ++r)
      for (u32 k = 0; k < 4; ++k) box.m[r][k] = t[r][k] * h[r];
    // The centre is a point, so it is multiplied as a row vector and also takes the translation in
    // row 3; the extent rows above are directions and must not.
    for (u32 k = 0; k < 3; ++k) box.m[3][k] = c[0] * t[0][k] + c[1] * t[1][k] + c[2] * t[2][k] + t[3][k];
  }
  box.m[3][3] = 1.0f;
  return box;
}

CModelDrawListSet* g_pModelDrawListSet = nullptr;
namespace {
// Remembered because DestroyModelDrawListSet takes no argument and must free the memory through
// the allocator it came from.
orgl::IMemoryAllocator* g_modelDrawListSetAllocator = nullptr;
}  // namespace

CModelDrawListSet* CreateModelDrawListSet(orgl::IMemoryAllocator* allocator, IDrawModelList* modelList,
                                          orgl::IMemoryAllocator* bufferAllocator) {
  // An existing set is returned as it is, and the arguments of the later call are ignored.
  if (g_pModelDrawListSet) return g_pModelDrawListSet;
  if (!allocator) return nullptr;
  const orgl::S_ALLOCATION_INFO info = orgl::kAllocInfoGame;
  void* memory = allocator->AllocAligned(sizeof(CModelDrawListSet), alignof(CModelDrawListSet), &info);
  if (!memory) return nullptr;
  auto* set = new (memory) CModelDrawListSet();
  if (!set->Init(modelList, bufferAllocator)) {
    // Placement new needs an explicit destructor call. It runs Term, which frees whatever Init had
    // allocated, and must come before the object's own memory is freed.
    set->~CModelDrawListSet();
    allocator->Free(memory);
    return nullptr;
  }
  // Published after Init has succeeded, so a half-built set is never visible through the global.
  g_modelDrawListSetAllocator = allocator;
  g_pModelDrawListSet = set;
  return set;
}

void DestroyModelDrawListSet() {
  if (!g_pModelDrawListSet) return;
  // The destructor returns the list buffers and the word stack to the buffer allocator, which
  // therefore has to be alive still. A second call finds the null pointer and returns.
  g_pModelDrawListSet->~CModelDrawListSet();
  g_modelDrawListSetAllocator->Free(g_pModelDrawListSet);
  g_pModelDrawListSet = nullptr;
  g_modelDrawListSetAllocator = nullptr;
}
