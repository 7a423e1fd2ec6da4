// The shader's pass textures: the pass group and the current pass's texture
// list, the sampler names, the texture binding table, the material's
// texture-stage list with the kind-4 block that serves it, and the per-draw
// packing and binding of the texture slots.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "engine/gfx/recording_context.h"
#include "engine/gfx/tex_context.h"
#include "engine/shader/shader.h"
#include "engine/shader/shader_state_manager.h"

namespace orgl {

namespace {

// UpdateSamplerNames copies the first stageCount names from here, so a block with more than eight
// stages would read past the array.
const char* const kStageNames[8] = {"sStage0", "sStage1", "sStage2", "sStage3",
                                    "sStage4", "sStage5", "sStage6", "sStage7"};
// Four names match the largest count in kShadowSamplers below; a larger count there needs more
// names here.
const char* const kShadowNames[4] = {"sShadow", "sShadow2", "sShadow3", "sShadow4"};
// Shadow samplers by shadow-map kind; kinds beyond the table use none.
constexpr u8 kShadowSamplers[20] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 3, 4, 2, 3, 4, 0};

// Kind-4 block flags of the stage coordinate sets being free.
constexpr u32 kCoordsFree = kStagesCoordsFree | kStagesCoordsFree2;

// A texture-stage list whose counts and SpMap entry index inside it: lists
// come from model files.
S_TEXTURE_STAGE_LIST Sanitised(const S_TEXTURE_STAGE_LIST& list) {
  // Works on a copy, so the caller's list stays as it was. entryCount is clamped first because the
  // other two limits depend on it: with entryCount 3, a stageCount of 5 becomes 3 and an spMap of
  // 3 becomes -1. A negative spMap means that the list has no such entry.
  S_TEXTURE_STAGE_LIST l = list;
  l.entryCount = std::min<u16>(l.entryCount, S_TEXTURE_STAGE_LIST::kMaxEntries);
  l.stageCount = std::min<u16>(l.stageCount, std::min<u16>(l.entryCount, CShader::kStageValues));
  if (l.spMap >= i16(l.entryCount)) l.spMap = -1;
  return l;
}

// Compares whole entries, texture numbers included, but only the first entryCount of them; what
// lies behind those in the array does not count.
bool SameList(const S_TEXTURE_STAGE_LIST& a, const S_TEXTURE_STAGE_LIST& b) {
  return a.entryCount == b.entryCount && a.stageCount == b.stageCount && a.spMap == b.spMap &&
         std::memcmp(a.entries, b.entries, a.entryCount * sizeof(S_TEXTURE_STAGE_ENTRY)) == 0;
}

// The request record of a kind-4 selection.
struct S_STAGE_REQUEST {
  // The fields are filled by SelectTextureStageBlock and PackShadowCasterStages from a zeroed
  // record, so operations of stages beyond stageCount stay 0.
  u32 flags;
  u32 stageCount;
  u16 operations[8][2];
};
// Pins the total size only. Reordering fields of equal size on one side would still compile, so
// change both layouts together.
static_assert(sizeof(S_STAGE_REQUEST) == sizeof(S_TEXTURE_STAGE_BLOCK));

}  // namespace

// Codes 0 to 71 map to themselves: 10 gives 2 + 8 * 1 + 0 = 10. Bits 7 and up count 64 each, so
// 128 gives 64 and shares the entry of code 64. Results outside the table, such as 72 for code 72,
// become -1, and callers must test for that before indexing.
i32 TextureBindingIndex(i32 code) {
  const i32 index = code % 8 + 8 * ((code >> 3) & 15) + 64 * (code >> 7);
  return index >= 0 && index < i32(S_TEXTURE_BINDING_TABLE::kEntries) ? index : -1;
}

// ---- pass group and sampler names --------------------------------------------------------------------

void CShader::RefreshPassGroup() {
  // The lookup is lazy: UpdateTextureStages calls this per draw, and the file is asked only after
  // the flag was raised. The flag is cleared even when there is no file.
  if (!(m_flags & kFlagPassGroupStale)) return;
  m_flags &= ~kFlagPassGroupStale;
  if (!m_file) return;
  const u32* i = m_indices;
  m_passGroup = m_file->GetPassGroup(i[0], i[1], i[2], i[3], i[4], i[5], i[6]);
  // A current pass below 1 selects pass 0, so the texture list is also valid before a first pass
  // is chosen.
  SelectPassEntry(m_currentPass < 1 ? 0 : u32(m_currentPass));
}

// Makes the texture list of a pass current. A pass beyond the file's count, an unreadable entry or
// an unchanged list leaves names and bindings alone, which keeps repeated calls cheap.
void CShader::SelectPassEntry(u32 pass) {
  if (!m_file || pass >= m_file->GetPassCount()) return;
  S_SHADER_PASS_ENTRY entry;
  if (!m_file->GetPassEntry(m_passGroup + pass, &entry) || entry.textureList == m_passTextureList) return;
  // Must be stored before the calls below, since UpdateSamplerNames and BindTextures both read
  // m_passTextureList. The reset comes before BindTextures because that only writes the entries
  // its records name, and bindings of the previous list would otherwise survive.
  m_passTextureList = entry.textureList;
  UpdateSamplerNames();
  ResetTextureBindings(&m_bindings);
  BindTextures(&m_bindings);
  m_flags |= kFlagRebuildBindings;
}

// Lays out the sampler slots as stages, then the SpMap sampler, then shadow maps, then jitter, and
// lets the texture records of the pass list override single names last. Example with 2 stages, an
// SpMap sampler, shadow word 5 and shadow kind 13: base is 3, count 2 and jitter 1, so the shadows
// take slots 3 and 4, sJitter takes 5 and the total is 6.
void CShader::UpdateSamplerNames() {
  const u32 s = m_textureStages.stageCount;  // at most 8
  const u32 spMap = m_textureStages.flags & kStagesSpMapSampler ? 1 : 0;
  std::fill(std::begin(m_samplerNames), std::end(m_samplerNames), nullptr);
  std::copy_n(kStageNames, s, m_samplerNames);
  // The first shadow name takes this entry again (shadow base s + 1).
  if (spMap) m_samplerNames[s + 1] = "sSpMap";
  u32* counts = m_samplerCounts;
  const u32 shadow = m_lighting[eLW_SHADOW];
  if (shadow) {
    const u32 kind = m_lighting[eLW_SHADOW_MAP_KIND];
    const u32 count = kind < std::size(kShadowSamplers) ? kShadowSamplers[kind] : 0;
    const u32 jitter = shadow >> 2 & 1;
    const u32 base = s + spMap, total = base + count + jitter;  // at most 8 + 1 + 4 + 1
    // Compared before the new counts are stored: when the layout moves, shadow textures already
    // placed sit in the wrong slots and must be bound again.
    if (base != counts[eSC_SHADOW_BASE] || total != counts[eSC_TOTAL] || count != counts[eSC_SHADOW_COUNT])
      m_flags |= kFlagRebindShadows;
    counts[eSC_SHADOW_BASE] = base;
    counts[eSC_SHADOW_COUNT] = count;
    counts[eSC_TOTAL] = total;
    std::copy_n(kShadowNames, count, m_samplerNames + base);
    if (jitter) m_samplerNames[base + count] = "sJitter";
  } else {
    // The largest u32 lies beyond every texture slot, so BindShadowTextures returns at once while
    // shadows are off.
    counts[eSC_SHADOW_BASE] = u32(-1);
    counts[eSC_SHADOW_COUNT] = 0;
    counts[eSC_TOTAL] = s + spMap;
    m_flags &= ~kFlagRebindShadows;
  }
  // PackTextureStages returns this count, which includes the SpMap slot only when the block also
  // carries a coordinate value for it.
  counts[eSC_STAGES] = s + (spMap && (m_textureStages.flags & kStagesSpMapCounted) ? 1 : 0);
  u32 records = 0, extra = 0;
  if (!m_file || !m_file->GetTextureList(m_passTextureList, &records, &extra)) return;
  counts[eSC_TOTAL] += extra;
  for (u32 r = 0; r < records; ++r) {
    S_SHADER_TEXTURE_RECORD record;
    m_file->GetTextureRecord(m_passTextureList, r, &record);
    // Slots with bit 6 would index before the table: ignored, as are
    // slots beyond it.
    if (record.samplerSlot < 0 || record.samplerSlot & 0x40 || u32(record.samplerSlot) >= kTextureSlots) continue;
    m_samplerNames[record.samplerSlot] = m_file->GetTextureName(m_passTextureList, r);
  }
}

// ---- the texture binding table -----------------------------------------------------------------------

void CShader::ResetTextureBindings(S_TEXTURE_BINDING_TABLE* table) {
  // Both arrays get the "none" markers, which the readers recognise by range checks on nameSlot
  // and stageValue. Setting untouched lets UpdateTextureStages skip the mapping while no binding
  // has been made.
  for (S_TEXTURE_BINDING_ENTRY* array : {table->first, table->second})
    std::fill_n(array, S_TEXTURE_BINDING_TABLE::kEntries, S_TEXTURE_BINDING_ENTRY{kNoSlot, kNoStageValue, 0, nullptr});
  table->stageValuesInUse = 0;
  table->untouched = 1;
}

namespace {

// Shared by both arrays of the table. Negative slots and stage values are turned into the "none"
// markers; a second call with the same code replaces the first.
void SetBinding(S_TEXTURE_BINDING_TABLE* table, S_TEXTURE_BINDING_ENTRY* array, i32 code, i32 nameSlot, i32 stageValue,
                const char* name) {
  const i32 index = TextureBindingIndex(code);
  if (index < 0) return;  // outside the 72 entries
  S_TEXTURE_BINDING_ENTRY& e = array[index];
  e.nameSlot = nameSlot < 0 ? CShader::kNoSlot : u32(nameSlot);
  e.stageValue = stageValue < 0 ? CShader::kNoStageValue : u32(stageValue);
  e.name = name;
  // A high-water mark: stage value 3 raises it to at least 4, and -1 adds nothing. The cap at
  // 0x7FFF keeps the conversion to i16 from turning negative.
  table->stageValuesInUse = i16(std::max<i32>(table->stageValuesInUse, std::min<i32>(stageValue + 1, 0x7FFF)));
  table->untouched = 0;
}

}  // namespace

void CShader::SetTextureBinding(S_TEXTURE_BINDING_TABLE* table, i32 code, i32 nameSlot, i32 stageValue,
                                const char* name) {
  SetBinding(table, table->first, code, nameSlot, stageValue, name);
}

void CShader::SetSecondTextureBinding(S_TEXTURE_BINDING_TABLE* table, i32 code, i32 nameSlot, i32 stageValue,
                                      const char* name) {
  SetBinding(table, table->second, code, nameSlot, stageValue, name);
}

// Adds the records of the current list to the table without clearing it. Code 0 means no binding,
// and a bindingB equal to bindingA is entered in the first array only. When two records share a
// code, the later one wins.
void CShader::BindTextures(S_TEXTURE_BINDING_TABLE* table) {
  u32 records = 0, extra = 0;
  if (!m_file || !m_file->GetTextureList(m_passTextureList, &records, &extra)) return;
  for (u32 r = 0; r < records; ++r) {
    S_SHADER_TEXTURE_RECORD t;
    m_file->GetTextureRecord(m_passTextureList, r, &t);
    const char* name = m_file->GetTextureName(m_passTextureList, r);
    if (t.bindingA != 0) SetTextureBinding(table, t.bindingA, t.samplerSlot, t.stageValue, name);
    if (t.bindingB != 0 && t.bindingB != t.bindingA)
      SetSecondTextureBinding(table, t.bindingB, t.samplerSlot, t.stageValue, name);
  }
}

namespace {

// The sampler of the first record of a list with the texture id; 16 none.
u32 FindListSlot(const CShaderFile* file, u32 list, u32 id) {
  u32 records = 0, extra = 0;
  if (!file || !file->GetTextureList(list, &records, &extra)) return CShader::kNoSlot;
  for (u32 r = 0; r < records; ++r) {
    S_SHADER_TEXTURE_RECORD t;
    // The first record with the id decides: if its sampler slot is out of range the answer is
    // kNoSlot, and later records are not tried.
    if (file->GetTextureRecord(list, r, &t) && u32(i32(t.bindingA)) == id)
      return t.samplerSlot >= 0 && u32(t.samplerSlot) < CShader::kTextureSlots ? u32(t.samplerSlot) : CShader::kNoSlot;
  }
  return CShader::kNoSlot;
}

}  // namespace

u32 CShader::FindExtraTextureSlot(u32 id) const {
  return FindListSlot(m_file, m_file ? m_file->GetExtraTextureList() : CShaderFile::kNoList, id);
}

u32 CShader::FindComputeTextureSlot(u32 id) const {
  return FindListSlot(m_file, m_file ? m_file->GetComputeTextureList() : CShaderFile::kNoList, id);
}

// ---- texture-stage list and its block ----------------------------------------------------------------

bool TransformBlocksEqual(const S_TEXTURE_STAGE_LIST& a, const S_TEXTURE_STAGE_LIST& b) {
  if (a.entryCount != b.entryCount || a.stageCount != b.stageCount || a.spMap != b.spMap) return false;
  if (a.entries[0].codeB != b.entries[0].codeB) return false;
  // The counts are clamped here because the lists may not have passed through Sanitised.
  const u32 n = std::min<u32>(a.entryCount, S_TEXTURE_STAGE_LIST::kMaxEntries);
  const u32 k = std::min<u32>(a.stageCount, S_TEXTURE_STAGE_LIST::kMaxEntries);
  for (u32 i = 1; i < k; ++i) {
    const S_TEXTURE_STAGE_ENTRY &x = a.entries[i], &y = b.entries[i];
    if (x.coordinates != y.coordinates || x.codeB != y.codeB || x.colourOp != y.colourOp || x.alphaOp != y.alphaOp)
      return false;
  }
  // Starts at 1 at the lowest, since entry 0 was already compared by codeB alone, even in a list
  // without stages.
  for (u32 i = std::max<u32>(k, 1); i < n; ++i) {
    const S_TEXTURE_STAGE_ENTRY &x = a.entries[i], &y = b.entries[i];
    if (x.coordinates != y.coordinates || x.codeA != y.codeA || x.codeB != y.codeB) return false;
  }
  return true;
}

// Takes over a new list and texture set; the list must not be null. Packing waits for the next
// UpdateTextureStages, but the state block is chosen here, except for shadow casters, whose block
// depends on the entries that PackShadowCasterStages keeps. Returns false when the selection
// reports no exact match.
bool CShader::SetTextureStageList(const S_TEXTURE_STAGE_LIST* list, CDX11TexContext* textureSet, u32 textureOffset) {
  // Slots holding UnsetTexture() are skipped when binding. This also wipes the shadow slots, which
  // is why kFlagRebindShadows is raised below while shadows are on.
  std::fill(std::begin(m_textureSlots), std::end(m_textureSlots), UnsetTexture());
  const S_TEXTURE_STAGE_LIST next = Sanitised(*list);
  if (HasSeveralBlocks(eSB_STAGES) && !(m_flags & kFlagReselectStages) && !SameList(next, m_stageList))
    m_flags |= kFlagReselectStages;
  m_stageList = next;
  // The new set is referenced before the old one is released, so passing the set already held
  // cannot drop its last reference in between.
  if (textureSet) AddResourceRef(textureSet);
  if (m_textureSet) ReleaseResourceRef(m_textureSet);
  m_textureSet = textureSet;
  // Applied to the stored copy only, so the caller's list can be reused with another offset. The
  // sum wraps at 65536, as texture numbers are 16 bits wide.
  if (textureOffset)
    for (u32 i = 0; i < m_stageList.entryCount; ++i) m_stageList.entries[i].texture += u16(textureOffset);
  if (m_lighting[eLW_SHADOW])
    m_flags |= kFlagRebindShadows;
  else
    m_flags &= ~kFlagRebindShadows;
  m_flags |= kFlagStagesChanged | kFlagRebuildBindings;
  if (HasBlocks(eSB_STAGES) && !(m_flags & kFlagShadowCaster)) return SelectTextureStageBlock(&m_stageList, textureSet);
  return true;
}

// Tells whether the entries after the stages use the coordinate sets that the pass bindings
// expect. codeA is looked up in the first array and codeB in the second. A binding with stage
// value 3 rejects an entry with coordinates 1; a binding without a stage value accepts any.
bool CShader::CheckExtraSamplerCodes(const S_TEXTURE_STAGE_LIST* list) const {
  for (u32 i = list->stageCount; i < list->entryCount; ++i) {
    const S_TEXTURE_STAGE_ENTRY& e = list->entries[i];
    const i32 a = TextureBindingIndex(i16(e.codeA)), b = TextureBindingIndex(i16(e.codeB));
    for (const S_TEXTURE_BINDING_ENTRY* be : {a >= 0 ? &m_bindings.first[a] : nullptr,
                                              b >= 0 ? &m_bindings.second[b] : nullptr})
      if (be && be->stageValue < kNoStageValue && be->stageValue != e.coordinates) return false;
  }
  return true;
}

// Needs spMap to be 0 or more, since it indexes the entries directly; callers rule out the
// negative case first.
bool CShader::CheckSpMapEntry(const S_TEXTURE_STAGE_LIST* list) const {
  const S_TEXTURE_STAGE_ENTRY& e = list->entries[list->spMap];
  const u32 f = m_textureStages.flags;
  if ((f & kStagesSpMapCounted) && !(f & (kStagesSpMapKindA | kStagesSpMapKindB)))
    return e.coordinates == m_bindings.second[TextureBindingIndex(2)].stageValue;
  return e.coordinates == 0;
}

// Tells whether the current block can stay for this list, so that no new selection is needed.
// coordinateMismatch is written only when the stage coordinates are the reason for refusal, so the
// caller must start it at false; it then asks for a block with free coordinates.
bool CShader::StageBlockServes(const S_TEXTURE_STAGE_LIST* list, bool alphaTest, bool* coordinateMismatch) const {
  const S_TEXTURE_STAGE_BLOCK& b = m_textureStages;
  const u32 n = list->stageCount;
  const i32 s = list->spMap;
  // A block of 3 stages serves lists of 0 to 3 stages when fewer are allowed, and otherwise
  // exactly 3.
  if (b.flags & kStagesFewerAllowed ? n > b.stageCount : n != b.stageCount) return false;
  if (n > 0) {
    const S_TEXTURE_STAGE_ENTRY& e0 = list->entries[0];
    // Entry 0 is not compared operation by operation as the later stages are: unless its codeB is
    // 2, an alpha operation only requires the block to have some alpha operation there. Its colour
    // operation is not looked at.
    if (e0.codeB != 2 && e0.alphaOp != 0 && b.operations[0][1] == 0) return false;
    if (e0.codeB == 4 && !(b.flags & kStagesSpMapKindB)) return false;
    if (!(b.flags & kStagesBlendComputed))
      for (u32 i = 1; i < n; ++i)
        if (b.operations[i][0] != list->entries[i].colourOp || b.operations[i][1] != list->entries[i].alphaOp)
          return false;
    // Without free coordinates, stage i has to use coordinate set i.
    if (!(b.flags & kCoordsFree))
      for (u32 i = 0; i < n; ++i)
        if (list->entries[i].coordinates != i) {
          *coordinateMismatch = true;
          return false;
        }
  }
  if (list->entryCount > n && !(b.flags & kCoordsFree) && !CheckExtraSamplerCodes(list)) return false;
  // Three cases: no SpMap entry, the SpMap entry being the first stage itself, and an entry of its
  // own. With no stages, index 0 belongs to the last case.
  if (s < 0) {
    if (!(b.flags & kStagesSpMapSelector) && (b.flags & (kStagesSpMapSampler | kStagesSpMapKindA))) return false;
  } else if (s == 0 && n > 0) {
    if (!(b.flags & (kStagesSpMapSampler | kStagesSpMapKindA | kStagesSpMapKindB))) return false;
    if ((b.flags & kStagesSpMapCounted) && !(b.flags & kCoordsFree)) return false;
  } else {
    if (!(b.flags & kStagesSpMapSampler)) return false;
    if (!(b.flags & kCoordsFree) && !CheckSpMapEntry(list)) return false;
  }
  // Has to agree in both directions: a block with alpha test does not serve a draw without it.
  return bool(b.flags & kStagesAlphaTest) == alphaTest;
}

// Chooses the kind-4 block for a list and then writes the scene constants that go with it. The
// constants are written on every call, also when the block stays.
bool CShader::SelectTextureStageBlock(const S_TEXTURE_STAGE_LIST* raw, CDX11TexContext* textureSet) {
  const S_TEXTURE_STAGE_LIST sanitised = Sanitised(*raw);
  const S_TEXTURE_STAGE_LIST* list = &sanitised;
  const u32 n = list->stageCount;
  const i32 s = list->spMap;
  const bool alphaTest = m_context->GetAlphaTest();
  // Alpha test belongs to the context, not the list, so a change is noticed here by comparing with
  // the state seen at the last selection.
  if (alphaTest != bool(m_flags & kFlagAlphaTestSeen)) m_flags |= kFlagReselectStages;
  bool exact = true;
  if (HasSeveralBlocks(eSB_STAGES) && (m_flags & kFlagReselectStages)) {
    m_flags &= ~kFlagReselectStages;
    bool mismatch = false;
    if (!StageBlockServes(list, alphaTest, &mismatch)) {
      S_STAGE_REQUEST request{};
      // Example: an SpMap entry at index 2 with coordinates 1 asks for 160, and with coordinates 0
      // for 32. At index 0 with stages present, codeB decides between 256 and 64.
      if (s == 0 && n > 0)
        request.flags = list->entries[0].codeB == 4 ? 256 : 64;
      else if (s >= 0)
        request.flags = list->entries[s].coordinates != 0 ? 160 : 32;
      if (mismatch) request.flags |= kStagesCoordsFree;
      if (alphaTest) request.flags |= kStagesAlphaTest;
      request.stageCount = n;
      for (u32 i = 0; i < n; ++i) {
        request.operations[i][0] = list->entries[i].colourOp;
        request.operations[i][1] = list->entries[i].alphaOp;
      }
      exact = SelectStateBlock4(&request);
      const bool otherSpMap = s > 0 || (s == 0 && n == 0);
      // Tested after the selection because the flags are read from m_textureStages again. If the
      // entries after the stages, or a separate SpMap entry, do not fit the fixed coordinates, a
      // second request asks for free ones, and its result alone is returned.
      if (!(m_textureStages.flags & kCoordsFree) &&
          (!CheckExtraSamplerCodes(list) || (otherSpMap && !CheckSpMapEntry(list)))) {
        request.flags |= kStagesCoordsFree;
        exact = SelectStateBlock4(&request);
      }
    }
    if (alphaTest)
      m_flags |= kFlagAlphaTestSeen;
    else
      m_flags &= ~kFlagAlphaTestSeen;
  }
  const S_TEXTURE_STAGE_BLOCK& b = m_textureStages;
  // Without a texture set the count is 0 whatever the list says.
  SetSceneFloat(eSS_STAGE_COUNT, textureSet ? f32(n) : 0.0f);
  if ((b.flags & kStagesBlendComputed) && n > 1) {
    bool differ = false;
    // The operations last computed are kept in the state manager, not in this shader, so the
    // comparison also covers changes made through other shaders that use it. Stage 0 is left out.
    for (u32 i = 1; i < n; ++i)
      differ = differ || m_stateManager->m_stageOperations[i][0] != list->entries[i].colourOp ||
               m_stateManager->m_stageOperations[i][1] != list->entries[i].alphaOp;
    if (differ) m_stateManager->ComputeTextureBlend(list);
  }
  if (b.flags & kStagesSpMapSelector) {
    static constexpr f32 kNone[4] = {0, 0, 1, 1}, kFirst[4] = {0, 1, 0, 1}, kOther[4] = {1, 0, 1, 0};
    SetSceneVector(eSS_SPMAP, s < 0                                                                 ? kNone
                              : s == 0 && n > 0 && (b.flags & (kStagesSpMapKindA | kStagesSpMapKindB)) ? kFirst
                                                                                                       : kOther);
  }
  if (b.flags & (kStagesBlendComputed | kStagesSpMapKindB)) SetSAMap(list->entries[0].codeB);
  return exact;
}

// The value goes into the state manager's scene table, so it outlasts this shader's draw until
// something overwrites it.
void CShader::SetSceneFloat(u32 slot, f32 value) {
  m_stateManager->GetTable(eST_SCENE)->SetShaderConstantFloat(slot, value);
}

void CShader::SetSceneVector(u32 slot, const f32* value) {
  m_stateManager->GetTable(eST_SCENE)->SetShaderConstantVector(slot, value);
}

// Codes other than 0, 2 and 4 keep the default (1, 1, 0, 0). For pixel profiles below 0x10010 all
// four values are halved, so code 2 gives (0, 0, 0.5, 0.5) instead of (0, 0, 1, 1); without a file
// they stay whole.
void CShader::SetSAMap(u32 code) {
  f32 v[4] = {1, 1, 0, 0};
  if (code == 4) {
    const f32 signedNormal[4] = {-128.0f / 127.0f, 255.0f / 128.0f, 0, 255.0f / 127.0f};
    std::copy_n(signedNormal, 4, v);
  } else if (code == 2) {
    const f32 alpha[4] = {0, 0, 1, 1};
    std::copy_n(alpha, 4, v);
  } else if (code == 0) {
    const f32 colour[4] = {1, 0, 1, 0};
    std::copy_n(colour, 4, v);
  }
  if (m_file && m_file->GetProfile(eSFS_PIXEL) < 0x10010)
    for (f32& c : v) c *= 0.5f;
  SetSceneVector(eSS_SAMAP, v);
}

// ---- per draw ----------------------------------------------------------------------------------------

const S_TEXTURE_BINDING* CShader::TextureOf(const S_TEXTURE_STAGE_ENTRY& entry) const {
  // An index beyond the set binds nothing, never a stale texture.
  return m_textureSet ? m_textureSet->GetSlot(entry.texture) : nullptr;
}

// Fills the slots in the block's order. Example: a list of 1 stage with a block of 3 puts its
// texture in slot 0, and slots 1 and 2 get null with coordinates 1 and 2. Without a texture set,
// all the block's stages are filled that way.
u32 CShader::PackTextureStages() {
  const S_TEXTURE_STAGE_LIST& l = m_stageList;
  const S_TEXTURE_STAGE_BLOCK& b = m_textureStages;
  const i32 s = l.spMap;
  m_stageValues[0] = 0;
  u32 i = 0;
  if (m_textureSet)
    for (; i < std::min<u32>(l.stageCount, b.stageCount); ++i) {
      m_stageValues[i] = f32(l.entries[i].coordinates);
      m_textureSlots[i] = TextureOf(l.entries[i]);
    }
  // Continues at the i where the first loop stopped. Null is written on purpose: it is sent to the
  // context, so the slot does not keep an earlier texture.
  for (; i < b.stageCount; ++i) {
    m_textureSlots[i] = nullptr;
    m_stageValues[i] = f32(i);
  }
  if (b.flags & kStagesSpMapSampler) {
    const u32 slot = b.stageCount;  // at most 8
    // When the SpMap entry is the first stage and the block has one of the two kinds, the loop
    // above has already placed its texture, so the separate slot gets null.
    const bool none = s < 0 || !m_textureSet ||
                      (s == 0 && l.stageCount > 0 && (b.flags & (kStagesSpMapKindA | kStagesSpMapKindB)));
    m_textureSlots[slot] = none ? nullptr : TextureOf(l.entries[s]);
    // A block with kStageValues stages still has a texture slot for the SpMap, but no coordinate
    // value left; the second test keeps the write inside the array.
    if ((b.flags & kStagesSpMapCounted) && slot < kStageValues)
      m_stageValues[slot] = s < 0 ? 0.0f : f32(l.entries[s].coordinates);
  }
  return m_samplerCounts[eSC_STAGES];
}

// Packs only the entries a shadow caster needs, without gaps, and selects the block afterwards,
// because the request is made from the packed count. Example: entry 0 with codeB 1 goes to slot 0,
// entry 1 is skipped, and entry 2 with codeB 1, alphaOp 4 and coordinates 2 goes to slot 1; 2
// differs from 1, so free coordinates are needed.
u32 CShader::PackShadowCasterStages() {
  const S_TEXTURE_STAGE_LIST& l = m_stageList;
  if (l.entryCount == 0) {
    SetSceneFloat(eSS_STAGE_COUNT, 0.0f);
    return 0;
  }
  if (!m_textureSet) {
    for (u32 i = 0; i < m_textureStages.stageCount; ++i) {
      m_textureSlots[i] = nullptr;
      m_stageValues[i] = 0;
    }
    return m_textureStages.stageCount;
  }
  u32 packed = 0;
  bool mismatch = false;
  auto pack = [&](const S_TEXTURE_STAGE_ENTRY& e) {
    mismatch = mismatch || e.coordinates != packed;
    m_stageValues[packed] = f32(e.coordinates);
    m_textureSlots[packed] = TextureOf(e);
    ++packed;
  };
  const u16 code0 = l.entries[0].codeB;
  if (code0 == 1 || code0 == 4) {
    SetSAMap(code0);
    pack(l.entries[0]);
  }
  // Later entries count only with codeB 1 and alphaOp 4. The limit on packed keeps the lambda's
  // writes inside m_stageValues.
  for (u32 i = 1; i < l.entryCount && packed < kStageValues; ++i)
    if (l.entries[i].codeB == 1 && l.entries[i].alphaOp == 4) pack(l.entries[i]);
  SetSceneFloat(eSS_STAGE_COUNT, f32(packed));
  if (HasSeveralBlocks(eSB_STAGES) && (m_flags & kFlagReselectStages)) {
    m_flags &= ~kFlagReselectStages;
    const S_TEXTURE_STAGE_BLOCK& b = m_textureStages;
    const bool stays = (b.flags & kStagesFewerAllowed ? b.stageCount >= packed : b.stageCount == packed) &&
                       (code0 != 4 || (b.flags & kStagesSpMapKindB)) && (!mismatch || (b.flags & kCoordsFree));
    if (!stays) {
      S_STAGE_REQUEST request{};
      request.flags = (code0 == 4 ? 256 : 0) | (mismatch ? kStagesCoordsFree : 0);
      request.stageCount = packed;
      for (u32 i = 0; i < packed; ++i) request.operations[i][0] = request.operations[i][1] = 4;
      SelectStateBlock4(&request);
    }
  }
  // Runs after the selection so that it pads up to the stage count of the block now current.
  for (u32 i = packed; i < m_textureStages.stageCount; ++i) {
    m_textureSlots[i] = nullptr;
    m_stageValues[i] = 0;
  }
  return std::max<u32>(packed, m_textureStages.stageCount);
}

// Places the entries after the stages through the pass bindings. It has to run after packing,
// whose padding could otherwise overwrite the slots and coordinate values set here.
void CShader::MapExtraTextureEntries() {
  const S_TEXTURE_STAGE_LIST& l = m_stageList;
  for (u32 i = l.stageCount; i < l.entryCount; ++i) {
    const S_TEXTURE_STAGE_ENTRY& e = l.entries[i];
    const i32 a = TextureBindingIndex(i16(e.codeA)), b = TextureBindingIndex(i16(e.codeB));
    for (S_TEXTURE_BINDING_ENTRY* be : {a >= 0 ? &m_bindings.first[a] : nullptr, b >= 0 ? &m_bindings.second[b] : nullptr}) {
      if (!be) continue;
      be->listEntry = i;
      // Both range checks also filter out the "none" markers, so a binding may supply a texture
      // slot, a coordinate value, or both.
      if (be->nameSlot < kTextureSlots) {
        m_textureSlots[be->nameSlot] = TextureOf(e);
        m_samplerNames[be->nameSlot] = be->name;
      }
      if (be->stageValue < kStageValues) m_stageValues[be->stageValue] = f32(e.coordinates);
    }
  }
  if (m_bindings.stageValuesInUse != 0) m_flags |= kFlagUploadStageValues;
}

// Copies the coordinate sets to the scene constants if the block reads them and they changed. The
// comparison covers the values in use: with 3 used by bindings and 2 packed stages, the first 3
// are compared. With none in use it always copies.
void CShader::UploadStageCoordinateSets() {
  if (!(m_textureStages.flags & kCoordsFree)) return;
  CShaderParameterTable* scene = m_stateManager->GetTable(eST_SCENE);
  S_SHADER_PARAM& slot = scene->Slot(eSS_TEX_INDEX);
  if (slot.valueState != eSVS_STORAGE || slot.storageSize < sizeof m_stageValues) return;
  f32* stored = static_cast<f32*>(slot.value.storage);
  const u32 inUse = u32(std::clamp<i32>(m_bindings.stageValuesInUse, 0, kStageValues));
  const u32 n = std::min<u32>(std::max(inUse, m_packedStages), kStageValues);
  bool differ = n == 0;
  for (u32 i = 0; i < n && !differ; ++i) differ = !(m_stageValues[i] == stored[i]);  // a NaN differs
  if (!differ) return;
  std::memcpy(stored, m_stageValues, sizeof m_stageValues);
  // The copy above writes the storage directly instead of going through a setter of the table, so
  // the change has to be marked by hand.
  scene->WidenDirtyRange(eSS_TEX_INDEX, 0, 2);
}

// Needs an environment with a shadow provider, which UpdateTextureStages checks before the call.
// The slots follow the counts and the jitter bit (4) used by UpdateSamplerNames, so both methods
// must keep the same layout; slots beyond the table are dropped.
void CShader::BindShadowTextures() {
  const IShadowProvider* provider = m_stateManager->GetEnvironment()->shadow;
  const u32 base = m_samplerCounts[eSC_SHADOW_BASE], count = m_samplerCounts[eSC_SHADOW_COUNT];
  if (base >= kTextureSlots) return;
  for (u32 k = 0; k < count && base + k < kTextureSlots; ++k) m_textureSlots[base + k] = provider->GetShadowTexture(k);
  if ((m_lighting[eLW_SHADOW] & 4) && base + count < kTextureSlots)
    m_textureSlots[base + count] = provider->GetJitterTexture();
}

// Brings the texture slots up to date before a draw and binds them. The order matters: each step
// may raise flags that a later step handles in the same call, and upload and binding come last
// because all the steps before them feed the arrays they read.
void CShader::UpdateTextureStages() {
  if (m_flags & kFlagStagesChanged) {
    m_packedStages = m_flags & kFlagShadowCaster ? PackShadowCasterStages() : PackTextureStages();
    m_flags = (m_flags & ~kFlagStagesChanged) | kFlagUploadStageValues;
  }
  // Comes before the two tests below because a new texture list raises kFlagRebuildBindings and
  // may raise kFlagRebindShadows.
  if (m_flags & kFlagPassGroupStale) RefreshPassGroup();
  if (m_flags & kFlagRebuildBindings) {
    if (!m_bindings.untouched) MapExtraTextureEntries();
    m_flags &= ~kFlagRebuildBindings;
  }
  if (m_flags & kFlagRebindShadows) {
    const S_SCENE_ENVIRONMENT* environment = m_stateManager->GetEnvironment();
    if (environment && environment->shadow) BindShadowTextures();
    m_flags &= ~kFlagRebindShadows;
  }
  if (m_flags & kFlagUploadStageValues) {
    UploadStageCoordinateSets();
    m_flags &= ~kFlagUploadStageValues;
  }
  // Runs on every call, whether or not a flag was set, so the context receives each filled slot
  // again; slots still unset are left as the context has them.
  for (u32 i = 0; i < kTextureSlots; ++i)
    if (m_textureSlots[i] != UnsetTexture()) m_context->SetTextureSampler(kStagePixel, i, m_textureSlots[i]);
}

}  // namespace orgl
