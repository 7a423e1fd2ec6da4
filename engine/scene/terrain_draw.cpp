// Drawing a terrain's display list through its shaders, attaching them, and
// the technique keys its draws use.
#include <algorithm>
#include <typeinfo>

#include "engine/gfx/recording_context.h"
#include "engine/scene/terrain.h"
#include "engine/scene/terrain_display_list.h"
#include "engine/shader/shader_state_manager.h"
#include "engine/shader/terrain_shader.h"

namespace orgl {

namespace {

constexpr u32 kTerrainTriangleStrip = 4, kTerrainPatchList = 8;

// typeid on a reference to a polymorphic object gives its dynamic type and the comparison is
// exact, so a class derived from either of these two does not count.
bool IsPhysicallyBasedTerrainShader(const CBlendMapTerrainShader& shader) {
  const std::type_info& type = typeid(shader);
  return type == typeid(CPhysicallyBasedBlendMapTerrainShader) ||
         type == typeid(CShaderDecorator<CPhysicallyBasedBlendMapTerrainShader>);
}

void RecordTerrainDraw(CDX11SynergisticGraphicsContext* context, const S_TERRAIN_DRAW& record, u32 firstIndex) {
  const u32 kind = (record.flags & kTerrainDrawPatches) ? kTerrainPatchList : kTerrainTriangleStrip;
  context->DrawIndexed(kind, firstIndex + record.firstIndex, record.indexCount);
}

}  // namespace

// ---- shaders -------------------------------------------------------------------------------------

void CBlendMapTerrain::RestoreTechniqueIds(u32 records) {
  // A draw's technique field holds a key while no shader is attached and an index into the
  // shader's techniques while one is. This turns indices back into keys and so needs the old
  // shader still attached; an index out of range becomes 0xFFFF.
  for (u32 i = 0; i < records; ++i) {
    S_TERRAIN_DRAW& d = m_draws[i];
    const u32 key = d.technique < m_shader->GetTechniqueCount() ? m_shader->GetTechniqueKey(d.technique) : 0xFFFFu;
    d.technique = u16(key);
  }
}

// Detaches the old shader before checking the new one, so after a failure the terrain has none and
// its draws hold keys again. On success it keeps the reference taken at the start.
bool CBlendMapTerrain::SetShader(CBlendMapTerrainShader* shader) {
  // The new shader's reference comes first: it may be the one attached,
  // held by nothing else.
  if (shader) AddResourceRef(shader);
  if (m_shader) {
    RestoreTechniqueIds(m_counts[eTERRAIN_DRAWS]);
    ReleaseResourceRef(m_shader);
    m_shader = nullptr;
  }
  if (!shader) return true;
  if (IsPhysicallyBasedTerrainShader(*shader) != m_desc.IsPhysicallyBased()) {
    ReleaseResourceRef(shader);
    return false;
  }
  // Assigned before the loop because RestoreTechniqueIds reads the keys from m_shader when a
  // lookup fails half way.
  m_shader = shader;
  for (u32 i = 0; i < m_counts[eTERRAIN_DRAWS]; ++i) {
    S_TERRAIN_DRAW& d = m_draws[i];
    const i32 index = shader->FindTechnique(d.technique ? d.technique : kTerrainDefaultTechnique);
    if (index < 0 || index > 0xFFFF) {
      // Only the records before i hold indices; record i and those after it still hold keys.
      RestoreTechniqueIds(i);
      m_shader = nullptr;
      ReleaseResourceRef(shader);
      return false;
    }
    d.technique = u16(index);
  }
  return true;
}

bool CBlendMapTerrain::ReplaceShader(CBlendMapTerrainShader* shader) {
  // Leaves the draws' technique indices as they are, so the new shader has to number its
  // techniques like the one it replaces. SetShader is the one that looks them up again.
  HoldResource(&m_shader, shader);
  return true;
}

void CBlendMapTerrain::SetSecondPassShader(CShader* shader) { HoldResource(&m_secondPassShader, shader); }

// Fills keys with the two fixed techniques, then the others used by draws, sorted and without
// duplicates among themselves. When the buffer is full the rest is left out, and the return value
// is the number written.
u32 CBlendMapTerrain::CollectDrawKeys(u32* keys, u32 bufferBytes) const {
  const u32 capacity = bufferBytes / 4;
  u32 n = 0;
  if (capacity >= 1) keys[n++] = kTerrainDefaultTechnique;
  if (capacity >= 2) keys[n++] = kTerrainSecondTechnique;
  for (u32 i = 0; i < m_counts[eTERRAIN_DRAWS] && n < capacity; ++i) {
    const u16 stored = m_draws[i].technique;
    if (m_shader && stored >= m_shader->GetTechniqueCount()) continue;
    const u32 key = (m_shader ? m_shader->GetTechniqueKey(stored) : stored) & 0xFFFFu;
    // Key 0 stands for the default technique, as in SetShader, and that one is already in the
    // first slot.
    if (key == 0) continue;
    u32* sorted = keys + 2;
    u32* end = keys + n;
    u32* at = std::lower_bound(sorted, end, key);
    if (at != end && *at == key) continue;
    // Opens a gap for the new key: 7 going into 5, 9 moves the 9 up one slot. The loop condition n
    // < capacity guarantees that slot.
    std::copy_backward(at, end, end + 1);
    *at = key;
    ++n;
  }
  return n;
}

// ---- ranges and transforms ------------------------------------------------------------------------

CBlendMapTerrain::S_DRAW_RANGE CBlendMapTerrain::SelectDrawRange(const S_TERRAIN_CHUNK& c, u32 mode,
                                                                 u32 morphClass) {
  // Records of a chunk lie in runs: record 0, then up to layeredEnd, morph1End, morph2End and end.
  // With firstDraw 10, morph1End 4, morph2End 6 and end 8, flags 6 and class 2 in mode 0 become
  // mode 8 and select draws 14 and 15.
  u32 first = 0, last = 0;
  const u32 textured = c.flags & 6u;
  if (mode == 0) {
    if (textured == 2) mode = 6;
    else if (textured == 4) mode = 7;
    else if (textured == 6) mode = 8;
    else return {c.firstDraw, c.firstDraw};
  }
  switch (mode) {
    case 1:
      if (c.flags & 1u) first = 1, last = c.layeredEnd;
      break;
    case 2:
    case 4:
    case 5: first = 0, last = 1; break;
    case 3: first = 1, last = c.end; break;
    case 6:
      if (c.flags & 2u) first = c.layeredEnd, last = c.morph2End;
      break;
    case 7:
      if (c.flags & 4u) first = c.morph2End, last = c.end;
      break;
    case 8:
      if (textured != 6) break;
      if (morphClass == 1) first = c.layeredEnd, last = c.morph1End;
      else if (morphClass == 2) first = c.morph1End, last = c.morph2End;
      else if (morphClass == 3) first = c.morph2End, last = c.end;
      break;
    default: break;
  }
  // A chunk without records has no first record to draw.
  last = std::min<u32>(last, c.end);
  // Makes an empty or reversed range start and end at firstDraw, so that the result cannot have
  // its end before its start.
  if (first >= last) first = last = 0;
  return {c.firstDraw + first, c.firstDraw + last};
}

void CBlendMapTerrain::SetGenericChunkTransform(CShader* shader, const S_TERRAIN_CHUNK_INFO& info,
                                                const S_FLOAT_MATRIX44& world, f32 value) {
  WriteTerrainChunkBone(shader, info, world, value);
}

// ---- drawing ---------------------------------------------------------------------------------------

void CBlendMapTerrain::BindChunkStreams(CDX11SynergisticGraphicsContext* context, const S_TERRAIN_CHUNK& chunk) {
  context->SetVertexDeclaration(m_declaration);
  context->SetVertexStream(0, m_vertices.stream, m_stride, m_vertices.offset + chunk.vertexOffset);
  // Bound whole; the chunk's first index is added in the draw call instead, unlike the vertices,
  // whose chunk offset goes into the stream binding.
  context->SetIndexStream(m_indices.stream);
}

void CBlendMapTerrain::Draw(CDX11SynergisticGraphicsContext* context, const CTerrainDisplayList* displayList) {
  if (!m_shader) return;
  m_shader->SetChunkTextureContext(m_chunkTextures);
  m_shader->SetDepthOffsetMatrices((m_flags & 1u) ? m_depthOffset : 0.0f);
  RunBlendMapPass(context, displayList, 1);
  m_shader->SetChunkTextureContext(nullptr);
}

// Mode 0 lets the flags of a chunk choose its records. ReleaseDrawReferences runs even when the
// pass returns early, as on an empty display list.
void CBlendMapTerrain::DrawWithTextures(CDX11SynergisticGraphicsContext* context,
                                        const CTerrainDisplayList* displayList, CDX11TexContext* texture1,
                                        CDX11TexContext* texture2, CDX11TexContext* texture3) {
  if (!m_shader) return;
  CBlendMapTerrainShader* s = m_shader;
  s->SetChunkTextureContext(m_chunkTextures);
  s->SetDetailTextureContext(m_detailTextures);
  s->SetExtraTexture(0, texture1);
  s->SetExtraTexture(1, texture2);
  s->SetExtraTexture(2, texture3);
  s->SetParameterTextureContext(m_parameterTextures);
  RunBlendMapPass(context, displayList, 0);
  s->ReleaseDrawReferences();
}

void CBlendMapTerrain::RunBlendMapPass(CDX11SynergisticGraphicsContext* context,
                                       const CTerrainDisplayList* displayList, u32 mode) {
  CBlendMapTerrainShader* s = m_shader;
  if (!context || !displayList || displayList->GetCount() == 0 || !s) return;
  if (!s->Begin()) return;
  const bool morphing = UsesMorphing();
  s->ResetDrawCaches();
  const S_FLOAT_MATRIX44& world = displayList->GetWorld();
  const u32 passes = s->ResolvePassCount();
  for (u32 pass = 0; pass < passes; ++pass) {
    if (!s->BeginPass(pass)) break;
    s->BeginTerrainPass(context, i32(mode), pass);
    s->ApplyTerrainDescription(m_desc);
    s->SetLayerTextures(m_layerTextures, m_layers, m_layerExts, m_counts[eTERRAIN_LAYERS]);
    for (u32 i = 0; i < displayList->GetCount(); ++i) {
      const S_TERRAIN_CHUNK& chunk = *displayList->GetEntries()[i].chunk;
      // Without morphing the nearest class stands for all chunks. SelectDrawRange looks at the
      // class only in mode 8, which mode 0 can turn into.
      u32 morphClass = 1;
      if (morphing) {
        S_FLOAT_VECTOR4 plane;
        morphClass = displayList->ClassifyEntry(i, chunk.level, &plane);
        if (s->m_ownTable) s->m_ownTable->SetShaderConstantVector(eTRS_MORPH_RANGE, &plane.x);
        s->SetLevel(chunk.level);
      }
      const S_DRAW_RANGE range = SelectDrawRange(chunk, mode, morphClass);
      if (range.Empty()) continue;
      const S_TERRAIN_CHUNK_INFO& info = m_chunkInfos[chunk.info];
      s->SetChunkTransform(info, world, m_desc.HeightValue());
      BindChunkStreams(context, chunk);
      const u32 firstIndex = m_indices.offset + chunk.firstIndex;
      for (u32 d = range.first; d < range.last; ++d) {
        const S_TERRAIN_DRAW& record = m_draws[d];
        (void)s->SetRecordBlendState(context, record, d - range.first);
        s->SetupDrawRecord(record, info);
        // Comes after the record's blend state and setup and before the draw, so that the draw
        // sees them.
        s->CommitChanges();
        RecordTerrainDraw(context, record, firstIndex);
      }
    }
    s->ResetPass();
  }
  // Reached after a failed BeginPass as well, so Begin is matched by End and the layer textures
  // are cleared.
  s->EndPass();
  s->End();
  s->SetLayerTextures(nullptr, nullptr, nullptr, 0);
}

void CBlendMapTerrain::DrawSecondPass(CDX11SynergisticGraphicsContext* context,
                                      const CTerrainDisplayList* displayList) {
  CShader* s = m_secondPassShader;
  if (!context || !displayList || displayList->GetCount() == 0 || !s) return;
  if (!s->Begin()) return;
  const S_FLOAT_MATRIX44& world = displayList->GetWorld();
  const u32 passes = s->ResolvePassCount();
  for (u32 pass = 0; pass < passes; ++pass) {
    if (!s->BeginPass(pass)) break;
    for (u32 i = 0; i < displayList->GetCount(); ++i) {
      const S_TERRAIN_CHUNK& chunk = *displayList->GetEntries()[i].chunk;
      // Mode 2 selects record 0 alone, so a chunk adds at most one draw per pass, and a chunk
      // without records none; the class passed along has no effect there.
      const S_DRAW_RANGE range = SelectDrawRange(chunk, 2, 1);
      if (range.Empty()) continue;
      SetGenericChunkTransform(s, m_chunkInfos[chunk.info], world, m_desc.HeightValue());
      BindChunkStreams(context, chunk);
      const u32 firstIndex = m_indices.offset + chunk.firstIndex;
      for (u32 d = range.first; d < range.last; ++d) {
        s->CommitChanges();
        RecordTerrainDraw(context, m_draws[d], firstIndex);
      }
    }
    s->ResetPass();
  }
  s->EndPass();
  s->End();
}

}  // namespace orgl
