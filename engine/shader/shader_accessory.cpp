/*
 * Keeps a hash-sorted global list of accessory creators, turns a shader file's accessory
 * descriptions into a linked chain, and completes the shader that runs it. Creation goes in a
 * fixed order: MeasureShaderLayout sizes one block, AllocateShaderMemory supplies it, CreateChain
 * fills the accessory part, and FinishShader resolves parameters, collects tables and initializes
 * the shader. Measuring and building look creators up separately, so the registered creators must
 * stay the same between the two. Afterwards the chain walkers follow the same m_next links.
 */
#include "engine/shader/shader_accessory.h"

#include <cassert>
#include <cstring>

#include "engine/core/byte_order.h"
#include "engine/core/system.h"
#include "engine/shader/shader_state_manager.h"

namespace orgl {

namespace {

CShaderAccessoryCreator* g_firstCreator = nullptr;

// Rounds up to a multiple of 16: 0 stays 0, 1 and 16 give 16, 17 gives 32.
constexpr u64 Align16(u64 n) { return (n + 15) & ~u64{15}; }

}  // namespace

// The sum wraps modulo 2^32. The cast to signed char gives bytes above 127 the same negative value
// whether plain char is signed or not.
u32 HashAccessoryName(const char* name) {
  u32 h = 0;
  for (const char* c = name; *c; ++c) h = h * 27 + u32(i32(static_cast<signed char>(*c)));
  return h;
}

// ---- creators ----------------------------------------------------------------------------------------

CShaderAccessoryCreator::CShaderAccessoryCreator(const char* name) : m_hash(HashAccessoryName(name)), m_name(name) {
  // Before the first creator of an equal or greater hash: among equal
  // hashes the newest comes first.
  CShaderAccessoryCreator** at = &g_firstCreator;
  while (*at && (*at)->m_hash < m_hash) at = &(*at)->m_next;
  // Take over the successor before overwriting the link that holds it. `at` is either the list
  // head or a predecessor's m_next, so inserting at the front needs no special case.
  m_next = *at;
  *at = this;
}

// Unlinks the creator so that later lookups cannot reach a destroyed object.
CShaderAccessoryCreator::~CShaderAccessoryCreator() {
  for (CShaderAccessoryCreator** at = &g_firstCreator; *at; at = &(*at)->m_next)
    if (*at == this) {
      *at = m_next;
      return;
    }
}

const CShaderAccessoryCreator* CShaderAccessoryCreator::First() { return g_firstCreator; }

// The ascending order lets the walk stop at the first greater hash, and the name comparison
// separates names that share one. The hash comes from the description and is not recomputed, so
// one that does not fit its name finds nothing.
const CShaderAccessoryCreator* FindAccessoryCreator(const S_SHADER_ACCESSORY_DESC& desc) {
  if (!desc.name) return nullptr;
  for (const CShaderAccessoryCreator* c = g_firstCreator; c && c->GetHash() <= desc.nameHash; c = c->Next())
    if (c->GetHash() == desc.nameHash && std::strcmp(c->GetName(), desc.name) == 0) return c;
  return nullptr;
}

// Options are 8-byte records, a little-endian hash and then its value: record 2 has its hash at
// byte 16 and its value at byte 20. Without a match *value keeps what it held.
bool FindAccessoryOption(const S_SHADER_ACCESSORY_DESC& desc, const char* option, u32* value) {
  if (!desc.options) return false;
  const u32 hash = HashAccessoryName(option);
  for (u32 i = 0; i < desc.optionCount; ++i)
    if (LoadLe32(desc.options + 8 * i) == hash) {
      *value = LoadLe32(desc.options + 8 * i + 4);
      return true;
    }
  return false;
}

u32 BoundTextureSlot(const CShader* shader, u32 id) {
  const i32 index = TextureBindingIndex(i32(id));
  if (index < 0) return CShader::kNoSlot;
  const u32 slot = shader->m_bindings.first[index].nameSlot;
  // A slot outside the texture range becomes kNoSlot too, so callers have one value to test.
  return slot < CShader::kTextureSlots ? slot : CShader::kNoSlot;
}

const S_CAMERA* ShaderCamera(const CShader* shader) {
  const CShaderStateManager* manager = shader->m_stateManager;
  if (!manager) return nullptr;
  const S_SCENE_ENVIRONMENT* environment = manager->GetEnvironment();
  // The scene's camera wins; the manager's default covers both a missing environment and one
  // without a camera.
  return environment && environment->camera ? environment->camera : &manager->m_defaultCamera;
}

// An option present with value 0 yields 0; the fallback stands in only for an absent one.
u32 AccessoryOptionOr(const S_SHADER_ACCESSORY_DESC& desc, const char* option, u32 fallback) {
  u32 value = fallback;
  return FindAccessoryOption(desc, option, &value) ? value : fallback;
}

// ---- accessories and chains --------------------------------------------------------------------------

bool CShaderAccessory::IsNamed(const char* name, u32 hash) const {
  return m_desc.nameHash == hash && m_desc.name && std::strcmp(m_desc.name, name) == 0;
}

// Must count exactly what CreateChain will place. Each size is rounded on its own: accessories of
// 40 and 64 bytes take 48 + 64 = 112.
bool CShaderAccessory::MeasureChain(const CShaderFile* file, u32* size, u32* constants) {
  u64 bytes = 0, slots = 0;
  for (u32 i = 0; i < file->GetAccessoryCount(); ++i) {
    S_SHADER_ACCESSORY_DESC d;
    if (!file->GetAccessory(i, &d)) return false;
    if (const CShaderAccessoryCreator* creator = FindAccessoryCreator(d)) {
      slots += creator->GetConstantCount(d);
      bytes += Align16(creator->GetAccessorySize(d));
    } else if (d.flags & 2) {
      return false;  // required
    }
  }
  // 0xFFFFFFF0 is the greatest multiple of 16 a u32 holds, so both narrowing casts below keep
  // their value.
  if (bytes > 0xFFFFFFF0u || slots > 0xFFFFFFFFu) return false;
  *size = u32(bytes);
  *constants = u32(slots);
  return true;
}

// `memory` needs the bytes MeasureChain reports for the file plus room for the extras, which
// MeasureChain does not count.
CShaderAccessory* CShaderAccessory::CreateChain(void* memory, const CShaderFile* file, u32 extraCount,
                                                const S_SHADER_ACCESSORY_DESC* extras) {
  u8* cursor = static_cast<u8*>(memory);
  CShaderAccessory* first = nullptr;
  CShaderAccessory* last = nullptr;
  auto add = [&](const S_SHADER_ACCESSORY_DESC& d) {
    const CShaderAccessoryCreator* creator = FindAccessoryCreator(d);
    const u32 size = creator ? creator->GetAccessorySize(d) : 0;
    // No creator or a zero size adds nothing to the measure either, so the cursor stays in step
    // with it.
    if (!size) return true;  // skipped
    CShaderAccessory* a = creator->Create(cursor, d);
    if (!a) return false;
    // These fields are set after construction, so an accessory's constructor must read the
    // description it is passed, not m_desc.
    a->m_next = nullptr;
    a->m_desc = d;
    (last ? last->m_next : first) = a;
    last = a;
    cursor += Align16(size);
    return true;
  };
  const u32 count = file ? file->GetAccessoryCount() : 0;
  for (u32 i = 0; i < count + extraCount; ++i) {
    S_SHADER_ACCESSORY_DESC d;
    if (i < count ? !file->GetAccessory(i, &d) : false) continue;
    // Extras follow the file's entries: with two in the file, i = 2 takes extras[0].
    if (!add(i < count ? d : extras[i - count])) {
      DestroyChain(first);
      return nullptr;
    }
  }
  return first;
}

// Each accessory receives its predecessor's node, so the returned last node leads back through the
// whole list to the class's own parameters.
const S_SHADER_PARAM_LIST* CShaderAccessory::ResolveChain(CShaderAccessory* chain, const S_SHADER_PARAM_LIST* list) {
  for (CShaderAccessory* a = chain; a; a = a->m_next) list = a->ResolveConstants(list);
  return list;
}

u32 CShaderAccessory::CollectChain(CShaderAccessory* chain, CShaderParameterTable** tables,
                                   IMemoryAllocator* allocator) {
  u32 n = 0;
  for (CShaderAccessory* a = chain; a; a = a->m_next) {
    CShaderParameterTable* table = a->Collect(allocator);
    if (!table) continue;
    // Tested after Collect, so accessories without a table never end the walk. The table that
    // finds no room stays with its accessory.
    if (n == CShader::kExtraTables) break;
    tables[n++] = table;
  }
  return n;
}

void CShaderAccessory::DestroyChain(CShaderAccessory* chain) {
  for (CShaderAccessory* a = chain; a;) {
    // Read the link before the destructor ends the object's life. Only destructors run here; the
    // memory belongs to the shader's block.
    CShaderAccessory* next = a->m_next;
    a->~CShaderAccessory();
    a = next;
  }
}

CShaderAccessory* CShaderAccessory::FindInChain(CShaderAccessory* chain, const char* name) {
  const u32 hash = HashAccessoryName(name);
  for (CShaderAccessory* a = chain; a; a = a->m_next)
    if (a->IsNamed(name, hash)) return a;
  return nullptr;
}

bool CShaderAccessory::ApplyChain(CShaderAccessory* chain, CShader* shader) {
  for (CShaderAccessory* a = chain; a; a = a->m_next)
    if (!a->InitParameters(shader)) return false;
  return true;
}

bool CShaderAccessory::BeginChain(CShaderAccessory* chain, CShader* shader) {
  for (CShaderAccessory* a = chain; a; a = a->m_next)
    if (!a->Begin(shader)) return false;
  return true;
}

// Runs in chain order, the same as BeginChain, not in reverse.
void CShaderAccessory::EndChain(CShaderAccessory* chain, CShader* shader) {
  for (CShaderAccessory* a = chain; a; a = a->m_next) a->End(shader);
}

void CShaderAccessory::UpdateChain(CShaderAccessory* chain, CShader* shader) {
  for (CShaderAccessory* a = chain; a; a = a->m_next) a->Commit(shader);
}

bool CShaderAccessory::QueryChain(CShaderAccessory* chain, CShader* shader) {
  bool result = true;
  // No early exit: each accessory is called even after one has answered false, and answers of
  // false, true give true.
  for (CShaderAccessory* a = chain; a; a = a->m_next) result = a->BindTextures(shader);
  return result;
}

bool CShaderAccessory::DispatchChain(CShaderAccessory* chain, u32 id, const S_TEXTURE_BINDING* value,
                                     CResource* texture, CShader* shader) {
  bool result = true;
  for (CShaderAccessory* a = chain; a; a = a->m_next) result = a->SetTextureParameter(id, value, texture, shader);
  return result;
}

// ---- creation ----------------------------------------------------------------------------------------

bool MeasureShaderLayout(const CShaderFile* file, u64 plainSize, u64 decoratedSize, const S_SHADER_PARAM_LIST* own,
                         S_SHADER_LAYOUT* out) {
  u32 accessoryBytes = 0, accessoryConstants = 0;
  if (!CShaderAccessory::MeasureChain(file, &accessoryBytes, &accessoryConstants)) return false;
  const u64 slots = u64{CShaderParameterTable::CountSlots(own)} + accessoryConstants;
  if (slots > CShaderParameterTable::kMaxSlots) return false;
  u64 stagePointers = 0;
  for (u32 s = 0; s < eSFS_COUNT; ++s) stagePointers += file->GetShaderCount(s);
  const u64 techniqueBytes =
      file->GetStateBlockCount(CShader::eSB_TECHNIQUE) ? 2 * u64{file->GetStateBlockSize(CShader::eSB_TECHNIQUE)} : 0;
  out->accessoryBytes = accessoryBytes;
  out->constants = u32(slots);
  // A file whose accessories take no bytes gets the plain object; CreateShader chooses the class
  // by the same accessoryBytes.
  out->accessories = Align16(accessoryBytes ? decoratedSize : plainSize);
  out->table = out->accessories + accessoryBytes;
  // Empty parts take no room. A plain object of 200 bytes with no slots, three 8-byte stage
  // pointers and no techniques puts accessories, table and stageTables at 208, and techniques and
  // total at 240.
  out->stageTables = out->table + (slots ? Align16(sizeof(CShaderParameterTable) + slots * sizeof(S_SHADER_PARAM)) : 0);
  out->techniques = out->stageTables + Align16(stagePointers * sizeof(S_SHADER_STAGE_BINDING*));
  out->total = out->techniques + Align16(techniqueBytes);
  return true;
}

// The allocator found is written back, so the caller can hand the same one on to FinishShader.
void* AllocateShaderMemory(IMemoryAllocator** allocator, u64 size) {
  if (!*allocator) *allocator = g_pSystem ? g_pSystem->GetAllocator() : nullptr;
  if (!*allocator) return nullptr;
  const S_ALLOCATION_INFO info = AllocInfo(kAllocTagShader);
  return (*allocator)->AllocZeroed(size, &info);
}

CShader* FinishShader(CShader* shader, CShaderAccessory* chain, const S_SHADER_LAYOUT& layout,
                      CDX11SynergisticGraphicsContext* context, CShaderFile* file, u32 extraCount,
                      CShaderParameterTable* const* extraTables, IMemoryAllocator* allocator, bool eager,
                      CShaderStateManager* stateManager, const S_SHADER_PARAM_LIST* own) {
  // The object starts its allocation: its Destroy frees the whole.
  u8* base = reinterpret_cast<u8*>(shader);
  // Set before the first possible fail(), which releases the shader.
  shader->m_allocator = allocator;
  auto fail = [&]() -> CShader* {
    ReleaseOwnedResource(shader);
    ReleaseOwnedResource(file);
    return nullptr;
  };
  // Bytes were measured but nothing was built: a creator refused its options.
  if (layout.accessoryBytes && !chain) return fail();
  const S_SHADER_PARAM_LIST* list = CShaderAccessory::ResolveChain(chain, own);
  CShaderParameterTable* tables[CShader::kExtraTables] = {};
  const u32 collected = CShaderAccessory::CollectChain(chain, tables, allocator);
  // Widened so that a huge extraCount cannot wrap: 1 + 0xFFFFFFFF would be 0 in 32 bits.
  if (collected + u64{extraCount} > CShader::kExtraTables) return fail();
  for (u32 i = 0; i < extraCount; ++i) tables[collected + i] = extraTables[i];
  // A creator may measure more than its accessory resolves (a billboard
  // counts a "Switch" its type ignores): that room stays unused.
  const u32 slots = CShaderParameterTable::CountSlots(list);
  // More slots than measured would run the own table into the stage tables behind it.
  if (slots > layout.constants) return fail();

  S_SHADER_STAGE_BINDING** stageTables[eSPS_COUNT];
  S_SHADER_STAGE_BINDING** cursor = reinterpret_cast<S_SHADER_STAGE_BINDING**>(base + layout.stageTables);
  // Each stage gets a consecutive slice: counts of 2 and 1 start the first three stages at
  // pointers 0, 2 and 3.
  for (u32 s = 0; s < eSPS_COUNT; ++s) {
    stageTables[s] = cursor;
    cursor += file->GetShaderCount(s);
  }
  void* techniques = layout.total > layout.techniques ? base + layout.techniques : nullptr;
  if (!shader->Initialize(context, allocator, file, slots ? base + layout.table : nullptr, slots ? list : nullptr,
                          collected + extraCount, tables, stageTables, techniques, stateManager))
    return fail();
  if (eager) {
    if (!shader->CreateStageShaders()) return fail();
    // Every stage shader exists: the bytecode is no longer needed.
    file->ReleaseBytecode();
  }
  ReleaseOwnedResource(file);  // the shader holds its own reference
  return shader;
}

}  // namespace orgl
