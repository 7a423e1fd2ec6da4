/*
 * Draws model draw list entries by looking up each entry's shader, grouping neighbours that share
 * one, and running the shader's passes over the group. Each entry first gets its scene, fog and
 * cull settings and is then handed to a part drawer through the seams. The draw context carries
 * the current entry and the part drawer's caches. The active shader is kept in the scene between
 * calls, so EndSceneShader has to follow the last range.
 */
#include "game/render/draw_list_drawing.h"

#include "engine/gfx/device.h"
#include "engine/gfx/render_state.h"
#include "engine/scene/scene.h"
#include "engine/shader/shader_state_manager.h"
#include "engine/shader/shader.h"
#include "game/render/mesh_part_drawing.h"
#include "game/render/render_system.h"

SDrawListPartSeams DefaultDrawListPartSeams() {
  return {&DrawMaterialMeshPart, &DrawMeshPart, &LoadDrawnPartMaterialConstants};
}
SDrawListPartSeams g_DrawListPartSeams;
SDrawListSceneRoot g_DrawListSceneRoot;

namespace {

using ShaderLookup = orgl::CShader* (*)(const orgl::CScene*, const SDrawEntry&);

constexpr u32 kMeshMaterialIds = 1;

// Shared lookup for the main and the alternate table. Indices are computed in 64 bits, so negative
// or oversized results are caught by the range checks instead of wrapping into the table.
orgl::CShader* FromTable(orgl::CShader* const* table, u32 size, const orgl::CScene* scene, const SDrawEntry& entry) {
  if (!entry.part || !entry.instance) return nullptr;
  const SDrawMesh* mesh = entry.instance->mesh;
  if (scene->m_slotScale == 1 && mesh && (mesh->flagWord & kMeshMaterialIds)) {
    const i32 id = entry.part->resourceSlot;
    i64 index = id;
    if (g_DrawListSceneRoot.materialRemap == 1 && g_DrawListSceneRoot.renderSystem)
      index = g_DrawListSceneRoot.renderSystem->GetMaterialTableB(id, 0);
    return index >= 0 && index < i64{size} ? table[index] : nullptr;
  }
  // Slot 3 with offset 2, scale 2 and base 1 gives index 11. The slot is checked on its own as
  // well, because slot -1 with scale 1 and base 4 would otherwise reach entry 3. At scale 0 every
  // valid slot selects the base entry.
  const i64 slot = i64{entry.part->resourceSlot} + entry.instance->slotOffset;
  const i64 index = slot * scene->m_slotScale + scene->m_slotBase;
  if (slot < 0 || index < 0 || index >= i64{size}) return nullptr;
  return table[index];
}

// Clears what the part drawer remembers from earlier draws, so that a new run does not rely on
// state set up for another shader. The count restarts at -1 because 0 could be a real count.
void ResetRunCaches(SDrawContext* context) {
  context->previousRecord = nullptr;
  context->paletteSource = nullptr;
  context->colourControllerSource = nullptr;
  context->transformBlockKey = 0;
  context->transformBlockSource = 0;
  context->lastShader = nullptr;
  context->transformBlockCount = -1;
}

void DrawOne(orgl::CScene* scene, const SDrawEntry& entry, SDrawContext* context, orgl::CShader* shader,
             bool settings) {
  if (settings) ApplyDrawItemSettings(scene, entry, context);
  DrawListEntry(entry, context, shader);
}

void DrawRuns(orgl::CScene* scene, u32 count, const SDrawEntry* first, SDrawContext* context, ShaderLookup lookup) {
  orgl::CDX11GraphicsDevice* device = scene->m_device;
  // Kept for parts that name no cull mode of their own, and for restoring the device after the
  // loop.
  if (device) context->savedCull = device->GetCullMode();
  u32 i = 0;
  while (i < count) {
    if (!first[i].instance) {
      ++i;
      continue;
    }
    orgl::CShader* shader = lookup(scene, first[i]);
    ResetRunCaches(context);
    const u32 runBegin = i;
    // An entry without an instance does not break a run; the drawing loops skip it. Shaders X, X,
    // no instance, X, Y give one run of four entries and then one starting at Y.
    for (++i; i < count; ++i)
      if (first[i].instance && lookup(scene, first[i]) != shader) break;
    const u32 runEnd = i;
    // A run without a shader is passed over and leaves the active shader begun, so a following run
    // of that shader need not begin it again.
    if (!shader) continue;
    // The old shader is ended before the new one begins. Nothing is ended after the loop, which
    // lets the next range continue with the same shader.
    if (shader != scene->m_activeShader) {
      if (scene->m_activeShader) scene->m_activeShader->End();
      scene->m_activeShader = shader;
      if (!shader->Begin()) continue;
    }
    const u32 passes = shader->ResolvePassCount();
    if (passes == 0) continue;
    // Without this flag each pass covers the whole run: entries P and Q with two passes draw as
    // P0, Q0, P1, Q1. With it they draw as P0, P1, Q0, Q1.
    if (!(shader->m_flags & orgl::CShader::kFlagClassOption)) {
      if (shader->BeginPass(0)) {
        u32 pass = 0;
        do {
          // Zeroed for each pass so that a key left by the previous pass is not taken as current.
          context->transformBlockKey = 0;
          // Settings are applied again in every pass, since the entries drawn in between may have
          // changed them.
          for (u32 e = runBegin; e < runEnd; ++e)
            if (first[e].instance) DrawOne(scene, first[e], context, shader, true);
          shader->ResetPass();
        } while (++pass < passes && shader->BeginPass(pass));
      }
      shader->EndPass();
      continue;
    }
    // Per-item passes: every entry runs the shader's passes alone.
    for (u32 e = runBegin; e < runEnd; ++e) {
      if (!first[e].instance) continue;
      ApplyDrawItemSettings(scene, first[e], context);
      // The count is asked for again after this entry's settings, so a change they cause is
      // followed.
      for (u32 pass = 0; pass < shader->ResolvePassCount(); ++pass) {
        if (!shader->BeginPass(pass)) break;
        context->transformBlockKey = 0;
        // The settings were applied once ahead of the passes, hence false here.
        DrawOne(scene, first[e], context, shader, false);
        shader->ResetPass();
      }
      shader->EndPass();
    }
  }
  if (device && device->GetCullMode() != context->savedCull) device->SetCullMode(context->savedCull);
}

}  // namespace

void DrawListEntry(const SDrawEntry& entry, SDrawContext* context, orgl::CShader* shader) {
  // The outgoing record is saved before it is overwritten, so the part drawer can compare
  // neighbours. The context is updated even for an entry without a part.
  context->previousRecord = context->record;
  context->record = entry.instance;
  context->mesh = entry.instance ? entry.instance->mesh : nullptr;
  context->part = entry.part;
  if (!entry.part) return;
  switch (static_cast<i16>(entry.part->kind)) {
    case 1:
      if (g_DrawListPartSeams.loadMaterialConstants) g_DrawListPartSeams.loadMaterialConstants(context, shader);
      if (g_DrawListPartSeams.drawMaterialPart) g_DrawListPartSeams.drawMaterialPart(context, shader);
      break;
    case 0:
    case 2:
      if (g_DrawListPartSeams.drawPart) g_DrawListPartSeams.drawPart(context, shader);
      break;
    default:
      break;
  }
}

void ApplyDrawItemSettings(orgl::CScene* scene, const SDrawEntry& entry, SDrawContext* context) {
  // The instance must not be null; the loops filter such entries out before calling.
  const SDrawInstance& record = *entry.instance;
  orgl::CShaderStateManager* manager = scene->m_stateManager;
  if (!scene->m_skipObjectEnvironment) {
    orgl::CSceneContext* lightSet = record.mesh ? record.mesh->lightSet : nullptr;
    scene->SwitchContext(lightSet ? lightSet : scene->m_baseContext);
  }
  if (!scene->m_skipObjectColour && manager) {
    orgl::S_FLOAT_VECTOR4 colour{1.0f, 1.0f, 1.0f, 1.0f};
    if (record.colour) colour = {record.colour[0], record.colour[1], record.colour[2], record.colour[3]};
    manager->SetMaterialColor(colour);
  }
  if (!scene->m_skipObjectEnvironment && manager) {
    const u8 fog = !(record.drawFlags & kDrawNoFog) && scene->m_environment.fog.mode != orgl::eFOG_OFF;
    if (fog != manager->m_fogEnable) {
      manager->m_fogEnable = fog;
      // The flag is stored first, then the manager's own fog values are passed back in unchanged,
      // since only the enable state differs.
      manager->SetFog(&manager->m_fog);
    }
    const u32 sampleMode = record.drawFlags & kDrawSampleModeMask;
    if (sampleMode != manager->m_sampleMode) {
      manager->m_sampleMode = sampleMode;
      manager->SetSampleMode();
    }
  }
  orgl::CDX11GraphicsDevice* device = scene->m_device;
  if (!device) return;
  const bool noCull = (context->passKind == 0 && (record.drawFlags & kDrawNoCullPass0)) ||
                      (context->passKind == 1 && (record.drawFlags & kDrawNoCullPass1));
  const u32 partCull = entry.part ? entry.part->flags : 0;
  // No-cull flags win over the part's value, and that wins over the saved mode. The saved mode is
  // used rather than the device's present one, which may still be the previous entry's.
  device->SetCullMode(noCull ? orgl::kCullNone : partCull ? partCull : context->savedCull);
}

orgl::CShader* GetEntryShader(const orgl::CScene* scene, const SDrawEntry& entry) {
  // This table has one entry more than the alternate one, so index kSlots can be found here but
  // gives null there.
  return FromTable(scene->m_resources, orgl::CScene::kSlots + 1, scene, entry);
}

orgl::CShader* GetEntryAlternateShader(const orgl::CScene* scene, const SDrawEntry& entry) {
  return FromTable(scene->m_overrideResources, orgl::CScene::kSlots, scene, entry);
}

void DrawListEntries(orgl::CScene* scene, u32 count, const SDrawEntry* first, SDrawContext* context) {
  DrawRuns(scene, count, first, context, &GetEntryShader);
}

void DrawListEntriesAlternate(orgl::CScene* scene, u32 count, const SDrawEntry* first, SDrawContext* context) {
  DrawRuns(scene, count, first, context, &GetEntryAlternateShader);
}

SDrawRange OpaqueRange(const CModelDrawList& list) {
  const u32 total = list.OpaqueTotal();
  // An out-of-range start becomes the total and yields an empty range. With 10 entries, a start of
  // 8 and a maximum of 5, the count is 2. Comparing with what is left avoids adding start and
  // maximum, which could overflow.
  const u32 first = list.opaqueFirst < total ? list.opaqueFirst : total;
  const u32 left = total - first;
  return {list.Entries() + first, list.opaqueMax < left ? list.opaqueMax : left};
}

SDrawRange TranslucentRange(const CModelDrawList& list) {
  const u32 total = list.TranslucentTotal();
  const u32 first = list.translucentFirst < total ? list.translucentFirst : total;
  const u32 left = total - first;
  // Translucent entries follow all opaque ones, so the offset is the full opaque total, whatever
  // part of it OpaqueRange selects. With 10 opaque entries and a start of 2, drawing begins at
  // entry 12.
  return {list.Entries() + list.OpaqueTotal() + first, list.translucentMax < left ? list.translucentMax : left};
}

void EndSceneShader(orgl::CScene* scene) {
  if (scene->m_activeShader) scene->m_activeShader->End();
  // With no active shader recorded, the next run begins its shader anew, even if it is the one
  // just ended.
  scene->m_activeShader = nullptr;
}
