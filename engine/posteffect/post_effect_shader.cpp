// Loading of post-effect shader files: the header, the data block with its
// tables (checked once here so that every accessor reads in place), the
// widening of version "3100" use tables, and the per-pass lists of used
// parameters and textures.
#include "engine/posteffect/post_effect_shader.h"

#include <bit>
#include <cstring>
#include <new>

#include "engine/core/byte_order.h"
#include "engine/gfx/device.h"
#include "engine/gfx/shader.h"
#include "engine/gfx/texture.h"
#include "engine/posteffect/post_effect_functor.h"
#include "engine/posteffect/post_effect_vertex_shader.h"

namespace orgl {

namespace {

constexpr u32 kHeaderSize = 100;
// These strides are repeated as literals in the header's inline accessors (44 in Param, 24 in
// Sampler, 28 in PassRecord and so on), so a change here must be made there too, or LayTables and
// the accessors disagree about where records lie.
constexpr u32 kParamSize = 44, kXSize = 68, kSamplerSize = 24, kDescriptionSize = 24, kReferenceSize = 20,
              kTechniqueSize = 12, kPassSize = 28, kFunctorSize = 48, kStateSize = 12;
// An old item holds one pass mask at byte 4 and so covers 32 passes; a widened one has room for
// three masks at bytes 4, 8 and 12. UseItem steps by 16 only, which is why old tables are widened
// before anything reads them.
constexpr u32 kOldItemSize = 8, kItemSize = 16;
// Pass-mask words of a widened use-table item, and the passes they cover.
constexpr u32 kMaskWords = 3;
constexpr u32 kMaskPasses = 32 * kMaskWords;

// Reads exactly four characters in the byte order used for the header words, so comparing the two
// numbers compares the file's bytes: "_SPV" gives 0x5650535F on either side.
u32 FourCCOf(const char* s) { return LoadLe32(reinterpret_cast<const u8*>(s)); }

// Whether pass p of a technique is flagged in a widened use-table item.
bool UsesPass(const u8* item, u32 p) { return p < kMaskPasses && (LoadLe32(item + 4 + 4 * (p / 32)) >> (p % 32)) & 1; }

// Flags of passes [0, passes) in a widened item.
u32 CountUses(const u8* item, u32 passes) {
  // The total must agree with what UsesPass later reports for the same passes, because
  // BuildRuntime sizes its lists from this count and then fills them without a bounds check.
  u32 n = 0;
  for (u32 w = 0; w < kMaskWords && 32 * w < passes; ++w) {
    u32 mask = LoadLe32(item + 4 + 4 * w);
    // Drops flags past the technique's last pass. With 40 passes, word 0 counts in full and word 1
    // keeps its low 8 bits (mask 255). The test for fewer than 32 also avoids a shift by 32, which
    // is undefined.
    if (passes - 32 * w < 32) mask &= (1u << (passes - 32 * w)) - 1;
    n += static_cast<u32>(std::popcount(mask));
  }
  return n;
}

// Widens `count` 8-byte items at `from` into 16-byte items at `to`, last
// first, so that a table may widen over itself.
void WidenItems(u8* to, const u8* from, u64 count) {
  // Going down keeps unread items intact when both tables start at the same place: item 3 moves
  // from bytes 24-31 to 48-63, while items 0 to 2 still lie in bytes 0-23.
  for (u64 i = count; i-- > 0;) {
    // Built in a local first, since source and destination overlap for item 0. Only byte 0 and the
    // mask survive; the other bytes, including the masks for passes 32 to 95, become zero.
    u8 item[kItemSize] = {};
    item[0] = from[i * kOldItemSize];
    std::memcpy(item + 4, from + i * kOldItemSize + 4, 4);
    std::memcpy(to + i * kItemSize, item, kItemSize);
  }
}

}  // namespace

CPostEffectShader::CPostEffectShader(IMemoryAllocator* allocator, CPostEffectContext* context)
    : m_allocator(allocator), m_context(context) {
  // The context is held for the shader's whole life; the destructor gives this reference back.
  AddResourceRef(context);
}

CPostEffectShader::~CPostEffectShader() {
  ReleaseTargets();
  if (m_functor) ReleaseResourceRef(m_functor);
  // The counts are filled from the header long before m_passes exists, so a load that stopped
  // early arrives here with passes counted but no array. The pass records live inside m_runtime,
  // so their shaders must be released before that block is freed.
  for (u32 p = 0; m_passes && p < m_counts.passes; ++p) {
    if (m_passes[p].pixelShader) ReleaseResourceRef(m_passes[p].pixelShader);
    if (m_passes[p].vertexShader) ReleaseResourceRef(m_passes[p].vertexShader);
  }
  ReleaseResourceRef(m_context);
  if (m_runtime) m_allocator->Free(m_runtime);
  if (m_data) m_allocator->Free(m_data);
}

void CPostEffectShader::Destroy() {
  // Kept in a local because the member may not be read once the destructor has run, yet the
  // object's own memory still has to go back to that allocator.
  IMemoryAllocator* allocator = m_allocator;
  this->~CPostEffectShader();
  allocator->Free(this);
}

CPostEffectShader* CPostEffectShader::Create(IMemoryAllocator* allocator, CPostEffectContext* context,
                                             IInputStream* stream) {
  if (!allocator) allocator = PostEffectDefaultAllocator();
  if (!allocator || !context || !stream) return nullptr;
  void* memory = AllocPostEffectMemory(allocator, sizeof(CPostEffectShader));
  if (!memory) return nullptr;
  auto* shader = new (memory) CPostEffectShader(allocator, context);
  // The caller receives this one reference. It is set before Load so that a failed load can be
  // released through the same path, with every pointer not yet reached still null.
  shader->m_refCount = 1;
  if (!shader->Load(stream)) {
    ReleaseOwnedResource(shader);
    return nullptr;
  }
  return shader;
}

// Reads header, data block and tables in that order and returns false at the first fault. Nothing
// is freed here on failure: whatever was allocated stays in the members for the destructor.
bool CPostEffectShader::Load(IInputStream* stream) {
  u8 header[kHeaderSize];
  if (stream->Read(header, 0, kHeaderSize) != kHeaderSize || LoadLe32(header) != FourCCOf("_SPV")) return false;
  const u32 version = LoadLe32(header + 4);
  if (version != FourCCOf("3100") && version != FourCCOf("4100")) return false;
  m_oldVersion = version == FourCCOf("3100");

  // The values are matched to S_COUNTS by position, so the order of its members is part of the
  // file format. The last count comes from byte 70, not 68.
  m_counts = {LoadLe16(header + 52), LoadLe16(header + 54), LoadLe16(header + 56), LoadLe16(header + 58),
              LoadLe16(header + 60), LoadLe16(header + 62), LoadLe16(header + 64), LoadLe16(header + 66),
              LoadLe16(header + 70)};
  m_vertexShaderCount = LoadLe32(header + 76);
  m_pixelShaderCount = LoadLe32(header + 80);
  m_stringSize = LoadLe32(header + 88);
  m_defaultSize = LoadLe32(header + 92);
  m_largestShader = LoadLe32(header + 96);

  // The data block follows the header; anything between is skipped.
  const u32 dataStart = LoadLe32(header + 16), dataEnd = LoadLe32(header + 84);
  // Both tests come before the subtractions below, which are unsigned and would wrap to huge
  // sizes.
  if (dataStart < kHeaderSize || dataEnd < dataStart) return false;
  if (dataStart > kHeaderSize && stream->Skip(dataStart - kHeaderSize) != dataStart - kHeaderSize) return false;
  m_dataSize = dataEnd - dataStart;
  // Each old item grows by 8 bytes. With 10 parameters, 4 references and 3 techniques that is (10
  // + 4) * 3 * 8 = 336 extra bytes. The 64-bit arithmetic matters, as three 16-bit counts can
  // exceed 32 bits together.
  const u64 widening =
      m_oldVersion ? (u64{m_counts.params} + m_counts.references) * m_counts.techniques * kOldItemSize : 0;
  const S_ALLOCATION_INFO info = AllocInfo(kAllocTagPostEffect);
  // The block is made large enough for the widened tables at once, so widening needs no second
  // buffer. The extra byte keeps the request above zero for an empty data block.
  m_data = static_cast<u8*>(m_allocator->AllocAligned(m_dataSize + widening + 1, 16, &info));
  if (!m_data || stream->Read(m_data, 0, m_dataSize) != m_dataSize) return false;

  // Uses the item size found in the file, as the bytes have not moved yet.
  if (!LayTables(m_oldVersion ? kOldItemSize : kItemSize)) return false;
  if (m_oldVersion) {
    // Room for the widened use tables: the records behind them move on,
    // then both tables widen from their last item.
    const u64 tail = m_tables.passes;
    // Must come first: the widened texture table grows into the space where the pass, functor and
    // render-state records were read.
    std::memmove(m_data + tail + widening, m_data + tail, m_dataSize - tail);
    const u64 paramItems = u64{m_counts.params} * m_counts.techniques;
    const u64 textureItems = u64{m_counts.references} * m_counts.techniques;
    const u64 oldTexture = m_tables.textureUse;
    m_tables.textureUse = m_tables.paramUse + paramItems * kItemSize;
    // Textures go before parameters because the widened parameter table covers the place of the
    // old texture table. With 6 parameter items, the old texture table starts 48 bytes after
    // paramUse and the new one 96 bytes after it.
    WidenItems(m_data + m_tables.textureUse, m_data + oldTexture, textureItems);
    WidenItems(m_data + m_tables.paramUse, m_data + m_tables.paramUse, paramItems);
    // Only the three tables behind the use tables shift; everything up to paramUse keeps its
    // offset.
    m_tables.passes += widening;
    m_tables.functors += widening;
    m_tables.renderStates += widening;
    m_dataSize += widening;
  }
  // The checks run on the final layout, since they read pass records through the updated offsets.
  // BuildRuntime relies on them for its indexing.
  return CheckTables() && BuildRuntime();
}

// Places the tables back to back in file order, as offsets from m_data. With 100 bytes of strings
// and 2 parameters, the parameters start at 100 and the next table at 188. False means the counts
// ask for more than the block holds; spare bytes at the end are accepted.
bool CPostEffectShader::LayTables(u64 itemSize) {
  const S_COUNTS& c = m_counts;
  u64 at = 0;
  auto lay = [&](u64* table, u64 bytes) {
    *table = at;
    at += bytes;
  };
  lay(&m_tables.strings, m_stringSize);
  lay(&m_tables.params, u64{c.params} * kParamSize);
  // The offset of these records is not kept, but their bytes must still be counted or each later
  // table would start too early.
  u64 x = 0;
  lay(&x, u64{c.xRecords} * kXSize);
  lay(&m_tables.defaults, m_defaultSize);
  lay(&m_tables.samplers, u64{c.samplers} * kSamplerSize);
  lay(&m_tables.descriptions, u64{c.descriptions} * kDescriptionSize);
  lay(&m_tables.referencesA, u64{c.references} * kReferenceSize);
  lay(&m_tables.referencesB, u64{c.references} * kReferenceSize);
  lay(&m_tables.techniques, u64{c.techniques} * kTechniqueSize);
  lay(&m_tables.paramUse, u64{c.params} * c.techniques * itemSize);
  lay(&m_tables.textureUse, u64{c.references} * c.techniques * itemSize);
  lay(&m_tables.passes, u64{c.passes} * kPassSize);
  lay(&m_tables.functors, u64{c.functors} * kFunctorSize);
  lay(&m_tables.renderStates, u64{c.renderStates} * kStateSize);
  return at <= m_dataSize;
}

bool CPostEffectShader::CheckTables() const {
  const S_COUNTS& c = m_counts;
  // Every name ends inside the string table.
  if (m_stringSize != 0 && m_data[m_tables.strings + m_stringSize - 1] != 0) return false;
  // Lets GetParamValue hand out pointers without a further check. With 64 bytes of defaults,
  // offset 48 and size 16 pass, while size 20 fails; the 64-bit sum cannot wrap.
  for (u32 i = 0; i < c.params; ++i)
    if (u64{LoadLe32(Param(i) + 40)} + LoadLe32(Param(i) + 36) > m_defaultSize) return false;
  for (u32 i = 0; i < c.samplers; ++i) {
    const u32 description = LoadLe16(Sampler(i) + 20);
    if (description != kPostEffectNoId && description >= c.descriptions) return false;
  }
  for (u32 i = 0; i < c.references; ++i)
    if (LoadLe32(ReferenceB(i)) >= c.samplers) return false;
  // Techniques own contiguous runs of passes in technique order.
  u32 first = 0;
  for (u32 t = 0; t < c.techniques; ++t) {
    if (LoadLe16(Technique(t) + 8) != first) return false;
    first += LoadLe16(Technique(t) + 10);
  }
  // Passes left over after the last technique are allowed; their parameter and texture lists stay
  // empty. There must be at least one render-state record per pass.
  if (first > c.passes || c.renderStates < c.passes) return false;
  for (u32 p = 0; p < c.passes; ++p) {
    const u32 link = LoadLe16(PassRecord(p) + 22);
    if (link != kPostEffectNoId && link >= c.functors) return false;
  }
  return true;
}

// Works in two rounds over the same use tables: the first counts the entries so that one
// allocation can hold everything, the second fills the lists.
bool CPostEffectShader::BuildRuntime() {
  const S_COUNTS& c = m_counts;
  u64 params = 0, textures = 0;
  for (u32 t = 0; t < c.techniques; ++t) {
    const u32 passes = LoadLe16(Technique(t) + 10);
    for (u32 i = 0; i < c.params; ++i) params += CountUses(UseItem(m_tables.paramUse, t, c.params, i), passes);
    for (u32 i = 0; i < c.references; ++i)
      textures += CountUses(UseItem(m_tables.textureUse, t, c.references, i), passes);
  }
  // The block holds bindings, passes, used parameters and used textures, in that order. The arrays
  // containing pointers come first and the ones needing only 4-byte alignment last, so no padding
  // is needed between them.
  const u64 bindingBytes = u64{c.samplers} * sizeof(S_TEXTURE_BINDING*);
  const u64 passBytes = u64{c.passes} * sizeof(S_POST_EFFECT_PASS);
  const u64 paramBytes = params * sizeof(S_POST_EFFECT_USED_PARAM);
  const u64 size = bindingBytes + passBytes + paramBytes + textures * sizeof(S_POST_EFFECT_USED_TEXTURE);
  const S_ALLOCATION_INFO info = AllocInfo(kAllocTagPostEffect);
  // Zeroing is relied on: it gives null shaders and bindings, and empty lists for passes the loop
  // below does not visit.
  m_runtime = m_allocator->AllocAlignedZeroed(size + 1, 16, &info);
  if (!m_runtime) return false;
  u8* block = static_cast<u8*>(m_runtime);
  m_bindings = reinterpret_cast<S_TEXTURE_BINDING**>(block);
  m_passes = reinterpret_cast<S_POST_EFFECT_PASS*>(block + bindingBytes);
  auto* usedParams = reinterpret_cast<S_POST_EFFECT_USED_PARAM*>(block + bindingBytes + passBytes);
  auto* usedTextures = reinterpret_cast<S_POST_EFFECT_USED_TEXTURE*>(block + bindingBytes + passBytes + paramBytes);

  for (u32 t = 0; t < c.techniques; ++t) {
    const u32 first = LoadLe16(Technique(t) + 8), passes = LoadLe16(Technique(t) + 10);
    // Passes beyond the masks use nothing: their lists stay empty.
    for (u32 p = 0; p < passes && p < kMaskPasses; ++p) {
      S_POST_EFFECT_PASS& pass = m_passes[first + p];
      // Lists follow one another in the shared array. If pass 0 uses parameters 1 and 4 and pass 1
      // uses 4, the array holds 1, 4, 4 and pass 1 starts at its third element with a count of 1.
      pass.params = usedParams;
      for (u32 i = 0; i < c.params; ++i)
        if (UsesPass(UseItem(m_tables.paramUse, t, c.params, i), p))
          *usedParams++ = {static_cast<u16>(i), 0, LoadLe32(Param(i) + 20), 0, 0};
      pass.paramCount = static_cast<u32>(usedParams - pass.params);
      pass.textures = usedTextures;
      for (u32 i = 0; i < c.references; ++i)
        if (UsesPass(UseItem(m_tables.textureUse, t, c.references, i), p))
          *usedTextures++ = {static_cast<u16>(i), 0, 0};
      pass.textureCount = static_cast<u32>(usedTextures - pass.textures);
    }
  }
  return true;
}

const char* CPostEffectShader::String(u32 offset) const {
  return offset < m_stringSize ? reinterpret_cast<const char*>(m_data + m_tables.strings + offset) : nullptr;
}

void CPostEffectShader::SetSizeOverride(u32 width, u32 height) {
  m_sizeOverride = true;
  m_overrideWidth = width;
  m_overrideHeight = height;
}

bool CPostEffectShader::GetSizeOverride(u32* width, u32* height) const {
  if (!m_sizeOverride) return false;
  *width = m_overrideWidth;
  *height = m_overrideHeight;
  return true;
}

void CPostEffectShader::GetBaseSize(u32* width, u32* height) const {
  if (GetSizeOverride(width, height)) return;
  *width = m_context->GetWidth();
  *height = m_context->GetHeight();
}

bool CPostEffectShader::GetParamInfo(u32 index, S_POST_EFFECT_PARAM_INFO* out) const {
  if (index >= m_counts.params) return false;
  const u8* p = Param(index);
  // A parameter that is not exposed leaves the output untouched, but GetParamValue and
  // SetParamValueByHash still reach it.
  if (p[28] == 0) return false;
  out->name = String(LoadLe32(p));
  // The word at 12 decides whether the semantic offset at 4 counts, because offset 0 is itself a
  // valid place in the string table.
  out->semantic = LoadLe32(p + 12) ? String(LoadLe32(p + 4)) : nullptr;
  out->nameHash = LoadLe32(p + 8);
  out->type = LoadLe32(p + 20);
  out->count = p[26];
  out->carriedWord = LoadLe32(p + 16);
  out->carriedBytes[0] = p[24];
  out->carriedBytes[1] = p[25];
  out->carriedBytes[2] = p[27];
  out->registerBelowLimit = LoadLe32(p + 32) < 65535;
  out->valueSize = LoadLe32(p + 36);
  return true;
}

u8* CPostEffectShader::GetParamValue(u32 index, u32* size) const {
  if (index >= m_counts.params) return nullptr;
  if (size) *size = LoadLe32(Param(index) + 36);
  // Points into the loaded block itself, so writing through it changes the shader's current value
  // and the file's default is gone. The pointer lasts as long as the shader.
  return m_data + m_tables.defaults + LoadLe32(Param(index) + 40);
}

u32 CPostEffectShader::GetParamNameHash(u32 index) const {
  return index < m_counts.params ? LoadLe32(Param(index) + 8) : 0;
}

bool CPostEffectShader::GetTechniqueInfo(u32 index, S_POST_EFFECT_TECHNIQUE_INFO* out) const {
  if (index >= m_counts.techniques) return false;
  out->name = String(LoadLe32(Technique(index)));
  out->firstPass = LoadLe16(Technique(index) + 8);
  out->passCount = LoadLe16(Technique(index) + 10);
  return true;
}

bool CPostEffectShader::GetSamplerInfo(u32 index, S_POST_EFFECT_SAMPLER_INFO* out) const {
  if (index >= m_counts.samplers) return false;
  const u8* s = Sampler(index);
  out->name = String(LoadLe32(s));
  out->semantic = LoadLe32(s + 12) ? String(LoadLe32(s + 4)) : nullptr;
  out->nameHash = LoadLe32(s + 8);
  out->kind = LoadLe32(s + 16);
  out->hasDescription = LoadLe16(s + 20) != kPostEffectNoId;
  return true;
}

bool CPostEffectShader::GetSamplerDescription(u32 index, S_POST_EFFECT_TEXTURE_DESC* out) const {
  if (index >= m_counts.samplers) return false;
  const u32 description = LoadLe16(Sampler(index) + 20);
  if (description == kPostEffectNoId) return false;
  const u8* d = m_data + m_tables.descriptions + u64{description} * kDescriptionSize;
  out->format = LoadLe32(d);
  out->width = LoadLe32(d + 4);
  out->height = LoadLe32(d + 8);
  std::memcpy(&out->widthScale, d + 12, 4);
  std::memcpy(&out->heightScale, d + 16, 4);
  std::memcpy(out->options, d + 20, 3);
  return true;
}

bool CPostEffectShader::FindSamplerDescription(const char* name, S_POST_EFFECT_TEXTURE_DESC* out) const {
  const u32 hash = PostEffectNameHash(name);
  for (u32 i = 0; i < m_counts.samplers; ++i)
    if (LoadLe32(Sampler(i) + 8) == hash) return GetSamplerDescription(i, out);
  return false;
}

u32 CPostEffectShader::CountSamplersOfKind(u32 kind) const {
  u32 n = 0;
  for (u32 i = 0; i < m_counts.samplers; ++i) n += LoadLe32(Sampler(i) + 16) == kind;
  return n;
}

bool CPostEffectShader::SetParamValueByHash(const char* name, const void* data, u32 size) {
  const u32 hash = PostEffectNameHash(name);
  bool written = false;
  for (u32 i = 0; i < m_counts.params; ++i) {
    u32 valueSize = 0;
    u8* value = GetParamValue(i, &valueSize);
    // A 12-byte write into a 16-byte value replaces its first 12 bytes and leaves the last 4
    // alone; an 8-byte value of the same name is skipped. The search goes on, since several
    // parameters may share a hash.
    if (LoadLe32(Param(i) + 8) != hash || valueSize < size) continue;
    std::memcpy(value, data, size);
    written = true;
  }
  return written;
}

u32 CPostEffectShader::GetTextureReferenceSampler(u32 reference) const {
  return reference < m_counts.references ? LoadLe32(ReferenceB(reference)) : kPostEffectUnset;
}

u32 CPostEffectShader::GetFirstUsedSampler(u32 pass) const {
  // Lists are filled in ascending order, so entry 0 is the lowest-numbered texture reference the
  // pass uses.
  return pass < m_counts.passes && m_passes[pass].textureCount > 0
             ? GetTextureReferenceSampler(m_passes[pass].textures[0].reference)
             : kPostEffectUnset;
}

const char* CPostEffectShader::GetFunctorName(u32 pass) const {
  // Name and arguments come from the functor record with the same number as the pass, whereas
  // target settings go through the link in the pass record (LinkedFunctor). The two can be
  // different records.
  const char* name = pass < m_counts.functors ? String(LoadLe32(Functor(pass))) : nullptr;
  return name ? name : "";
}

void CPostEffectShader::GetFunctorArgs(u32 pass, f32 out[kFunctorArgCount]) const {
  if (pass < m_counts.functors)
    std::memcpy(out, Functor(pass) + 4, kFunctorArgCount * 4);
  else
    std::memset(out, 0, kFunctorArgCount * 4);
}

i32 CPostEffectShader::GetGlobalPass(u32 technique, u32 pass) const {
  // Turns a pass number within a technique into one for the whole file: if the technique starts at
  // 3 and has 2 passes, pass 1 gives 4 and pass 2 gives -1.
  if (technique >= m_counts.techniques || pass >= LoadLe16(Technique(technique) + 10)) return -1;
  return LoadLe16(Technique(technique) + 8) + static_cast<i32>(pass);
}

u8* CPostEffectShader::LinkedFunctor(u32 pass) const {
  // An out-of-range pass is treated like one without a link; stored links were checked against the
  // functor count at load.
  const u32 link = pass < m_counts.passes ? LoadLe16(PassRecord(pass) + 22) : kPostEffectNoId;
  return link == kPostEffectNoId ? nullptr : Functor(link);
}

bool CPostEffectShader::GetPassTarget(u32 technique, u32 pass, S_POST_EFFECT_PASS_TARGET* out) const {
  const i32 global = GetGlobalPass(technique, pass);
  const u8* f = global < 0 ? nullptr : LinkedFunctor(static_cast<u32>(global));
  if (!f) return false;
  out->targetId = LoadLe16(f + 20);
  out->sourceId = LoadLe16(f + 22);
  out->clearColour = LoadLe32(f + 24);
  out->clear = f[28];
  out->clearOnce = f[29];
  for (u32 i = 0; i < 2; ++i) {
    // Borders are signed 16-bit values, so the cast has to come before widening: 0xFFFE becomes
    // -2, not 65534.
    out->destinationBorder[i] = static_cast<i16>(LoadLe16(f + 32 + 2 * i));
    out->sourceBorder[i] = static_cast<i16>(LoadLe16(f + 36 + 2 * i));
  }
  out->offsetParam = LoadLe32(f + 40);
  std::memcpy(out->options, f + 44, 4);
  return true;
}

i32 CPostEffectShader::GetPassTargetId(u32 technique, u32 pass) const {
  S_POST_EFFECT_PASS_TARGET target;
  // A linked record whose target id is 65535 yields 65535 here; -1 only means that there is no
  // such pass or no linked record.
  return GetPassTarget(technique, pass, &target) ? static_cast<i32>(target.targetId) : -1;
}

u32 CPostEffectShader::GetPassVertexShaderIndex(u32 pass) const {
  return pass < m_counts.passes ? LoadLe32(PassRecord(pass) + 12) : kPostEffectUnset;
}

u32 CPostEffectShader::GetPassPixelShaderIndex(u32 pass) const {
  return pass < m_counts.passes ? LoadLe32(PassRecord(pass) + 16) : kPostEffectUnset;
}

void CPostEffectShader::SetPassShaders(u32 pass, CPostEffectVertexShader* vertexShader,
                                       CDX11HLPixelShader* pixelShader) {
  if (pass >= m_counts.passes) return;
  S_POST_EFFECT_PASS& p = m_passes[pass];
  // New references are taken before old ones are dropped, so setting the shader a pass already
  // holds cannot destroy it in between. Null clears that stage. Handles and slots found earlier
  // are not refreshed, so ResolveRegisters has to run afterwards.
  if (vertexShader) AddResourceRef(vertexShader);
  if (pixelShader) AddResourceRef(pixelShader);
  if (p.vertexShader) ReleaseResourceRef(p.vertexShader);
  if (p.pixelShader) ReleaseResourceRef(p.pixelShader);
  p.vertexShader = vertexShader;
  p.pixelShader = pixelShader;
}

// Looks up each used parameter and texture by name in the shaders the pass holds now. It
// overwrites earlier handles and may be run again after SetPassShaders.
void CPostEffectShader::ResolveRegisters() {
  for (u32 p = 0; p < m_counts.passes; ++p) {
    S_POST_EFFECT_PASS& pass = m_passes[p];
    CDX11HLVertexShader* vs = pass.vertexShader ? pass.vertexShader->GetDeviceShader() : nullptr;
    for (u32 i = 0; i < pass.paramCount; ++i) {
      S_POST_EFFECT_USED_PARAM& used = pass.params[i];
      const char* name = String(LoadLe32(Param(used.index)));
      used.type = LoadLe32(Param(used.index) + 20);
      // A handle of 0 means the stage has no shader or the parameter has no name; either stage may
      // lack a constant the other has.
      used.pixelHandle = pass.pixelShader && name ? pass.pixelShader->FindConstant(name) : 0;
      used.vertexHandle = vs && name ? vs->FindConstant(name) : 0;
      // The element count is taken from the pixel shader's constant when there is one, else from
      // the vertex shader's. With neither, the count keeps its previous value, which is 0 after
      // loading.
      if (const u32 handle = used.pixelHandle ? used.pixelHandle : used.vertexHandle)
        used.count = static_cast<u16>(ConstantElements(handle));
    }
    for (u32 i = 0; i < pass.textureCount; ++i) {
      S_POST_EFFECT_USED_TEXTURE& used = pass.textures[i];
      u32 slot = 0;
      const char* name = String(LoadLe32(ReferenceA(used.reference)));
      // Textures are looked up in the pixel shader alone. The slot only has meaning when found is
      // set, since 0 is also its starting value.
      used.found = pass.pixelShader && pass.pixelShader->FindSamplerSlot(name, &slot);
      used.slot = slot;
    }
  }
}

}  // namespace orgl
