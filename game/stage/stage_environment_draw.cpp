// The player's sky: cloud maps, the capture, and the sky dome, surface, sky
// model and cloud layers in capture or screen mode.
#include <algorithm>
#include <cassert>
#include <cmath>

#include "engine/cloth/cloth_frame.h"
#include "engine/environment/cloud_layers.h"
#include "engine/gfx/recording_context.h"
#include "engine/gfx/texture.h"
#include "engine/scene/model_data.h"
#include "engine/shader/shader.h"
#include "engine/shader/shader_state_manager.h"
#include "game/stage/stage_environment.h"

namespace {

// Draws a player's sky in two steps that share m_switches and the textures in m_targets.
// DrawFirstForm makes the cloud maps and, when capturing, draws the layers into target 0;
// DrawSecondForm then copies that target over the viewport or, without a capture, draws the layers
// straight to the screen. Both use DrawLayers, so a captured and a direct sky are built in the
// same order. Sky model meshes pass through DrawMeshItems, which groups neighbours by shader and
// carries the open shader between calls in pass.currentShader.
constexpr f32 kSkyDrawTiny = 1.1920929e-5f;
constexpr f32 kEnvDegreesToRadians = 0.017453292f;
constexpr f32 kEnvTwoPi = 6.2831855f;
constexpr u32 kEnvClearColour = 1;
constexpr u32 kEnvEndTargetFlags = 0;
constexpr u32 kEnvCopySampler = 4;
constexpr u32 kEnvCopyPixelShader = 1;

constexpr u32 kEnvCompareLess = 2, kEnvCompareLessEqual = 3, kEnvCompareGreaterEqual = 6, kEnvCompareAlways = 7;
constexpr u32 kEnvCullBack = 2;
constexpr u32 kEnvSolidFillWord = 0x3000C;
constexpr u32 kEnvColourWriteWord = 0x17000007;
constexpr u32 kEnvSurfaceBlendWord = 0x151440;
constexpr u32 kEnvRestoredBlendWord = 0x554400;

// The low four bits of an item's flags hold a number, the sample mode, while the bits above them
// are separate switches. Flags of 0x25 give sample mode 5 and the stencil rule for mode 0, with
// fog left to the pass.
constexpr i16 kEnvItemSampleMode = 0xF;
constexpr i16 kEnvItemNoFog = 0x10;
constexpr i16 kEnvItemStencilMode0 = 0x20;
constexpr i16 kEnvItemStencilMode1 = 0x40;

// Bounds the item arrays that DrawSkyModel keeps on its stack; a longer mesh list goes out in
// several calls.
constexpr u32 kEnvItemChunk = 256;

// What a layer changes of the shader state manager and puts back.
struct EnvSavedShading {
  u8 fog;
  u32 sampleMode;
};

// Copies just the fog switch and the sample mode. A layer that changes blend, stencil or viewport
// has to keep those itself, as DrawSkyModel does.
EnvSavedShading EnvSaveShading(const orgl::CShaderStateManager* manager) {
  return {manager->m_fogEnable, manager->m_sampleMode};
}

// Stores the switch first, then calls SetFog with the manager's own fog block, so toggling fog
// leaves the fog parameters as they were. Asking for the state already held makes no call, which
// matters because EnvSetupItem asks once per item.
void EnvSetFogSwitch(orgl::CShaderStateManager* manager, bool on) {
  const u8 flag = on ? 1 : 0;
  if (manager->m_fogEnable == flag) return;
  manager->m_fogEnable = flag;
  manager->SetFog(&manager->m_fog);
}

// The mode is recorded in the manager even without a scene table, but SetSampleMode runs only when
// that table exists.
void EnvSetSampleMode(orgl::CShaderStateManager* manager, u32 mode) {
  if (manager->m_sampleMode == mode) return;
  manager->m_sampleMode = mode;
  if (manager->GetTable(orgl::eST_SCENE)) manager->SetSampleMode();
}

void EnvRestoreShading(orgl::CShaderStateManager* manager, const EnvSavedShading& saved) {
  EnvSetFogSwitch(manager, saved.fog != 0);
  EnvSetSampleMode(manager, saved.sampleMode);
}

// Compares on the low eight bits, so a reference of 0x101 counts as equal to a current 1 and makes
// no call. The compare function in force is passed back unchanged; only the reference is meant to
// move.
void EnvSetStencilRef(orgl::CDX11SynergisticGraphicsContext* c, u32 ref) {
  if (c->GetStencilRef() != (ref & 0xFF)) c->SetStencilFunc(c->GetStencilFunc(), ref, 255);
}

// A null target or a target with no surface 0 gives false before the context is touched. Callers
// must call EndRenderTarget only after a true result, since false means no target was begun here.
bool EnvBeginTarget(orgl::CDX11SynergisticGraphicsContext* c, orgl::CDX11Texture* target, u32 clearFlags,
                 u32 clearColour) {
  orgl::CDX11Surface* surface = target ? target->GetSurface(0) : nullptr;
  return surface && c->BeginRenderTarget(&surface, 1, true, clearFlags, clearColour);
}

// The engine's gradient noise summed over octaves, each at twice the
// frequency and `persistence` times the weight of the one before.
f32 EnvOctaveNoise(f32 x, f32 y, u32 octaves, f32 persistence) {
  // With three octaves and a persistence of 0.5 the weights are 1, 0.5 and 0.25 at frequencies 1,
  // 2 and 4. The sum is not divided by the total weight, here 1.75, so its range grows with
  // octaves and persistence. Zero octaves give 0.
  f32 sum = 0.0f, weight = 1.0f, frequency = 1.0f;
  for (u32 i = 0; i < octaves; ++i) {
    sum += weight * orgl::PerlinNoise3(x * frequency, y * frequency, 0.5f * frequency);
    weight *= persistence;
    frequency *= 2.0f;
  }
  return sum;
}

// The pass's shader of an item, null when the index leaves the table.
orgl::CShader* EnvItemShader(const SStageEnvironmentPass& pass, const SStageSkyItem& item) {
  if (!item.mesh || !item.info) return nullptr;
  // The slot and the material are added as 64-bit values so the sum can't wrap before the range
  // test: slot 10 with material 3 reads entry 13, and a negative sum is refused. An entry that is
  // itself null also comes back as null, and DrawMeshItems skips it in the same way.
  const i64 index = i64{item.mesh->resourceSlot} + item.info->material;
  if (index < 0 || index >= i64{pass.shaderCount} || !pass.shaderTable) return nullptr;
  return pass.shaderTable[index];
}

// Brings the record, material colour, fog, sample mode and stencil reference to this item's
// values. Each is set for every item, so nothing from the item before carries over. EnvItemShader
// must have accepted the item first, because item.info is read here without a test.
void EnvSetupItem(SStageEnvironmentPass& pass, const SStageSkyItem& item, SStageEnvironmentRecord& record,
                  u32 keptRef) {
  std::fill(std::begin(record.words), std::end(record.words), 0u);
  record.index = -1;
  // A pass that locks its parameters keeps the model parameters already set, whichever mesh is
  // drawn.
  if (!pass.lockParameters) pass.shaders->SetModelParameters(item.mesh);
  static constexpr orgl::S_FLOAT_VECTOR4 kWhite = {1, 1, 1, 1};
  pass.manager->SetMaterialColor(item.colour ? *item.colour : kWhite);
  const i16 flags = item.info->flags;
  EnvSetFogSwitch(pass.manager, !(flags & kEnvItemNoFog) && !pass.fogOff);
  EnvSetSampleMode(pass.manager, static_cast<u32>(flags & kEnvItemSampleMode));
  // The stencil reference is chosen in order: 1 when the item's flag matches the record's mode,
  // else the item's own nonzero reference, else the one held when DrawMeshItems started. Flag 0x20
  // with reference 5 therefore gives 1 in mode 0 but 5 in mode 1, and a reference of 0 falls back
  // to the kept one.
  const bool ruled = (record.mode == 0 && (flags & kEnvItemStencilMode0)) || (record.mode == 1 && (flags & kEnvItemStencilMode1));
  EnvSetStencilRef(pass.context, ruled ? 1 : item.info->stencilRef ? item.info->stencilRef : keptRef);
}

// CommitChanges comes after any parameters are applied and directly before the draw, so the draw
// sees them. Kind 1 needs its extra parameters first; kinds outside 0 to 2, such as the -1
// DrawSkyModel gives a null mesh, draw nothing.
void EnvDrawItem(SStageEnvironmentPass& pass, orgl::CShader* shader, const SStageSkyItem& item) {
  switch (item.info->meshKind) {
    case 0:
    case 2:
      shader->CommitChanges();
      pass.shaders->DrawMesh(shader, item.mesh);
      break;
    case 1:
      pass.shaders->ApplyPostEffectParameters(item.mesh);
      shader->CommitChanges();
      pass.shaders->DrawSkinnedMesh(shader, item.mesh);
      break;
    default:
      break;
  }
}

// The cell span [c0, c1) x [r0, r1) of the plane's grid under the frustum
// of a view-projection (its eight corners taken to the x-z plane), floored
// and clamped to the grid; the whole grid when the corners are not finite.
// False when the span is empty.
bool EnvFrustumCells(const orgl::CCloudPlane& plane, const orgl::S_FLOAT_MATRIX44& viewProjection, u32 out[4]) {
  const u32 columns = plane.GetColumns(), rows = plane.GetRows();
  // Written as a negated greater-than so that a NaN cell size is refused too. Passing this test is
  // what lets the divisions below, and those by width and height in MakeCloudPlaneMap, work with
  // nonzero sizes.
  if (!(plane.m_cellX > kSkyDrawTiny) || !(plane.m_cellZ > kSkyDrawTiny) || columns == 0 || rows == 0) return false;
  orgl::S_FLOAT_MATRIX44 inverse;
  MatrixInverse(&inverse, nullptr, &viewProjection);
  f32 lo[2] = {INFINITY, INFINITY}, hi[2] = {-INFINITY, -INFINITY};
  bool finite = true;
  for (u32 corner = 0; corner < 8; ++corner) {
    // The three bits of the corner number choose x, y and z. Corner 5, binary 101, is x = 1, y =
    // -1, z = 1. Depth runs from 0 to 1, as in Direct3D clip space, not from -1.
    const orgl::S_FLOAT_VECTOR4 clip = {corner & 1 ? 1.0f : -1.0f, corner & 2 ? 1.0f : -1.0f, corner & 4 ? 1.0f : 0.0f,
                                        1.0f};
    orgl::S_FLOAT_VECTOR4 world;
    Vec4Transform(&world, &inverse, &clip);
    if (!std::isfinite(world.w) || world.w == 0.0f) {
      finite = false;
      break;
    }
    const f32 x = world.x / world.w, z = world.z / world.w;
    if (!std::isfinite(x) || !std::isfinite(z)) {
      finite = false;
      break;
    }
    // Gathers an axis-aligned box around the corners, so a turned frustum also takes in some cells
    // it does not touch.
    lo[0] = std::min(lo[0], x), hi[0] = std::max(hi[0], x);
    lo[1] = std::min(lo[1], z), hi[1] = std::max(hi[1], z);
  }
  if (!finite) {
    out[0] = 0, out[1] = columns, out[2] = 0, out[3] = rows;
    return true;
  }
  auto span = [](f32 low, f32 high, f32 origin, f32 cell, u32 count, u32* first, u32* end) {
    // Floor on the low side and ceiling on the high side keep cells that are only partly covered.
    // With origin -100, cell size 10 and 20 cells, bounds of -35 and 12 give 6 and 12, so cells 6
    // to 11. Clamping happens while the values are still floats, because converting a negative or
    // too large float to unsigned is undefined.
    const f32 a = std::floor((low - origin) / cell), b = std::ceil((high - origin) / cell);
    *first = static_cast<u32>(std::clamp(a, 0.0f, static_cast<f32>(count)));
    *end = static_cast<u32>(std::clamp(b, 0.0f, static_cast<f32>(count)));
  };
  span(lo[0], hi[0], plane.m_originX, plane.m_cellX, columns, &out[0], &out[1]);
  span(lo[1], hi[1], plane.m_originZ, plane.m_cellZ, rows, &out[2], &out[3]);
  // A box wholly beside the grid clamps both ends to the same edge, which shows up here as an
  // empty span.
  return out[1] > out[0] && out[3] > out[2];
}

}  // namespace

// ---- mesh items ---------------------------------------------------------------------------------------

void DrawMeshItems(SStageEnvironmentPass& pass, u32 count, const SStageSkyItem* items, SStageEnvironmentRecord& record,
                   bool reverse) {
  assert(pass.context && pass.manager && pass.shaders);
  if (!items || count == 0) return;
  orgl::CDX11SynergisticGraphicsContext* c = pass.context;
  // EnvSetupItem moves the reference from item to item. This copy is the fallback for items
  // without one of their own, and is put back after the last run.
  const u32 keptRef = c->GetStencilRef();
  auto at = [&](u32 k) -> const SStageSkyItem& { return items[reverse ? count - 1 - k : k]; };
  u32 k = 0;
  while (k < count) {
    const SStageSkyItem& first = at(k);
    orgl::CShader* shader = EnvItemShader(pass, first);
    if (!shader) {
      ++k;  // no mesh, or a shader index outside the table
      continue;
    }
    // Only neighbours with the same shader form a run, so the order of the items is kept: shaders
    // A, A, B, A make three runs. Reordering to save shader switches would change what is drawn
    // over what.
    u32 end = k + 1;
    while (end < count && EnvItemShader(pass, at(end)) == shader) ++end;
    // A shader left open by the previous run or the previous call is reused without a second
    // Begin. On return the last shader may still be open, and the caller must end it and clear the
    // pointer, as DrawSkyModel does after its last chunk.
    if (shader != pass.currentShader) {
      if (pass.currentShader) pass.currentShader->End();
      pass.currentShader = nullptr;
      if (!shader->Begin()) {
        k = end;  // the whole run of this shader
        continue;
      }
      pass.currentShader = shader;
    }
    const u32 passes = shader->ResolvePassCount();
    if (passes == 0) {
      k = end;
      continue;
    }
    // The flag swaps the two loops. For items 1 and 2 with passes a and b, the first branch draws
    // 1a 2a 1b 2b and the second draws 1a 1b 2a 2b. Item state is set inside each pass in the
    // first case, but once ahead of the item's passes in the second.
    if (!(shader->m_flags & orgl::CShader::kFlagClassOption)) {
      // Every pass over the whole run.
      for (u32 p = 0; p < passes; ++p) {
        if (!shader->BeginPass(p)) break;
        for (u32 i = k; i < end; ++i) {
          EnvSetupItem(pass, at(i), record, keptRef);
          EnvDrawItem(pass, shader, at(i));
        }
        shader->ResetPass();
      }
    } else {
      // Every pass for each item in turn.
      for (u32 i = k; i < end; ++i) {
        EnvSetupItem(pass, at(i), record, keptRef);
        for (u32 p = 0; p < passes; ++p) {
          if (!shader->BeginPass(p)) break;
          EnvDrawItem(pass, shader, at(i));
          shader->ResetPass();
        }
      }
    }
    shader->EndPass();
    k = end;
  }
  EnvSetStencilRef(c, keptRef);
}

// Returns true only when the draw was issued, so callers can leave their pending state alone and
// try again later. Once the target has begun it is ended on every path, including when the shader
// or its pass fails to begin.
bool DrawWithShader(SStageEnvironmentPass& pass, orgl::CDX11Texture* target, orgl::CShader* shader,
                    const void* parameters, u32 a, u32 b) {
  assert(pass.context && pass.shaders);
  if (!shader || !EnvBeginTarget(pass.context, target, 0, 0)) return false;
  shader->SetTechniqueKey(0);
  bool drawn = false;
  if (shader->Begin()) {
    pass.shaders->SetFillInputs(shader, a, b, parameters);
    if (shader->BeginPass(0)) {
      shader->CommitChanges();
      pass.shaders->DrawFill(shader);
      shader->ResetPass();
      drawn = true;
    }
    shader->EndPass();
    shader->End();
  }
  pass.context->EndRenderTarget(kEnvEndTargetFlags);
  return drawn;
}

// ---- forms -----------------------------------------------------------------------------------------------

void CStagePlayerEnvironment::DrawFirstForm(SStageEnvironmentPass& pass, SStageEnvironmentRecord& record) {
  assert(pass.context && pass.manager && pass.shaders);
  orgl::S_SCENE_ENVIRONMENT* environment = pass.manager->GetEnvironment();
  // The maps are made before the capture because the capture's cloud layer is drawn right after,
  // in the same call. They also need a target each, so they can't be made while target 0 is being
  // drawn to.
  if (m_switches & kCloudLayer) {
    if (m_plane && (m_switches & kCloudPlane)) MakeCloudPlaneMap(pass, record);
    if (m_circle && (m_switches & kCloudCircle)) MakeCloudCircleMap(pass, record);
  }
  if ((m_switches & kCapture) && m_targets[0] && EnvBeginTarget(pass.context, m_targets[0], kEnvClearColour, 0)) {
    DrawLayers(pass, record, true);
    pass.context->EndRenderTarget(kEnvEndTargetFlags);
  }
  if (environment) pass.manager->SetEnvironmentBlocks(environment);
}

void CStagePlayerEnvironment::DrawSecondForm(SStageEnvironmentPass& pass, SStageEnvironmentRecord& record) {
  assert(pass.context && pass.manager && pass.shaders);
  orgl::CDX11SynergisticGraphicsContext* c = pass.context;
  orgl::S_SCENE_ENVIRONMENT* environment = pass.manager->GetEnvironment();
  const EnvSavedShading shading = EnvSaveShading(pass.manager);
  if (!(m_switches & kCapture) || !m_targets[0]) {
    DrawLayers(pass, record, false);
  } else if (c->Begin2D()) {
    // The captured sky over the whole viewport.
    c->SetStencilFunc(kEnvCompareLess, 0, 255);
    c->Set2DPixelShader(kEnvCopyPixelShader, nullptr);
    c->SetTextureSampler(orgl::kStagePixel, kEnvCopySampler, &m_targets[0]->m_binding);
    orgl::S_VIEWPORT viewport;
    if (!c->GetViewport(&viewport)) viewport = {};
    const i32 rect[4] = {viewport.x, viewport.y, viewport.x + static_cast<i32>(viewport.width),
                         viewport.y + static_cast<i32>(viewport.height)};
    const f32 uv[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    c->DrawRect2DInt(rect, uv, 0xFFFFFFFF, 0.0f);
    // Unbinds the captured sky after the copy. Target 0 is drawn to again by the next
    // DrawFirstForm, and Direct3D 11 does not let a texture be shader input and render target at
    // once.
    c->SetTextureSampler(orgl::kStagePixel, kEnvCopySampler, nullptr);
    c->End2D();
  }
  // Fog and sample mode go back to their values at entry, while blend and stencil are set to fixed
  // values rather than saved ones. Code running after this must expect those fixed values. This
  // part also runs when Begin2D fails and nothing was drawn.
  EnvRestoreShading(pass.manager, shading);
  if (environment) pass.manager->SetEnvironmentBlocks(environment);
  c->SetBlendFunction(kEnvRestoredBlendWord);
  c->SetStencilFunc(kEnvCompareAlways, 255, 255);
  c->SetStencilOps(0, 0, 0);
}

// The order is the layering: later layers are drawn over earlier ones. Only the dome and the
// clouds are told whether this is a capture.
void CStagePlayerEnvironment::DrawLayers(SStageEnvironmentPass& pass, SStageEnvironmentRecord& record, bool capture) {
  if (m_switches & kSkyDome) DrawSkyDome(pass, record, capture);
  if (m_switches & kSurface) DrawSurface(pass, record);
  if ((m_switches & kSkyModel) && HasSkyModel()) DrawSkyModel(pass, record);
  if (m_switches & kCloudLayer) DrawCloudLayer(pass, capture);
}

// ---- layers ----------------------------------------------------------------------------------------------

void CStagePlayerEnvironment::DrawSkyDome(SStageEnvironmentPass& pass, const SStageEnvironmentRecord& record,
                                          bool capture) {
  // The sky seen from the origin: only the direction of view matters.
  orgl::CCamera dome(static_cast<const orgl::S_CAMERA&>(m_skyCamera));
  // Moves the target by the same amount as the eye, so the view keeps its direction. An eye at
  // (10, 20, 30) looking at (10, 20, 130) becomes the origin looking at (0, 0, 100). The work is
  // done on a copy, so m_skyCamera stays in place for the cloud plane's frustum.
  const orgl::S_FLOAT_VECTOR4 direction = {m_skyCamera.target.x - m_skyCamera.eye.x,
                                           m_skyCamera.target.y - m_skyCamera.eye.y,
                                           m_skyCamera.target.z - m_skyCamera.eye.z, 1.0f};
  dome.SetTarget(direction);
  dome.SetEye({0, 0, 0, 1});
  dome.Update(true, true);
  orgl::CDX11SynergisticGraphicsContext* c = pass.context;
  if (capture) {
    c->SetStencilEnable(false);
  } else {
    c->SetStencilFunc(kEnvCompareLess, 0, 255);
    c->SetStencilEnable(true);
  }
  EnvSetFogSwitch(pass.manager, true);
  (void)record.camera;  // the pass's camera block stays the record's; the dome draws with its own
  pass.shaders->DrawSky(dome, m_viewRows, m_angles[0] * kEnvDegreesToRadians, m_angles[1] * kEnvDegreesToRadians,
                        record.parameters);
}

void CStagePlayerEnvironment::DrawSurface(SStageEnvironmentPass& pass, const SStageEnvironmentRecord& record) {
  if (!m_riverSurface) return;
  orgl::CDX11SynergisticGraphicsContext* c = pass.context;
  if (!pass.shaders->BeginSurface(record.camera, m_riverSurface)) return;
  // State is read after BeginSurface, so what is put back at the end is what held at this point.
  // The early returns above happen before anything is changed and need no clean-up.
  const bool blend = c->GetBlendEnable(0);
  const u32 blendWord = c->GetBlendWord(0);
  const bool depthWrite = c->GetDepthWrite(), depthTest = c->GetDepthTest(), alphaTest = c->GetAlphaTest();
  c->SetBlendFunction(kEnvSurfaceBlendWord);
  c->SetBlendEnable(0, true);
  if (depthWrite) c->SetDepthWrite(false);
  if (depthTest) c->SetDepthTest(false);
  if (alphaTest) c->SetAlphaTest(false);
  for (const SStageSurfaceEntry& entry : m_params.surface)
    if (entry.enabled) pass.shaders->DrawSurfaceEntry(entry);
  pass.shaders->EndSurface();
  c->SetBlendEnable(0, blend);
  c->SetBlendFunction(blendWord);
  c->SetDepthWrite(depthWrite);
  c->SetDepthTest(depthTest);
  c->SetAlphaTest(alphaTest);
}

void CStagePlayerEnvironment::DrawSkyModel(SStageEnvironmentPass& pass, SStageEnvironmentRecord& record) {
  const orgl::S_MODEL_MESH_GROUPS* groups = m_skyModel ? m_skyModel->GetMeshGroups() : nullptr;
  if (!groups || groups->count == 0 || !groups->groups || !groups->groups[0]) return;
  const orgl::S_MODEL_MESH_GROUP* group = groups->groups[0];
  if (group->kind >= 2) return;
  orgl::CDX11SynergisticGraphicsContext* c = pass.context;
  const EnvSavedShading shading = EnvSaveShading(pass.manager);
  const bool blend = c->GetBlendEnable(0);
  const u32 blendWord = c->GetBlendWord(0);
  const u32 stencilFunc = c->GetStencilFunc(), stencilRef = c->GetStencilRef();
  const bool stencil = c->GetStencilEnable();
  orgl::S_VIEWPORT saved;
  const bool hasViewport = c->GetViewport(&saved);

  c->RecordStateCommand(kEnvSolidFillWord);
  c->SetCullMode(kEnvCullBack);
  c->RecordStateCommand(kEnvColourWriteWord);
  c->SetDepthWrite(true);
  c->SetDepthTest(true);
  c->SetDepthFunc(pass.depthFlip ? kEnvCompareGreaterEqual : kEnvCompareLessEqual);
  c->SetAlphaTest(false);
  EnvSetFogSwitch(pass.manager, true);
  EnvSetSampleMode(pass.manager, 0);
  if (hasViewport) {
    // The sky lies behind everything drawn.
    const f32 a = pass.depthFlip ? 1.0f - saved.maxDepth : saved.maxDepth;
    const f32 b = pass.depthFlip ? 0.05f : 0.95f;
    orgl::S_VIEWPORT viewport = saved;
    viewport.minDepth = std::min(a, b);
    viewport.maxDepth = std::max(a, b);
    c->SetViewport(viewport);
  }
  pass.shaders->SetWorldTransform(m_skyModel, m_skyModelTransform);

  orgl::S_MODEL_MESH* const* meshes = group->Meshes();
  const u32 counts[2] = {group->meshCountA, group->meshCountB};
  // The group's meshes lie in one array, the A meshes followed by the B meshes. Counts of 300 and
  // 40 draw layer 0 in chunks of 256 and 44, then move first to 300, where layer 1 starts.
  u32 first = 0;
  for (u32 layer = 0; layer < 2; ++layer) {
    if (layer == 1) c->SetBlendEnable(0, true);
    record.layer = layer;
    SStageSkyItemInfo infos[kEnvItemChunk];
    SStageSkyItem items[kEnvItemChunk];
    for (u32 done = 0; done < counts[layer];) {
      const u32 n = std::min(kEnvItemChunk, counts[layer] - done);
      for (u32 i = 0; i < n; ++i) {
        const orgl::S_MODEL_MESH* mesh = meshes[first + done + i];
        // The arrays are reused from chunk to chunk, so each entry is reset before it is filled.
        // Items point into infos, which is fine because DrawMeshItems is done with them before the
        // next chunk overwrites them.
        infos[i] = {};
        infos[i].meshKind = mesh ? static_cast<i16>(mesh->kind) : -1;
        items[i] = {&infos[i], mesh, nullptr};
      }
      DrawMeshItems(pass, n, items, record, false);
      done += n;
    }
    first += counts[layer];
  }
  // Ends the shader DrawMeshItems left open. This waits until both layers are done so that chunks
  // sharing a shader don't begin it again.
  if (pass.currentShader) pass.currentShader->End();
  pass.currentShader = nullptr;

  if (hasViewport) c->SetViewport(saved);
  EnvRestoreShading(pass.manager, shading);
  c->SetBlendEnable(0, blend);
  c->SetBlendFunction(blendWord);
  c->SetStencilEnable(stencil);
  c->SetStencilFunc(stencilFunc, stencilRef, 255);
}

// A layer that is switched off is passed as null. The particle list needs its switch, its
// parameter and an existing m_particles, although it is m_list that is handed on.
void CStagePlayerEnvironment::DrawCloudLayer(SStageEnvironmentPass& pass, bool capture) {
  orgl::CCloudPlane* plane = (m_switches & kCloudPlane) ? m_plane : nullptr;
  orgl::CCloudCircle* circle = (m_switches & kCloudCircle) ? m_circle : nullptr;
  orgl::CCloudDisplayList* particles =
      (m_switches & kCloudParticles) && m_params.particleSwitch && m_particles ? m_list : nullptr;
  pass.shaders->DrawClouds(plane, circle, particles, capture);
}

// ---- cloud maps ------------------------------------------------------------------------------------------

void CStagePlayerEnvironment::MakeCloudPlaneMap(SStageEnvironmentPass& pass, const SStageEnvironmentRecord& record) {
  orgl::CShader* shader = pass.shaders->GetCloudPlaneShader();
  if (!shader) return;
  orgl::CDX11SynergisticGraphicsContext* c = pass.context;
  // 1. The fill, once for these targets.
  if (m_targetSetupPending && m_targets[4] && DrawWithShader(pass, m_targets[4], shader, record.parameters, 1, 0))
    m_targetSetupPending = 0;
  // 2. The noise map.
  if (m_cloudMapPending && m_targets[5] && EnvBeginTarget(c, m_targets[5], 0, 0)) {
    if (shader->Begin()) {
      // The coordinates and the octave count are constants, so m_params.noise, used as the
      // persistence, is the only input that changes the value.
      pass.shaders->SetCloudNoise(shader, EnvOctaveNoise(123.456f, 987.654f, 3, m_params.noise), {3, 3, 3, 3});
      if (shader->BeginPass(0)) {
        shader->CommitChanges();
        pass.shaders->DrawFill(shader);
        shader->ResetPass();
      }
      shader->EndPass();
      shader->End();
    }
    c->EndRenderTarget(kEnvEndTargetFlags);
  }
  // 3. Technique and counts.
  shader->SetTechniqueKey(m_params.planeMode != 1 ? 2 : 1);
  pass.shaders->SetCloudPlaneCounts(shader, 0, m_params.planeCount ? m_params.planeCount : 1, 1);
  // 4. The cells of the grid that the sky camera's frustum reaches, seen
  // from above with depth along y; nothing to draw when it reaches none.
  u32 cells[4];
  if (!EnvFrustumCells(*m_plane, m_skyCamera.viewProjection, cells)) return;
  const f32 width = static_cast<f32>(cells[1] - cells[0]) * m_plane->m_cellX;
  const f32 height = static_cast<f32>(cells[3] - cells[2]) * m_plane->m_cellZ;
  const f32 left = m_plane->m_originX + static_cast<f32>(cells[0]) * m_plane->m_cellX;
  const f32 top = m_plane->m_originZ + static_cast<f32>(cells[2]) * m_plane->m_cellZ;
  orgl::S_FLOAT_MATRIX44 projection;
  BuildOrthoProjection(&projection, width, height, m_skyCamera.farZ, m_skyCamera.nearZ, kOrthoLinearDepth, 1.0f);
  // Shifts the projection so that the covered cells fill the target from edge to edge. With left =
  // 100 and width = 400 the offset is -(0.5 + 1) = -1.5: x = 100 maps to 0.5 - 1.5 = -1 and x =
  // 500 to 2.5 - 1.5 = 1.
  projection.m[3][0] = -(left * 2.0f / width + 1.0f);
  projection.m[3][1] = -(top * 2.0f / height + 1.0f);
  // The shader gets the projection only when it differs from the last one sent; the flag forces
  // the first send, when there is nothing to compare with.
  if (!m_planeProjectionSet || !MatrixEquals(&projection, &m_planeProjection)) {
    m_planeProjection = projection;
    m_planeProjectionSet = true;
    pass.shaders->SetCloudPlaneProjection(shader, projection);
  }
  // 5. The instances into target 3.
  if (!m_targets[3]) return;
  orgl::S_VIEWPORT savedViewport;
  const bool hasViewport = c->GetViewport(&savedViewport);
  orgl::S_SURFACE_RECT savedScissor;
  const bool hasScissor = c->GetScissorRect(&savedScissor);
  const orgl::S_TEXTURE_BINDING& map = m_targets[3]->m_binding;
  orgl::S_VIEWPORT viewport;
  viewport.width = map.width;
  viewport.height = map.height;
  c->SetViewport(viewport);
  c->SetScissorRect({0, 0, static_cast<i32>(map.width), static_cast<i32>(map.height)});
  if (EnvBeginTarget(c, m_targets[3], kEnvClearColour, 0xFFFFFFFF)) {
    // One instance per covered cell: a span of 6 columns by 4 rows gives 24. It can't be 0, since
    // EnvFrustumCells refused an empty span above.
    const u32 n = (cells[1] - cells[0]) * (cells[3] - cells[2]);
    const u32 counts[2] = {n, n};
    pass.shaders->DrawCloudPlaneInstances(m_plane, counts);
    c->EndRenderTarget(kEnvEndTargetFlags);
  }
  // Restored outside the block above, so the caller's viewport and scissor come back even when
  // target 3 could not be begun.
  if (hasScissor) c->SetScissorRect(savedScissor);
  if (hasViewport) c->SetViewport(savedViewport);
}

void CStagePlayerEnvironment::MakeCloudCircleMap(SStageEnvironmentPass& pass, const SStageEnvironmentRecord& record) {
  orgl::CShader* shader = pass.shaders->GetCloudCircleShader();
  if (!shader) return;
  if (!m_captureDone && m_targets[1] && DrawWithShader(pass, m_targets[1], shader, record.parameters, 0, 2)) {
    // Marked done only after a successful draw, together with a copy of the parameters the map was
    // made from. A failed draw leaves both as they were and is tried again on the next call.
    m_captureDone = 1;
    m_circleMapParams = m_params;
  }
  orgl::CDX11SynergisticGraphicsContext* c = pass.context;
  if (!m_targets[2] || !EnvBeginTarget(c, m_targets[2], 0, 0)) return;
  if (c->GetBlendEnable(0)) c->SetBlendEnable(0, false);
  if (c->GetDepthTest()) c->SetDepthTest(false);
  // The lower bound on the divisor keeps a period of 0 from dividing by zero. A wave of 2 over a
  // period of 4 gives 2 * 2pi / 4, which is pi.
  const f32 wave = m_params.circleWave * kEnvTwoPi / std::max(m_params.circlePeriod, kSkyDrawTiny);
  const f32 factor = m_params.circleValue / std::max(m_params.circleRate, kSkyDrawTiny);
  pass.shaders->DrawCloudCircleMap(m_circle, wave, factor);
  c->EndRenderTarget(kEnvEndTargetFlags);
}
