/*
 * Draws the sorted item lists of a stage for the main, masked and shadow walks. DrawList cuts a
 * list into runs of items with equal keys, sets shader, state blocks and render state once for a
 * run, then binds and submits each item in every shader pass. A binding cache that lives for one
 * pass lets neighbouring items skip what they share. List-wide textures and parameters go into the
 * material table before a main walk and are cleared at the end, and the environment swap brackets
 * the whole list.
 */
#include "game/stage/stage_mesh_lists.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "engine/gfx/tex_context.h"
#include "engine/scene/mesh_submit.h"
#include "engine/scene/model_data.h"
#include "engine/scene/shadow_mapper.h"
#include "engine/shader/shader.h"
#include "engine/shader/shader_accessory.h"
#include "engine/shader/shader_state_manager.h"
#include "game/stage/stage_material_table.h"
#include "game/stage/stage_object.h"
#include "game/stage/stage_object_data.h"

namespace {

constexpr u32 kListCompareAlways = 7;
constexpr u32 kListCullNone = 1, kListCullFront = 2;
constexpr u32 kGrassStencilBit = 4;
constexpr u32 kTexturePattern = 7, kTextureAmbientSpecular = 26, kTextureMultiAmbient = 27;
constexpr u32 kTextureLightMap = 17;
constexpr u32 kBankLightMapped = 2;
constexpr u32 kSkinnedLayout = 32;
constexpr u8 kSkyNoFog = 0x10;
// Light maps also go into the source for shaders with at most this many
// texture slots.
constexpr u32 kLightMapSourceSlots = 15;

// The key holds the material in bits 0-7, state block 3 in bits 8-13 and state block 4 in bits
// 16-20. A packed value of 0x00030205 gives material 5, block 2 and block 3 in that order.
u32 ItemMaterial(const StageSortKey& item) { return item.packed & 0xFF; }
u32 ItemBlock3(const StageSortKey& item) { return (item.packed >> 8) & 63; }
u32 ItemBlock4(const StageSortKey& item) { return (item.packed >> 16) & 31; }
u8 ItemGroup(const StageSortKey& item) { return item.item ? item.item->meshByte : 0; }

orgl::S_TEXTURE_BINDING* FirstTexture(const orgl::CDX11TexContext* set) {
  return set && set->GetCount() > 0 ? set->GetSlot(0) : nullptr;
}

// A shader without a file has no blocks, so every index fails the range test in DrawList and no
// block is selected.
u32 BlockCount(const orgl::CShader* shader, u32 kind) {
  return shader->m_file ? shader->m_file->GetStateBlockCount(kind) : 0;
}

}  // namespace

void CStageMeshDraw::DrawStageMeshList(const StageMeshPass& pass, u32 list) { DrawList(pass, list, Walk::kMain, 0); }

// Takes the shaders from the pass's own bank but leaves the list parameters, alpha test, cull mode
// and stencil as they are. Skinned materials go through BindStageMeshItem here.
void CStageMeshDraw::DrawStageMeshListMasked(const StageMeshPass& pass, u32 list) {
  DrawList(pass, list, Walk::kMasked, 0);
}

// Reads its shaders from kStageShadowBank, whatever bank the pass names.
void CStageMeshDraw::DrawStageShadowList(const StageMeshPass& pass, u32 cascade, u32 list) {
  DrawList(pass, list, Walk::kShadow, cascade);
}

// Everything that can stop the list is tested before or by the environment's begin. Past that
// point there is no early return, so End and the restoring steps at the bottom are reached each
// time.
void CStageMeshDraw::DrawList(const StageMeshPass& pass, u32 list, Walk walk, u32 cascade) {
  const u32 count = pass.lists ? pass.lists->GetListCount(list) : 0;
  const StageSortKey* items = count ? pass.lists->GetListItems(list) : nullptr;
  if (!items || !m_table || !pass.context || !pass.manager) return;
  // The masked walk also begins in shadow mode: the environment block stays as it is and fog is
  // turned off.
  const bool begun =
      walk == Walk::kShadow
          ? m_environment.BeginShadow(pass.manager, pass.lightView)
          : m_environment.Begin(pass.manager, pass.lightView,
                                walk == Walk::kMain ? CStageDrawEnvironment::kModeLit : CStageDrawEnvironment::kModeShadow,
                                walk == Walk::kMain);
  if (!begun) return;
  orgl::CDX11SynergisticGraphicsContext* c = pass.context;
  orgl::CShaderStateManager* manager = pass.manager;
  const u32 bank = walk == Walk::kShadow ? kStageShadowBank : pass.bank;
  if (walk == Walk::kMain) SetListParameters(pass);
  f32 savedBiasW = 0.0f;
  if (walk == Walk::kShadow && pass.shadowMapper) {
    // The old w goes back through SetAlphaReference after the walk. The context's reference is
    // scaled from 0-255 to 0-1, so 51 becomes 0.2.
    savedBiasW = pass.shadowMapper->GetBiasVector().w;
    pass.shadowMapper->SetAlphaReference(std::clamp(static_cast<f32>(c->GetAlphaRef()) / 255.0f, 0.0f, 1.0f));
  }
  // Which items of a group this walk binds.
  const u32 cascadeBit = 1u << (28 + (cascade & 3));
  // The answer depends on the packed key alone, which all items of a group share, so a group is
  // bound whole or not at all.
  auto drawn = [&](const StageSortKey& item) {
    switch (walk) {
      case Walk::kMasked:
        return (item.packed & kStageItemMasked) != 0;
      case Walk::kShadow:
        return (item.packed & cascadeBit) != 0 && ItemMaterial(item) != kStageSkinnedMaterial;
      default:
        return true;
    }
  };
  // Only neighbours are compared, so equal keys that are apart in the list form separate groups.
  // The main and shadow walks also split on meshByte; the masked walk does not.
  auto sameGroup = [&](const StageSortKey& a, const StageSortKey& b) {
    return a.packed == b.packed && (walk == Walk::kMasked || ItemGroup(a) == ItemGroup(b));
  };

  u32 i = 0;
  while (i < count) {
    const StageSortKey& first = items[i];
    u32 end = i + 1;
    while (end < count && sameGroup(items[end], first)) ++end;
    const u32 material = ItemMaterial(first);
    orgl::CShader* shader = m_table->GetRecord(bank, material).shader;
    if (!shader) {
      ++i;  // the next item starts a group of its own
      continue;
    }
    if (manager->GetCurrentShader() != shader) {
      if (orgl::CShader* current = manager->GetCurrentShader()) current->End();
      // Cleared before Begin, so that a shader that fails to begin is not taken for the current
      // one and a later group with it tries again.
      manager->SetCurrentShader(nullptr);
      if (!shader->Begin()) {
        i = end;
        continue;
      }
      manager->SetCurrentShader(shader);
    }
    const u32 block3 = ItemBlock3(first), block4 = ItemBlock4(first);
    // An index past the shader's blocks keeps the block already selected, and selecting the same
    // block again is avoided.
    if (block3 < BlockCount(shader, orgl::CShader::eSB_SOURCES) && block3 != shader->m_indices[orgl::CShader::eSB_SOURCES])
      shader->SetStateBlock3(block3);
    if (block4 < BlockCount(shader, orgl::CShader::eSB_STAGES) && block4 != shader->m_indices[orgl::CShader::eSB_STAGES])
      shader->SetStateBlock4(block4);
    // Clears what BindStageSkinnedItem may have set on this shader in an earlier group.
    shader->SetSkinningConfig(0, 0, 0, 0);
    bool grass = false;
    u32 savedStencilRef = 0;
    if (walk == Walk::kMain) {
      if (first.packed & kStageItemAlphaTested) {
        c->SetAlphaTest(true);
        c->SetCullMode(kListCullNone);
      } else {
        c->SetAlphaTest(false);
        // The cull mode comes from the first item and holds for the whole group, since twoSided is
        // not part of the comparison in sameGroup.
        c->SetCullMode(first.item && first.item->twoSided ? kListCullNone : kListCullFront);
      }
      if (material == kStageGrassMaterial) {
        grass = true;
        savedStencilRef = c->GetStencilRef();
        // The grass bit is taken out of the reference while the group draws: a reference of 7
        // becomes 3. The saved value goes back after the last pass.
        c->SetStencilFunc(kListCompareAlways, savedStencilRef & ~kGrassStencilBit, 255);
      }
    }
    const u32 passes = shader->ResolvePassCount();
    for (u32 p = 0; p < passes; ++p) {
      // A new cache for each pass makes the first item bind everything again. Carrying it over
      // would skip bindings on the strength of what another pass had set.
      StageBindingCache cache{};
      if (!shader->BeginPass(p)) continue;
      for (u32 k = i; k < end; ++k) {
        const StageSortKey& item = items[k];
        if (!drawn(item)) continue;
        if (walk == Walk::kShadow)
          BindStageShadowItem(pass, shader, &cache, item);
        else if (walk == Walk::kMain && ItemMaterial(item) == kStageSkinnedMaterial)
          BindStageSkinnedItem(pass, shader, &cache, item);
        else
          BindStageMeshItem(pass, shader, &cache, item);
      }
      shader->ResetPass();
    }
    shader->EndPass();
    if (grass) c->SetStencilFunc(kListCompareAlways, savedStencilRef, 255);
    i = end;
  }

  // The shader of the last group is still open here, because the loop ends a shader only when a
  // different one follows.
  if (orgl::CShader* current = manager->GetCurrentShader()) current->End();
  manager->SetCurrentShader(nullptr);
  ClearListParameters(pass);
  if (walk == Walk::kShadow && pass.shadowMapper) pass.shadowMapper->SetAlphaReference(savedBiasW);
  m_environment.End();
}

// Fills the values that hold for the whole list. Without an environment the pattern falls back to
// the pass's default matrix with factor 1 and the shader parameter is null. ClearListParameters
// takes back the textures, pattern, parameter and fader values; the state block choice, emissive
// scale and grass field stay.
void CStageMeshDraw::SetListParameters(const StageMeshPass& pass) {
  m_table->SelectStateBlocks(pass.stateBlockFlag != 0);
  m_table->SetTextureAll(kTexturePattern, pass.patternMap);
  const StageEnvironmentParameters* env = pass.environment;
  m_table->SetPatternParamsAll(env ? env->pattern : pass.defaultPattern, env ? env->patternFactor : 1.0f);
  m_table->SetEmissiveScaleAll(pass.emissiveScale);
  if (pass.stage)
    m_table->ApplyGrassField(pass.stage->overrideGrassField ? pass.stage->overrideGrassField : pass.stage->grassField);
  if (env && pass.fader) pass.fader->SetValues(env->fader[0], env->fader[1]);
  m_table->SetShaderParameterAll(env ? env->parameter : nullptr);
  m_table->SetTextureAll(kTextureAmbientSpecular, FirstTexture(pass.ambientSpecular));
  m_table->SetTextureAll(kTextureMultiAmbient, FirstTexture(pass.multiAmbient));
}

void CStageMeshDraw::ClearListParameters(const StageMeshPass& pass) {
  // Same condition as in SetListParameters, so a fader is left alone when the pass has no
  // environment.
  if (pass.environment && pass.fader) pass.fader->ResetValues();
  m_table->SetShaderParameterAll(nullptr);
  m_table->SetTextureAll(kTextureAmbientSpecular, nullptr);
  m_table->SetTextureAll(kTextureMultiAmbient, nullptr);
  m_table->SetTextureAll(kTexturePattern, nullptr);
  m_table->SetPatternParamsAll(orgl::kIdentityMatrix, 0.0f);
}

// Sends a part's world rows to the shader and notes the part in the cache. With rebuild set, a
// part that belongs to an instance gets its rows from the instance's current transform; otherwise
// the rows stored in the part are used.
void CStageMeshDraw::UploadPartRows(const StageMeshPass& pass, orgl::CShader* shader, StageBindingCache* cache,
                                    const StageDrawInstance& part, bool rebuild) {
  const bool placed = part.instance != kStageNoIndex;
  // A placed part with rebuild set is computed again even when the cache already names it; every
  // other repeated part is skipped.
  if (cache->part == &part && !(rebuild && placed)) return;
  cache->part = &part;
  // Two matrices when the shader keeps the previous frame's too: the same rows.
  alignas(16) orgl::S_FLOAT_VECTOR4 rows[6];
  std::memcpy(rows, part.rows, sizeof part.rows);
  // A bad instance index keeps the rows the part carries.
  if (rebuild && placed && pass.stage && pass.stage->objectData && pass.instances && part.instance < pass.instanceCount)
    GetStageInstanceTransform(pass.instances, pass.instanceCount, part.instance, *pass.stage->objectData, rows);
  // Rows 0-2 are copied to rows 3-5, which gives the previous frame's matrix the same values as
  // the current one.
  std::copy(rows, rows + 3, rows + 3);
  // Constant block 0, the part's world rows.
  orgl::CShaderParameterTable* transform =
      shader->m_stateManager ? shader->m_stateManager->GetTable(orgl::eST_TRANSFORM) : nullptr;
  // The flag in m_skinning decides between three rows and six, so the skinning configuration has
  // to be in place before this call.
  if (transform) transform->SetVectorArray(orgl::eTS_L2W, 0, (shader->m_skinning[0] & 0x80) ? 6 : 3, &rows[0].x);
}

// A record without bindings changes nothing and leaves the cache entry, so the set applied before
// it stays in force.
void CStageMeshDraw::BindBindings(orgl::CShader* shader, StageBindingCache* cache, const StageMeshDrawRecord& record) {
  if (!record.bindings || record.bindings == cache->bindings) return;
  orgl::ApplyParameterSet(*record.bindings, shader, nullptr);
  cache->bindings = record.bindings;
}

void CStageMeshDraw::BindRenderRecord(orgl::CShader* shader, StageBindingCache* cache,
                                      const StageMeshDrawRecord& record) {
  if (!record.renderRecord || record.renderRecord == cache->renderRecord) return;
  orgl::S_FLOAT_VECTOR4 rows[4];
  std::memcpy(rows, record.renderRecord->bytes, sizeof rows);
  u32 state;
  // The state word is at byte 28, inside the 64 bytes copied above, so the same four bytes also
  // arrive as the w of the second row. Copying with memcpy avoids reading the byte array through
  // another type.
  std::memcpy(&state, record.renderRecord->bytes + 4 * 7, sizeof state);
  shader->SetVertexSourceConfig(state, rows);
  cache->renderRecord = record.renderRecord;
}

// Puts the light map texture for this item into the source slot named by the block's first entry.
// A true result means that the slot was written, and the caller must then bind the transform block
// again even if its pointer is unchanged.
bool CStageMeshDraw::ChooseLightMapSet(const StageMeshPass& pass, const StageSortKey& item,
                                       const StageMeshDrawRecord& record) {
  if (!record.transformBlock || !pass.transformSource || !pass.stage) return false;
  const StageDrawPart& stage = *pass.stage;
  const u16 entry = record.transformBlock->entries[0].texture;
  const u8 selector = item.drawValue2;
  if (selector >= kStageFirstLightMapSelector && selector <= kStageLastLightMapSelector) {
    orgl::CDX11TexContext* set = stage.overrideLightMapSet;
    // The selector counts from kStageFirstLightMapSelector into selectorSet, and the set number
    // found there is held to 2. The first selector with a stored 5 therefore uses lightMapSets[2].
    if (!set) set = stage.lightMapSets[std::min<u32>(stage.selectorSet[selector - kStageFirstLightMapSelector], 2)];
    // An entry past the source draws without the light map.
    if (!pass.transformSource->SetSlot(entry, FirstTexture(set))) return false;
    m_table->SetLightMapSlot(0, entry);
    return true;
  }
  // Without a selector, only the entry noted as light map slot 0 is filled again, from the
  // override or set 2. An item that shares this slot would otherwise draw with the texture chosen
  // by an earlier selector.
  if (m_table->GetLightMapSlot(0) != entry) return false;
  orgl::CDX11TexContext* set = stage.overrideLightMapSet ? stage.overrideLightMapSet : stage.lightMapSets[2];
  return pass.transformSource->SetSlot(entry, FirstTexture(set));
}

// Finds the light map of the item's owner and hands it to the material's accessory. An index of -1
// stands for the stage's default set, which is also what an item without an owner gets.
void CStageMeshDraw::BindLightMapAccessory(const StageMeshPass& pass, orgl::CShader* shader,
                                           const StageSortKey& item) {
  orgl::CShaderAccessory* accessory = m_table->GetLightMap(pass.bank, ItemMaterial(item));
  if (!accessory || !item.item) return;
  orgl::CDX11TexContext* source = pass.transformSource;
  const i64 n = source ? source->GetCount() : 0;
  // The shared textures are the last sharedTextureCount entries of the source. With 20 entries and
  // 8 shared ones base is 12: value 3 picks entry 15, and kStageLightMapBeforeMaps picks entry 11.
  const i64 base = n - i64{pass.sharedTextureCount};
  i64 index = -1;
  const u16 owner = item.item->owner;
  if (base > 0 && owner != kStageNoIndex) {
    // A part record or slot the tables do not hold draws without a light map.
    if (!pass.partRecords || owner >= pass.partRecordCount) return;
    const StagePartRecord& record = pass.partRecords[owner];
    u16 intact = kStageLightMapBeforeMaps, broken = kStageLightMapBeforeMaps;
    const CStageObjectData* data = pass.stage ? pass.stage->objectData : nullptr;
    u16 value = kStageLightMapBeforeMaps;
    // The part's broken flag chooses between the two slots. If the lookup fails, value keeps
    // kStageLightMapBeforeMaps.
    if (data && data->GetLightMapSlot(record.slot, &intact, &broken)) value = record.broken ? broken : intact;
    if (value == kStageLightMapDefault)
      index = -1;
    else if (value == kStageLightMapBeforeMaps)
      index = base - 1;
    else
      index = i64{value} + base;
  }
  if (index >= n) return;
  // An index of zero or more needs base above zero, and that needs a source, so source is not null
  // in the second branch.
  orgl::S_TEXTURE_BINDING* texture =
      index < 0 ? FirstTexture(pass.stage ? pass.stage->defaultLightMapSet : nullptr) : source->GetSlot(i32(index));
  if (source && shader->m_samplerCounts[orgl::CShader::eSC_TOTAL] <= kLightMapSourceSlots)
    source->SetSlot(i32(pass.lightMapSlot), texture);
  accessory->SetTextureParameter(kTextureLightMap, texture, nullptr, shader);
}

// The cache compares only the block's address and cannot see a texture changed inside the source,
// which is why force exists.
void CStageMeshDraw::BindTransformBlock(const StageMeshPass& pass, orgl::CShader* shader, StageBindingCache* cache,
                                        const StageMeshDrawRecord& record, bool force) {
  if (!record.transformBlock || (!force && record.transformBlock == cache->transformBlock)) return;
  shader->SetTextureStageList(record.transformBlock, pass.transformSource, 0);
  cache->transformBlock = record.transformBlock;
}

// Sets the vertex streams and index buffer where they differ from the cached ones, then issues one
// indexed draw for each range of the record.
void CStageMeshDraw::SubmitDraws(const StageMeshPass& pass, StageBindingCache* cache,
                                 const StageMeshDrawRecord& record, bool withBase) {
  orgl::CDX11SynergisticGraphicsContext* c = pass.context;
  if (record.vertexStreams && record.vertexStreams != cache->vertexStreams) {
    const orgl::S_MODEL_VERTEX_LAYOUT& layout = *record.vertexStreams;
    c->SetVertexDeclaration(layout.declaration);
    for (u32 k = 0; k < layout.bufferCount; ++k) {
      const u32 b = layout.Buffers()[k];
      // A buffer index outside the record's table leaves that stream slot as it was.
      if (record.vertexBuffers && b < record.vertexBufferCount) {
        const orgl::S_MODEL_VERTEX_BUFFER& buffer = record.vertexBuffers[b];
        c->SetVertexStream(k, buffer.stream, buffer.stride, buffer.offset);
      }
    }
    cache->vertexStreams = record.vertexStreams;
  }
  if (record.indexBuffer && record.indexBuffer != cache->indexBuffer) {
    c->SetIndexStream(record.indexBuffer->stream);
    cache->indexBuffer = record.indexBuffer;
  }
  // Read from the record even when the index buffer itself is cached. With withBase set, a range
  // starting at 30 in a buffer with base 1200 draws from index 1230; without it, from 30.
  const u32 base = withBase && record.indexBuffer ? record.indexBuffer->base : 0;
  for (u32 r = 0; r < record.rangeCount; ++r) {
    const orgl::S_MODEL_DRAW_RANGE& range = record.ranges[r];
    c->DrawIndexed(range.primitiveType, range.startIndex + base, range.indexCount);
  }
}

// Binds an unskinned item for the main and masked walks. The colour is set for every item, while
// the other steps consult the cache.
void CStageMeshDraw::BindStageMeshItem(const StageMeshPass& pass, orgl::CShader* shader, StageBindingCache* cache,
                                       const StageSortKey& item) {
  const StageMeshDrawRecord* record = StageItemDrawRecord(item);
  if (!record || !item.item) return;
  const StageDrawInstance& part = *item.item;
  pass.manager->SetMaterialColor({part.colour[0], part.colour[1], part.colour[2], part.colour[3]});
  UploadPartRows(pass, shader, cache, part, true);
  BindBindings(shader, cache, *record);
  BindRenderRecord(shader, cache, *record);
  bool force = false;
  // Both light map steps may write into the texture source, so they come before
  // BindTransformBlock, which hands that source to the shader.
  if (pass.bank == kBankLightMapped && part.instance == kStageNoIndex) force = ChooseLightMapSet(pass, item, *record);
  BindLightMapAccessory(pass, shader, item);
  BindTransformBlock(pass, shader, cache, *record, force);
  shader->CommitChanges();
  SubmitDraws(pass, cache, *record, false);
}

// Binds a skinned item of the main walk. Parts that belong to a placed instance are not drawn
// here, so the rows stored in the part are always the ones used.
void CStageMeshDraw::BindStageSkinnedItem(const StageMeshPass& pass, orgl::CShader* shader, StageBindingCache* cache,
                                          const StageSortKey& item) {
  const StageMeshDrawRecord* record = StageItemDrawRecord(item);
  if (!record || !item.item || item.item->instance != kStageNoIndex) return;
  const StageDrawInstance& part = *item.item;
  // Comes first because UploadPartRows reads the shader's skinning state to decide how many rows
  // to send.
  shader->SetSkinningConfig(record->technique, record->boneCount, kSkinnedLayout, 0);
  // UploadPartRows records the part, so further meshes of the same part skip the colour, the fog
  // switch and the rows.
  if (cache->part != &part) {
    pass.manager->SetMaterialColor({part.colour[0], part.colour[1], part.colour[2], part.colour[3]});
    if (pass.bank == 0) {
      // In bank 0 the part itself decides about fog: the kSkyNoFog bit in drawTag turns it off.
      // SetFog is called only when the flag changes.
      const u8 fog = (part.drawTag & kSkyNoFog) ? 0 : 1;
      if (pass.manager->m_fogEnable != fog) {
        pass.manager->m_fogEnable = fog;
        pass.manager->SetFog(&pass.manager->m_fog);
      }
    }
    UploadPartRows(pass, shader, cache, part, false);
  }
  BindRenderRecord(shader, cache, *record);
  const bool force = pass.bank == kBankLightMapped && ChooseLightMapSet(pass, item, *record);
  BindTransformBlock(pass, shader, cache, *record, force);
  BindBindings(shader, cache, *record);
  shader->CommitChanges();
  SubmitDraws(pass, cache, *record, true);
}

// Needs no colour or render record: BeginShadow has already set white and vertex source state 0
// for the list. The part's stored rows are used even for a placed instance.
void CStageMeshDraw::BindStageShadowItem(const StageMeshPass& pass, orgl::CShader* shader, StageBindingCache* cache,
                                         const StageSortKey& item) {
  const StageMeshDrawRecord* record = StageItemDrawRecord(item);
  if (!record || !item.item) return;
  UploadPartRows(pass, shader, cache, *item.item, false);
  BindBindings(shader, cache, *record);
  BindTransformBlock(pass, shader, cache, *record, false);
  shader->CommitChanges();
  SubmitDraws(pass, cache, *record, true);
}
