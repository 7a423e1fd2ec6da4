/*
 * Loads three shader files for each stage material, borrows a matching shadow shader, and stores
 * them in one flat array of records indexed by bank and id. Create goes through the ids in order;
 * SetupMaterial loads one id, and FillRecord caches its state-block and parameter indexes so that
 * later broadcasts need no name lookup. Each filled record owns one shader reference, which
 * Destroy gives back before it unbinds the scene's names and drops the scene. Shadow shaders are
 * shared between materials, so a broadcast can reach the same shader several times.
 */
#include "game/stage/stage_material_table.h"

#include <cassert>

#include <utility>

#include "engine/core/byte_order.h"
#include "engine/core/stream.h"
#include "engine/environment/vegetation_shaders.h"
#include "engine/gfx/device.h"
#include "engine/scene/mesh_streams.h"
#include "engine/scene/scene.h"
#include "engine/shader/pb_shader.h"
#include "engine/shader/shader_accessory.h"
#include "engine/shader/shader_file.h"
#include "game/data/game_data_files.h"
#include "game/stage/stage_grass.h"

using orgl::CShader;

namespace {

constexpr u32 kTableTag = 45;
// Counted in 32-bit words: word 8 starts at byte 32, so an entry needs at least 36 bytes to hold
// it.
constexpr u32 kAltFlagWord = 8;

// Returns its argument so a reference can be taken inside a call, as SetupMaterial does for shadow
// shaders.
CShader* AddRef(CShader* shader) {
  orgl::AddResourceRef(shader);
  return shader;
}

// Accepts null, so a partly loaded set or an empty record can be released without a check at the
// call.
void Release(CShader* shader) {
  if (shader) orgl::ReleaseResourceRef(shader);
}

// The shader's physically based base by record kind: the three classes keep
// their parameter object at different places.
void SetPhysicallyBasedParameter(CShader* shader, u32 kind, orgl::CPhysicallyBasedShaderParameter* parameter) {
  // The casts are unchecked: kind must name the class the shader was created as. Kinds 0 and 32
  // match no branch and do nothing.
  if (kind & eSTAGE_MATERIAL_STANDARD)
    static_cast<orgl::CPhysicallyBasedStandardShader*>(shader)->SetShaderParameter(parameter);
  else if (kind & eSTAGE_MATERIAL_TREE)
    static_cast<orgl::CPhysicallyBasedTreeShader*>(shader)->SetShaderParameter(parameter);
  else if (kind & eSTAGE_MATERIAL_GRASS)
    static_cast<orgl::CPhysicallyBasedGrassShader*>(shader)->SetShaderParameter(parameter);
}

u32 OwnParameterIndex(const CShader* shader, const char* name) {
  // A shader without its own table, or with a table that lacks the name, gives the same "absent"
  // value, so callers test for one case.
  if (!shader->m_ownTable) return kStageNoParameter;
  const i32 index = orgl::CShaderParameterTable::FindNameIndex(shader->m_ownTable->m_list, name);
  return index < 0 ? kStageNoParameter : u32(index);
}

}  // namespace

// Position is identity here: inserting a row shifts the ids after it, and SetupMaterial names ids
// 69 and 75 directly (rows 5 and 11, the two with shadow material 29).
const StageMaterialRow kStageMaterialRows[kStageMaterialCount] = {
    {"ObjectPBB", eSTAGE_MATERIAL_STANDARD, {10756, 10772, 10789}, 26},
    {"ObjectPBB-N", eSTAGE_MATERIAL_STANDARD, {10757, 10773, 10790}, 26},
    {"ObjectPBB-EmN", eSTAGE_MATERIAL_STANDARD, {10758, 10774, 10791}, 26},
    {"ObjectPBB-NT0Tn", eSTAGE_MATERIAL_STANDARD, {10759, 10775, 10792}, 26},
    {"PBSTRBR-N", eSTAGE_MATERIAL_TREE, {10760, 10776, 10793}, 28},
    {"PBSTRCP-N", eSTAGE_MATERIAL_TREE, {10761, 10777, 10794}, 29},
    {"PBSTRFR-N", eSTAGE_MATERIAL_TREE, {10762, 10778, 10795}, 30},
    {"PBSGRASS2-N", eSTAGE_MATERIAL_GRASS, {10763, 10779, 10796}, 26},
    {"ObjectPBB-Lm", eSTAGE_MATERIAL_STANDARD, {10766, 10782, 10799}, 26},
    {"ObjectPBB-LmN", eSTAGE_MATERIAL_STANDARD, {10767, 10783, 10800}, 26},
    {"PBSTRBR-LmN", eSTAGE_MATERIAL_TREE, {10768, 10784, 10801}, 28},
    {"PBSTRCP-LmN", eSTAGE_MATERIAL_TREE, {10769, 10785, 10802}, 29},
    {"PBSTRFR-LmN", eSTAGE_MATERIAL_TREE, {10770, 10786, 10803}, 30},
    {"PBB-CN", eSTAGE_MATERIAL_STANDARD, {10771, 10787, 10804}, 27},
};

// Must hold each id from 64 to 77 once. RegisterStageShaderNames subtracts 64 and indexes the rows
// without a range check.
const u32 kStageMaterialNameOrder[kStageMaterialCount] = {64, 65, 66, 67, 68, 69, 70, 71, 77, 72, 73, 74, 75, 76};

// Overwrites every field without looking at the old contents. A null shader is accepted and gives
// a record with both state blocks at -1 and all parameters absent.
StageMaterialRecord* BuildStageMaterialRecord(StageMaterialRecord* record, CShader* shader, u32 kind) {
  record->shader = shader;
  record->kind = kind;
  record->stateBlockPlain = -1;
  record->stateBlockAlt = -1;
  const orgl::CShaderFile* file = shader ? shader->m_file : nullptr;
  const u32 count = file ? file->GetStateBlockCount(CShader::eSB_LIGHTING) : 0;
  // Entries come through the file's checked accessor: a record it cannot
  // give (count past the table) ends the walk.
  if (count > 0 && file->GetStateBlockSize(CShader::eSB_LIGHTING) >= 4 * (kAltFlagWord + 1)) {
    // Later entries overwrite earlier ones, so the last of each sort wins: flags 0, 1, 0, 1 leave
    // plain at 2 and alt at 3.
    for (u32 i = 0; i < count; ++i) {
      const u8* entry = file->GetStateBlock(CShader::eSB_LIGHTING, i);
      if (!entry) break;
      (orgl::LoadLe32(entry + 4 * kAltFlagWord) != 0 ? record->stateBlockAlt : record->stateBlockPlain) = i32(i);
    }
  }
  // When only one sort exists, the other borrows its index: flags 1, 1, 1 give 2 for both. After
  // this step the two are either both valid or both -1.
  if (record->stateBlockPlain == -1)
    record->stateBlockPlain = record->stateBlockAlt;
  else if (record->stateBlockAlt == -1)
    record->stateBlockAlt = record->stateBlockPlain;
  // These are indexes into the shader's own table, found once here; the Set...All methods use them
  // without looking the name up again.
  record->paramPattern = shader ? OwnParameterIndex(shader, "mW2Pt") : kStageNoParameter;
  record->paramPatternFactor = shader ? OwnParameterIndex(shader, "fPtn") : kStageNoParameter;
  record->paramEmissive = shader ? OwnParameterIndex(shader, "emGScl") : kStageNoParameter;
  return record;
}

void RegisterStageShaderNames(orgl::CScene* scene) {
  if (!scene) return;
  for (u32 id : kStageMaterialNameOrder) scene->SetResourceName(id, kStageMaterialRows[id - kStageMaterialFirst].name);
}

void UnbindStageShaderNames(orgl::CScene* scene) {
  if (!scene) return;
  // Hash 0 is the unbound state. The order of clearing does not matter, so this simply counts up.
  for (u32 id = kStageMaterialFirst; id <= kStageMaterialLast; ++id) scene->SetResourceNameHash(id, 0);
}

CStageMaterialTable* CStageMaterialTable::Create(const StageMaterialSetup& setup, orgl::IMemoryAllocator* allocator) {
  assert(allocator);
  CStageMaterialTable* table = orgl::NewObject<CStageMaterialTable>(allocator, kTableTag);
  if (!table) return nullptr;
  // Set before anything can fail: LoadShader allocates through it and Destroy deletes the table
  // with it.
  table->m_allocator = allocator;
  bool built = false;
  if (setup.scene && setup.renderSetup) {
    // m_scene is set together with the reference, and Destroy uses it to tell whether there are
    // names to unbind and a reference to drop. A setup refused by the test above leaves it null.
    orgl::AddResourceRef(setup.scene);
    table->m_scene = setup.scene;
    RegisterStageShaderNames(setup.scene);
    built = true;
    // Stops at the first id that fails; the ones already filled are undone by Destroy below.
    for (u32 id = kStageMaterialFirst; built && id <= kStageMaterialLast; ++id) built = table->SetupMaterial(id, setup);
  }
  if (built) return table;
  Destroy(table);
  return nullptr;
}

void CStageMaterialTable::Destroy(CStageMaterialTable* table) {
  if (!table) return;
  table->ReleaseRecords();
  if (table->m_scene) {
    // The names are cleared while the scene reference is still held, since dropping it may end the
    // scene.
    UnbindStageShaderNames(table->m_scene);
    orgl::ReleaseResourceRef(table->m_scene);
    table->m_scene = nullptr;
  }
  orgl::DeleteObject(table->m_allocator, table);
}

void CStageMaterialTable::ReleaseRecords() {
  // Visits all 4 * 256 = 1024 slots, not just the stage ids, because InstallRecord may have filled
  // others.
  for (StageMaterialRecord& r : m_records) {
    Release(r.shader);
    r = {};
  }
  // These pointers belong to the shaders just released, so they are cleared without a release of
  // their own.
  for (auto& bank : m_lightMaps)
    for (orgl::CShaderAccessory*& a : bank) a = nullptr;
}

bool CStageMaterialTable::SetupMaterial(u32 id, const StageMaterialSetup& setup) {
  const StageMaterialRow& row = kStageMaterialRows[id - kStageMaterialFirst];
  CShader* loaded[3] = {};
  // All three files are tried even if the first fails, which is why the failure path below
  // releases the other two. Positions 0, 1 and 2 go to banks 0, 2 and 3.
  for (u32 i = 0; i < 3; ++i) loaded[i] = LoadShader(setup.scene, row.files[i], row.kind);
  CShader* shadow = setup.shadows ? setup.shadows->GetShadowShader(row.shadowMaterial) : nullptr;
  // Only bank 0 is required. The shadow shader needs no release here, as no reference to it has
  // been taken yet.
  if (!loaded[0]) {
    Release(loaded[1]);
    Release(loaded[2]);
    return false;
  }
  FillRecord(0, id, loaded[0], row.kind, true);
  if (shadow) {
    // These two ids get kind 32 instead of 0. Neither value shares a bit with the standard, tree
    // or grass kinds, so both stay out of the parameter and grass broadcasts.
    const bool canopy = id == 69 || id == 75;
    FillRecord(kStageShadowBank, id, AddRef(shadow), canopy ? eSTAGE_MATERIAL_CANOPY_SHADOW : eSTAGE_MATERIAL_SHADOW,
               false);
  }
  // A failed load for bank 2 or 3 just leaves that record empty; the material still counts as set
  // up.
  if (loaded[1]) FillRecord(2, id, loaded[1], row.kind, true);
  if (loaded[2]) FillRecord(3, id, loaded[2], row.kind, true);
  return true;
}

// Takes over the caller's reference on the shader.
void CStageMaterialTable::FillRecord(u32 bank, u32 id, CShader* shader, u32 kind, bool lightMap) {
  // Bank 2, id 73 lands at 2 * 256 + 73 = 585.
  StageMaterialRecord& record = m_records[bank * kStageMaterialIds + id];
  // Overwriting a filled record would lose the reference it holds.
  assert(!record.shader && "a record is filled once");
  BuildStageMaterialRecord(&record, shader, kind);
  // The shader is dereferenced here, so it must not be null when lightMap is true. The light-map
  // array covers only ids 64 to 77, unlike the records.
  if (lightMap) m_lightMaps[bank][id - kStageMaterialFirst] = shader->FindAccessory("LightMap");
}

CShader* CStageMaterialTable::LoadShader(orgl::CScene* scene, u32 fileId, u32 kind) const {
  IGameDataFileSource* source = GetGameDataFileSource();
  if (!source || !scene) return nullptr;
  u32 size = 0;
  void* bytes = source->LoadLinkDataFile(fileId, nullptr, &size, source->IsLinkDataFileCompressed(fileId));
  if (!bytes) return nullptr;
  orgl::CByteArrayInputStream stream;
  stream.Open(bytes, 0, size);
  CShader* shader = nullptr;
  // An empty file skips parsing but still falls through to the clean-up, so its buffer is freed.
  orgl::CShaderFile* file = size > 0 ? orgl::CShaderFile::Load(&stream, m_allocator, source->GetFileHeap()) : nullptr;
  // A file with another tag is released in the last branch and the result stays null, the same
  // answer as for a file that could not be loaded.
  if (file && file->Word(orgl::CShaderFile::kMagic) == orgl::FourCC("_S2G")) {
    orgl::CDX11GraphicsDevice* device = scene->m_device;
    // Compares for equality, not by bit: any kind other than exactly tree or grass makes a
    // standard shader.
    if (kind == eSTAGE_MATERIAL_TREE)
      shader = orgl::CreateShader<orgl::CPhysicallyBasedTreeShader>(device, file, 0, nullptr, m_allocator, true);
    else if (kind == eSTAGE_MATERIAL_GRASS)
      shader = orgl::CreateShader<orgl::CPhysicallyBasedGrassShader>(device, file, 0, nullptr, m_allocator, true);
    else
      shader = orgl::CreateShader<orgl::CPhysicallyBasedStandardShader>(device, file, 0, nullptr, m_allocator, true);
  } else if (file) {
    orgl::ReleaseOwnedResource(file);
  }
  stream.Close();
  // The stream reads from this buffer, so it is closed first. Both steps run whether or not a
  // shader was made.
  source->GetFileHeap()->Free(bytes);
  return shader;
}

// This and the two loaders below do not record the shader in the table, so Destroy will not
// release it; the caller must, unless InstallRecord takes the reference over.
CShader* CStageMaterialTable::LoadStageObjectShader(orgl::CScene* scene, u32 fileId) const {
  return LoadShader(scene, fileId, eSTAGE_MATERIAL_STANDARD);
}
CShader* CStageMaterialTable::LoadStageTreeShader(orgl::CScene* scene, u32 fileId) const {
  return LoadShader(scene, fileId, eSTAGE_MATERIAL_TREE);
}
CShader* CStageMaterialTable::LoadStageGrassShader(orgl::CScene* scene, u32 fileId) const {
  return LoadShader(scene, fileId, eSTAGE_MATERIAL_GRASS);
}

bool CStageMaterialTable::PrepareMesh(u32 material, orgl::CModelData*, const orgl::S_MODEL_MESH& mesh, u8* inputLayout,
                                      u8* technique) {
  CShader* shader = GetRecord(0, material).shader;
  // GetRecord answers an out-of-range id with record 0, so the id needs its own check; otherwise a
  // shader installed at id 0 would be taken for it.
  if (!shader || material >= kStageMaterialIds) return false;
  // A mesh the shader cannot take keeps both indexes unset and still draws
  // through its material's record.
  (void)orgl::PrepareMeshStreams(shader, mesh, inputLayout, technique);
  return true;
}

void CStageMaterialTable::SwapLightMapSlots() { std::swap(m_lightMapSlots[0], m_lightMapSlots[1]); }

void CStageMaterialTable::SetTextureAll(u32 id, const orgl::S_TEXTURE_BINDING* texture) {
  for (StageMaterialRecord& r : m_records)
    if (r.shader) r.shader->SetTextureParameter(id, texture, nullptr);
}

void CStageMaterialTable::SetPatternParamsAll(const orgl::S_FLOAT_MATRIX44& matrix, f32 factor) {
  for (StageMaterialRecord& r : m_records) {
    // A shader may have either pattern constant without the other, so each index is tested
    // separately.
    if (!r.shader || !r.shader->m_ownTable) continue;
    if (r.paramPattern != kStageNoParameter) r.shader->m_ownTable->SetShaderConstantMatrix(r.paramPattern, &matrix.m[0][0]);
    if (r.paramPatternFactor != kStageNoParameter)
      r.shader->m_ownTable->SetShaderConstantFloat(r.paramPatternFactor, factor);
  }
}

void CStageMaterialTable::SetEmissiveScaleAll(f32 value) {
  for (StageMaterialRecord& r : m_records)
    if (r.shader && r.shader->m_ownTable && r.paramEmissive != kStageNoParameter)
      r.shader->m_ownTable->SetShaderConstantFloat(r.paramEmissive, value);
}

void CStageMaterialTable::SetShaderParameterAll(orgl::CPhysicallyBasedShaderParameter* parameter) {
  // The mask is 1 | 2 | 4 = 7, so shadow kinds 0 and 32 both give 0 and are skipped.
  constexpr u32 kPhysicallyBased = eSTAGE_MATERIAL_STANDARD | eSTAGE_MATERIAL_TREE | eSTAGE_MATERIAL_GRASS;
  for (StageMaterialRecord& r : m_records)
    if (r.shader && (r.kind & kPhysicallyBased)) SetPhysicallyBasedParameter(r.shader, r.kind, parameter);
}

void CStageMaterialTable::SelectStateBlocks(bool alternative) {
  for (u32 id = 0; id < kStageMaterialIds; ++id) {
    // No bank offset is added, so this index reaches bank 0 only.
    StageMaterialRecord& r = m_records[id];
    if (!r.shader || !r.shader->m_file) continue;
    const u32 count = r.shader->m_file->GetStateBlockCount(CShader::eSB_LIGHTING);
    const i32 index = alternative ? r.stateBlockAlt : r.stateBlockPlain;
    // The index was cached when the record was built and is checked again against the file's
    // current count; -1 means the file offered no usable entry.
    if (count == 0 || index < 0 || u32(index) >= count) continue;
    // Selecting the block that is already active is skipped.
    if (u32(index) != r.shader->m_indices[CShader::eSB_LIGHTING]) r.shader->SetStateBlock0(u32(index));
  }
}

void CStageMaterialTable::ApplyGrassField(const CStageGrassField* field) {
  if (!field) return;
  // The grass cast relies on kind matching the real class. LoadShader ensures that for loaded
  // shaders; a caller of InstallRecord has to ensure it.
  for (StageMaterialRecord& r : m_records)
    if (r.shader && (r.kind & eSTAGE_MATERIAL_GRASS))
      field->ApplyToShader(static_cast<orgl::CPhysicallyBasedGrassShader*>(r.shader));
}
