/*
 * Draws one mesh part, sub-mesh by sub-mesh, with or without its material. For each sub-mesh the
 * bone matrices come first, then the controller colours, the textures and the remaining
 * parameters; after that the shader is committed and the draws are submitted. The draw context
 * remembers what was last set, so that repeated state is skipped, and the matrix and colour checks
 * rely on the last shader being recorded after a submit. Table indices may carry a bit that leads
 * to the parent model's data, and a lookup that fails skips the sub-mesh or the part.
 */
#include "game/render/mesh_part_drawing.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>

#include "engine/gfx/buffer.h"
#include "engine/gfx/recording_context.h"
#include "engine/gfx/texture.h"
#include "engine/gfx/tex_context.h"
#include "engine/scene/mesh_submit.h"
#include "engine/scene/model_data.h"
#include "engine/shader/motion_blur_shader.h"
#include "engine/shader/shader.h"
#include "engine/shader/shader_state_manager.h"
#include "game/render/render_system.h"

CModelColorPalette* g_pModelColorPalette = nullptr;

// Holds no data. It gathers compile-time checks on the palette's byte offsets, so that inserting
// or resizing a field stops the build.
struct SModelColorPaletteLayout {
  static_assert(offsetof(CModelColorPalette, m_head) == 0);
  static_assert(offsetof(CModelColorPalette, m_tints) == 24);
  static_assert(offsetof(CModelColorPalette, m_gap) == 24 + 16 * CModelColorPalette::kTints);
  static_assert(offsetof(CModelColorPalette, m_a) == 1112);
  static_assert(offsetof(CModelColorPalette, m_m) == 1136);
};

CModelColorPalette::CModelColorPalette() {
  for (auto& m : m_m) m[0] = m[1] = m[2] = 1.0f;
}

// A count above kTints is cut, and `tints` must hold at least the rows that remain. Rows past the
// new count are not cleared.
void CModelColorPalette::SetTints(const f32 (*tints)[4], u32 count) {
  m_tintCount = std::min(count, kTints);
  std::memcpy(m_tints, tints, m_tintCount * sizeof(m_tints[0]));
}

namespace {
std::unique_ptr<CModelColorPalette> s_palette;
}  // namespace

// Returns a palette that is already installed, even one s_palette doesn't own. If the allocation
// fails the result is null, which the drawing code accepts: materials then stay untinted and
// controller colours are zero.
CModelColorPalette* CreateModelColorPalette() {
  if (g_pModelColorPalette) return g_pModelColorPalette;
  s_palette.reset(new (std::nothrow) CModelColorPalette);
  g_pModelColorPalette = s_palette.get();
  return g_pModelColorPalette;
}

void DestroyModelColorPalette() {
  if (!s_palette) return;
  // The global is cleared only when it points at the palette owned here, and before that palette
  // is freed, so it never dangles and a palette installed elsewhere stays in place.
  if (g_pModelColorPalette == s_palette.get()) g_pModelColorPalette = nullptr;
  s_palette.reset();
}

// Both arrays are read for the same number of rows, at most kControllers. No count is kept, so
// controllers past it hold on to their earlier colours.
void CModelColorPalette::SetControllerColours(const f32 (*a)[3], const f32 (*m)[3], u32 count) {
  std::memcpy(m_a, a, std::min(count, kControllers) * sizeof(m_a[0]));
  std::memcpy(m_m, m, std::min(count, kControllers) * sizeof(m_m[0]));
}

namespace {

using orgl::CModelData;
using orgl::S_FLOAT_MATRIX44;
using orgl::S_FLOAT_VECTOR4;
using orgl::S_MODEL_SUBMESH;

constexpr u32 kRowBytes = 16;
constexpr u32 kExternal = orgl::kModelExternalIndex;
constexpr u16 kPartSecondary = 0x8000;
constexpr u32 kExtendedMaterials = 10000;
constexpr u32 kSubmeshPrimaryRecord = 1;
constexpr u32 kSubmeshNoBoneCount = 2;
constexpr u32 kRecordTintWord = 60;
constexpr u32 kRecordClearedByte = 62;
constexpr u32 kRecordStateWord = 7;
constexpr u32 kColourControlled = 1;
// Bits 3 to 7 of the mesh's flag word, used in place without a shift: the values run from 0 to 248
// in steps of 8.
constexpr u32 kStencilValueBits = 31u << 3;
constexpr u8 kHistoryBehind = 1;  // the previous matrices sit behind the current ones
constexpr u32 kTransmitFlag = 1;

// For tables that store records by value: the result points into the table, or is null past its
// end.
template <class T>
const T* Item(const orgl::TModelTable<T>& table, u32 index) {
  return index < table.count ? &table.items[index] : nullptr;
}
// For tables that store pointers: the stored pointer itself is returned, so a null can also come
// from an entry within range.
template <class T>
T* Item(const orgl::TModelTable<T*>& table, u32 index) {
  return index < table.count ? table.items[index] : nullptr;
}

// Strips the external bit from the index in place, so the caller can use it directly on the tables
// returned. Those may be null, for example when the bit is set and the model has no parent.
const CModelData* Tables(u32* index, const CModelData* primary, const CModelData* secondary) {
  const bool external = *index & kExternal;
  *index &= ~kExternal;
  return external ? secondary : primary;
}

const CModelData* Secondary(const SDrawMesh* mesh) {
  return mesh && mesh->model && mesh->model->parent ? mesh->model->parent->modelData : nullptr;
}

// The palette entry's bone matrix, or null when the index is past its array.
const S_FLOAT_MATRIX44* Bone(const SDrawInstance& record, const SDrawMesh& mesh, u32 index) {
  // The bit that picks a model's tables also picks one of the record's two bone arrays, each with
  // its own count.
  const u32 which = (index & kExternal) ? 1 : 0;
  index &= ~kExternal;
  const auto* bones = reinterpret_cast<const S_FLOAT_MATRIX44*>(record.meshData[which]);
  return bones && index < mesh.boneCounts[which] ? bones + index : nullptr;
}

// Loads the bone matrices of one sub-mesh, either from the prepared rows at *skin, which then
// moves on to the next sub-mesh's rows, or, without such rows, by building them from the record's
// bones. False means that the sub-mesh must not be drawn.
bool SetupPalette(SDrawContext* context, const S_MODEL_SUBMESH& submesh, orgl::CShader* shader,
                  const CModelData* primary, const CModelData* secondary, const u8** skin, u32 skinningWord,
                  bool noMaterial) {
  const SDrawInstance& record = *context->record;
  const SDrawMesh& mesh = *context->mesh;
  u32 index = submesh.jointPalette;
  const CModelData* tables = Tables(&index, primary, secondary);
  const orgl::S_MODEL_JOINT_PALETTE* palette = tables ? Item(tables->GetJointPalettes(), index) : nullptr;
  if (!palette) return false;
  // The cap keeps the local row buffer below from overflowing; entries past kPaletteSlots are not
  // loaded.
  const u32 n = std::min<u32>(palette->count, kPaletteSlots);
  const u8 skinningMode = record.meshFlags[0], historyMode = record.meshFlags[1], historyFlags = record.meshFlags[2];
  const u32 layout = SkinningLayout(skinningMode, record.rowsPerMatrix);
  // Set ahead of the early returns, because sub-meshes that share a palette may still differ in
  // skinning. The flag only makes the reported bone count 0; the matrices are loaded all the same.
  shader->SetSkinningConfig(submesh.skinning, (submesh.flags & kSubmeshNoBoneCount) ? 0 : n, layout,
                            noMaterial ? 0 : skinningWord);
  // An empty palette is not a failure: the sub-mesh draws without matrices.
  if (n == 0) return true;
  // The matrices are still in place only if record, palette and shader all match the last ones;
  // another shader or record needs its own upload.
  if (context->previousRecord == context->record && context->paletteSource == palette &&
      context->lastShader == shader)
    return true;
  if (skin && *skin) {
    const u32 matrices = noMaterial && historyMode == 2 ? 2 * n : n;
    // The count can double twice: 10 entries in history mode 2 without a material make 20
    // matrices, and the shader's 0x80 bit makes that 40. UploadRows then cuts it to kPaletteSlots.
    const u32 uploaded = (shader->m_skinning[0] & 0x80) ? 2 * matrices : matrices;
    UploadSkinMatrices(shader, uploaded, *skin);
    const bool history = noMaterial ? historyMode == 1 : historyMode != 0;
    // Byte distance from the current matrices to the previous ones: with 3 rows per matrix and a
    // group count of 50 it is 3 * 50 * 16 = 2400.
    const u64 behind = u64{record.rowsPerMatrix} * record.groupCount * kRowBytes;
    if (history) {
      // A motion blur shader takes the previous bones itself, and is given the current ones when
      // the record doesn't flag a set behind them. Other shaders get theirs through the transform
      // table, read from behind the current set.
      if (auto* blur = dynamic_cast<orgl::CMotionBlurShader*>(shader))
        blur->SetPreviousBones(reinterpret_cast<const S_FLOAT_VECTOR4*>(*skin + ((historyFlags & kHistoryBehind) ? behind : 0)),
                               n);
      else
        UploadPreviousSkinMatrices(shader, n, *skin + behind);
    }
    *skin += u64{record.rowsPerMatrix} * matrices * kRowBytes;
  } else {
    // Check every entry first: a bad one skips the sub-mesh without an upload.
    alignas(16) S_FLOAT_VECTOR4 rows[3 * kPaletteSlots];
    for (u32 i = 0; i < n; ++i) {
      const orgl::S_MODEL_JOINT_ENTRY& entry = palette->Entries()[i];
      const S_FLOAT_MATRIX44* second = Bone(record, mesh, entry.word2);
      if (!second) return false;
      // When both words name the same bone, its matrix is used as it stands, with no inverse bind
      // matrix looked up or multiplied in.
      if (entry.word1 == entry.word2) {
        SetPaletteMatrix(rows, i, *second);
        continue;
      }
      u32 bindIndex = entry.matrixIndex;
      const CModelData* bindTables = Tables(&bindIndex, primary, secondary);
      const S_FLOAT_MATRIX44* inverseBind = bindTables ? Item(bindTables->GetInverseBindMatrices(), bindIndex) : nullptr;
      if (!inverseBind) return false;
      S_FLOAT_MATRIX44 m;
      Mat44Multiply(&m, inverseBind, second);
      SetPaletteMatrix(rows, i, m);
    }
    UploadSkinMatrices(shader, n, rows);
  }
  // Noted only after a complete upload. A sub-mesh that fails earlier leaves the note describing
  // the matrices that are really loaded.
  context->paletteSource = palette;
  context->previousRecord = context->record;
  return true;
}

// What the drawer reads of a part's material: its head words and its
// parameter vectors (the head's word 1 counts them).
struct SPartMaterial {
  const u32* head = nullptr;
  const void* vectors = nullptr;
};

// The part's material (extended from index 10000) in `tables`; false when it is not in its table.
bool FindPartMaterial(const orgl::S_MODEL_MESH& part, const CModelData* tables, SPartMaterial* out) {
  // The top bit chooses the tables and is removed here. Binding 0xA712, for example, leaves 10002,
  // which is entry 2 of the extended materials.
  const u32 index = part.binding & ~u32{kPartSecondary};
  if (!tables) return false;
  if (index < kExtendedMaterials) {
    const orgl::S_MODEL_NODE_SET* set = Item(tables->GetNodeSets(), index);
    if (!set) return false;
    *out = {set->head, set->arrays[0]};
  } else {
    const orgl::S_MODEL_VERTEX_NODE_SET* set = Item(tables->GetVertexNodeSets(), index - kExtendedMaterials);
    if (!set) return false;
    *out = {set->head, set->arrays[0]};
  }
  return true;
}

// The part's skinning word: word 3 of its material; false when the material is not in its table.
bool PartSkinningWord(const orgl::S_MODEL_MESH& part, const CModelData* primary, const CModelData* secondary,
                      u32* word) {
  SPartMaterial material;
  if (!FindPartMaterial(part, (part.binding & kPartSecondary) ? secondary : primary, &material)) return false;
  *word = material.head[3];
  return true;
}

// Carries both count-and-start pairs of the record; the mode set by DrawPart tells the engine
// which pair to use.
orgl::S_DRAW_INSTANCE EngineInstance(const SDrawContext& context) {
  orgl::S_DRAW_INSTANCE instance{};
  const SDrawInstance& record = *context.record;
  instance.extraData = reinterpret_cast<const void*>(record.meshData[3]);
  instance.modes[0] = {record.instanceCount, record.instanceStart};
  instance.modes[1] = {record.drawnCount, record.instanceIndex};
  instance.rowsPerBone = record.rowsPerMatrix;
  return instance;
}

// Shared body of the two public draw calls. `material` decides whether the part's material must be
// found and which palette setup runs. The context needs a part, a record and a mesh with loaded
// model data; without them nothing is drawn.
void DrawPart(SDrawContext* context, orgl::CShader* shader, bool material) {
  if (!context->part || !context->record || !context->mesh || !context->mesh->model || !shader) return;
  const SDrawInstance& record = *context->record;
  const SDrawMesh& mesh = *context->mesh;
  const CModelData* primary = mesh.model->modelData;
  if (!primary) return;
  const CModelData* secondary = Secondary(&mesh);
  const orgl::S_MODEL_MESH& part = *context->part;
  // Two zero counts mean an ordinary draw without instance streams. Once either is set, the
  // current pass needs its own: with 0 instances and a drawn count of 5, pass 0 draws nothing.
  if (record.instanceCount || record.drawnCount) {
    if ((context->passKind == 0 ? record.instanceCount : record.drawnCount) == 0) return;
    BindInstanceStreams(context, shader);
  }
  const u8* skin = nullptr;
  if (record.meshData[2]) {
    // History mode 2 keeps two matrices for each slot. With 3 rows per matrix a slot is then 2 * 3
    // * 16 = 96 bytes, and a palette start of 10 begins 960 bytes in.
    const u64 perMatrix = (record.meshFlags[1] == 2 ? 2u : 1u) * u64{record.rowsPerMatrix} * kRowBytes;
    skin = reinterpret_cast<const u8*>(record.meshData[2]) + perMatrix * part.paletteStart;
  }
  u32 skinningWord = 0;
  if (material && !PartSkinningWord(part, primary, secondary, &skinningWord)) return;
  const orgl::S_DRAW_INSTANCE instance = EngineInstance(*context);
  orgl::S_MESH_DRAW draw;
  draw.mesh = &part;
  draw.model = mesh.model;
  draw.instance = &instance;
  draw.mode = context->passKind & 1;
  const auto& submeshes = primary->GetSubmeshes();
  for (u32 s = 0; s < part.submeshCount; ++s) {
    const S_MODEL_SUBMESH* submesh = Item(submeshes, part.Submeshes()[s]);
    if (!submesh) continue;
    const bool palette = material ? SetupBonePalette(context, *submesh, shader, primary, secondary, &skin, skinningWord)
                                  : SetupBonePaletteNoMaterial(context, *submesh, shader, primary, secondary, &skin);
    // The colour step is not reached when the palette fails, so a skipped sub-mesh doesn't alter
    // the colour state.
    if (!palette || !ApplyColorController(context, *submesh, shader, primary, secondary)) continue;
    const orgl::S_MODEL_TEXTURE_SET* block = Item(primary->GetTextureSets(), submesh->textureSet);
    if (!block) continue;
    // The block's address serves as its identity: the texture list is set again only when the
    // block, the texture context or the base texture changes.
    const u64 key = reinterpret_cast<u64>(block);
    const u64 source = reinterpret_cast<u64>(mesh.model->textureContext);
    const i32 count = static_cast<i32>(mesh.model->baseTexture);
    if (key != context->transformBlockKey || source != context->transformBlockSource ||
        count != context->transformBlockCount) {
      // Equal sizes are what allow the block to be copied byte for byte into the engine's list
      // type.
      static_assert(sizeof(orgl::S_MODEL_TEXTURE_SET) == sizeof(orgl::S_TEXTURE_STAGE_LIST));
      orgl::S_TEXTURE_STAGE_LIST list;
      std::memcpy(&list, block, sizeof list);
      shader->SetTextureStageList(&list, static_cast<orgl::CDX11TexContext*>(mesh.model->textureContext),
                                  mesh.model->baseTexture);
      context->transformBlockKey = key;
      context->transformBlockSource = source;
      context->transformBlockCount = count;
    }
    BindSubMeshParameters(context, *submesh, shader, primary);
    // Has to follow all the binding steps and come before the submit, or the draws would run with
    // the parameters of an earlier sub-mesh.
    shader->CommitChanges();
    if (shader->m_context) orgl::SubmitSubmeshDraws(draw, *submesh, shader->m_context, primary);
    // Recorded last, since the palette and colour checks above compare against the shader of the
    // previous sub-mesh.
    context->lastShader = shader;
  }
}

}  // namespace

// Stores the first three columns of the matrix as rows, so the translation in m[3] ends up in the
// w parts and the fourth column is dropped. Slot 2 fills rows 6 to 8; a slot past the end is
// ignored.
void SetPaletteMatrix(S_FLOAT_VECTOR4* palette, u32 slot, const S_FLOAT_MATRIX44& m) {
  if (slot >= kPaletteSlots) return;
  S_FLOAT_VECTOR4* rows = palette + 3 * slot;
  for (u32 c = 0; c < 3; ++c) rows[c] = {m.m[0][c], m.m[1][c], m.m[2][c], m.m[3][c]};
}

namespace {
// `count` is in matrices, three rows each: 10 matrices are 30 rows. `data` must hold that many
// after the cap; a missing shader, state manager, table or data makes the call do nothing.
void UploadRows(orgl::CShader* shader, u32 slot, u32 count, const void* data) {
  orgl::CShaderStateManager* manager = shader ? shader->m_stateManager : nullptr;
  orgl::CShaderParameterTable* transform = manager ? manager->GetTable(orgl::eST_TRANSFORM) : nullptr;
  if (!transform || !data || count == 0) return;
  const u32 rows = 3 * std::min(count, kPaletteSlots);
  transform->SetVectorArray(slot, 0, rows, static_cast<const f32*>(data));
}
}  // namespace

void UploadSkinMatrices(orgl::CShader* shader, u32 count, const void* data) {
  UploadRows(shader, orgl::eTS_L2W, count, data);
}

void UploadPreviousSkinMatrices(orgl::CShader* shader, u32 count, const void* data) {
  // The state manager gives the previous-frame block no storage of its own;
  // it gets this copy, so that it never points into a model's buffer.
  alignas(16) static S_FLOAT_VECTOR4 s_previous[3 * kPaletteSlots];
  orgl::CShaderStateManager* manager = shader ? shader->m_stateManager : nullptr;
  orgl::CShaderParameterTable* transform = manager ? manager->GetTable(orgl::eST_TRANSFORM) : nullptr;
  if (!transform || orgl::eTS_L2W_PREV >= transform->m_slotCount) return;
  const orgl::S_SHADER_PARAM& slot = transform->Slot(orgl::eTS_L2W_PREV);
  // The static array is attached only when the slot doesn't use it yet; later calls go straight to
  // the upload.
  if (slot.valueState != orgl::eSVS_STORAGE || slot.value.storage != s_previous)
    if (!transform->AttachStorage(orgl::eTS_L2W_PREV, s_previous, sizeof s_previous)) return;
  UploadRows(shader, orgl::eTS_L2W_PREV, count, data);
}

u32 SkinningLayout(u8 skinningMode, u8 rowsPerMatrix) {
  if (skinningMode != 1) return 32;
  return rowsPerMatrix == 3 ? 96 : 160;
}

bool SetupBonePalette(SDrawContext* context, const S_MODEL_SUBMESH& submesh, orgl::CShader* shader,
                      const CModelData* primary, const CModelData* secondary, const u8** skin, u32 skinningWord) {
  return SetupPalette(context, submesh, shader, primary, secondary, skin, skinningWord, false);
}

// Passes a skinning word of 0. History is handled differently too: only mode 1 sets previous
// matrices, while mode 2 uploads both sets together.
bool SetupBonePaletteNoMaterial(SDrawContext* context, const S_MODEL_SUBMESH& submesh, orgl::CShader* shader,
                                const CModelData* primary, const CModelData* secondary, const u8** skin) {
  return SetupPalette(context, submesh, shader, primary, secondary, skin, 0, true);
}

// Works on a copy of the record's first 64 bytes and replaces only x, y and z of the last row. Its
// w stays, as bytes 60 and 61 there hold the selector. With a tint scale of 2, a tint channel of
// 0.5 and selector 0, the result is 2 * 0.5 * 0.1 = 0.1.
void TintRenderRecord(const orgl::S_MODEL_MATERIAL& record, const SDrawMesh& mesh, const CModelColorPalette* palette,
                      S_FLOAT_VECTOR4 rows[4]) {
  std::memcpy(rows, record.bytes, 4 * sizeof(S_FLOAT_VECTOR4));
  const f32* tint = palette ? palette->Tint(mesh.tintIndex) : nullptr;
  if (!tint) return;
  u16 select;
  std::memcpy(&select, record.bytes + kRecordTintWord, 2);
  const f32 f = select == 0 ? 0.1f : select == 1 ? 0.05f : 1.0f;
  rows[3].x = mesh.tintScale * tint[0] * f;
  rows[3].y = mesh.tintScale * tint[1] * f;
  rows[3].z = mesh.tintScale * tint[2] * f;
}

// Sets the tinted material rows, the stencil value and the controller colours for a mesh flagged
// as colour controlled. Other meshes return true at once. False means that the sub-mesh's material
// is not in its table.
bool ApplyColorController(SDrawContext* context, const S_MODEL_SUBMESH& submesh, orgl::CShader* shader,
                          const CModelData* primary, const CModelData* secondary) {
  const SDrawMesh& mesh = *context->mesh;
  if (!(mesh.flagWord & kColourControlled)) return true;
  u32 stencil = mesh.flagWord & kStencilValueBits;
  const CRenderSystem* renderSystem = g_DrawListSceneRoot.renderSystem;
  // Shaders with the transmit flag mark the stencil in a range 128 higher: a mesh value of 40
  // becomes 168.
  if (renderSystem && renderSystem->ShaderHasFlag(shader, kTransmitFlag)) stencil += 128;
  const CModelData* tables = (submesh.flags & kSubmeshPrimaryRecord) ? primary : secondary;
  orgl::S_MODEL_MATERIAL* record =
      tables ? const_cast<orgl::S_MODEL_MATERIAL*>(Item(tables->GetMaterials(), submesh.material & ~kExternal))
             : nullptr;
  if (!record) return false;
  // Everything the result depends on besides the record and the shader. A new per-mesh input has
  // to be added here, or the check below would keep stale colours.
  const u32 values[5] = {mesh.tintIndex, mesh.materialIndex, mesh.controllerKey, mesh.colourControllerIndex, stencil};
  if (context->colourControllerSource == record && context->lastShader == shader &&
      std::equal(values, values + 5, context->colourController))
    return true;
  // Changes the model's own material, not a copy. The byte lies within the last row, so it must be
  // cleared before TintRenderRecord copies the rows.
  record->bytes[kRecordClearedByte] = 0;
  S_FLOAT_VECTOR4 rows[4];
  TintRenderRecord(*record, mesh, g_pModelColorPalette, rows);
  u32 state;
  std::memcpy(&state, record->bytes + 4 * kRecordStateWord, 4);
  shader->SetVertexSourceConfig(state, rows);
  const i32 materialIndex = mesh.materialIndex;
  shader->SetConstantByName("rmIndex", orgl::eSPT_INT, 1, &materialIndex);
  orgl::CDX11SynergisticGraphicsContext* device = shader->m_context;
  // Compares with the value from the previous sub-mesh, so it must run before the new values are
  // copied into the context.
  if (device && device->GetStencilEnable() && stencil != context->colourController[4])
    device->SetStencilFunc(7, stencil, 255);
  // Only shaders with this accessory take the two controller colours; without a palette both are
  // set to zero.
  if (shader->FindAccessory("ColorController")) {
    static constexpr f32 kNone[3] = {};
    const u32 k = mesh.colourControllerIndex;
    shader->SetConstantByName("ccrACol", orgl::eSPT_FLOAT3, 1,
                              g_pModelColorPalette ? g_pModelColorPalette->ColourA(k) : kNone);
    shader->SetConstantByName("ccrMCol", orgl::eSPT_FLOAT3, 1,
                              g_pModelColorPalette ? g_pModelColorPalette->ColourM(k) : kNone);
  }
  context->colourControllerSource = record;
  std::copy(values, values + 5, context->colourController);
  return true;
}

void BindSubMeshParameters(SDrawContext* context, const S_MODEL_SUBMESH& submesh, orgl::CShader* shader,
                           const CModelData* primary) {
  const orgl::S_DRAW_INSTANCE instance = EngineInstance(*context);
  orgl::S_MESH_DRAW draw;
  draw.instance = &instance;
  orgl::ApplySubmeshParameters(draw, submesh, shader, primary);
}

// Uploads instance data that has changed, then binds each stream from the record's first instance
// for this pass. With a first instance of 10 and a stride of 64, binding starts at byte 640.
void BindInstanceStreams(SDrawContext* context, orgl::CShader* shader) {
  orgl::CDX11SynergisticGraphicsContext* device = shader->m_context;
  const orgl::S_MODEL_OBJECT* model = context->mesh ? context->mesh->model : nullptr;
  auto* streams = static_cast<orgl::CInstanceStreams*>(model ? model->instanceStreams : nullptr);
  if (!device || !streams || !context->record) return;
  const SDrawInstance& record = *context->record;
  const u32 first = context->passKind == 0 ? record.instanceStart : record.instanceIndex;
  for (u32 i = 0; i < std::min(streams->m_count, orgl::CInstanceStreams::kMaxStreams); ++i) {
    orgl::CInstanceStreams::S_STREAM& s = streams->m_streams[i];
    if (!s.stream) continue;
    if (s.dirty && s.data) {
      // Limited to the buffer's size, so source data larger than the buffer is cut rather than
      // written past its end.
      const u32 bytes = std::min(s.bytes, s.stream->GetSize());
      void* to = s.stream->Lock(0, bytes, orgl::kLockWrite);
      if (!to) continue;  // not bound this draw; stays changed
      std::memcpy(to, s.data, bytes);
      s.stream->Unlock();
      // Cleared only after the copy, so the data is uploaded once and later draws just bind it.
      s.dirty = 0;
    }
    device->SetVertexStream(s.slot, s.stream, s.stride, first * s.stride, 0);
  }
}

// Returns false only when the material can't be found. A shader without the scene block, or a
// material without vectors, still counts as success and leaves the block as it was.
bool LoadPartMaterialConstants(const SDrawMesh& mesh, orgl::CShader* shader, const orgl::S_MODEL_MESH& part) {
  orgl::CShaderStateManager* manager = shader ? shader->m_stateManager : nullptr;
  orgl::CShaderParameterTable* scene = manager ? manager->GetTable(orgl::eST_SCENE) : nullptr;
  const CModelData* primary = mesh.model ? mesh.model->modelData : nullptr;
  // A material set on the mesh itself wins over the binding's table bit; the index in the binding
  // is then looked up in that set.
  const CModelData* tables =
      mesh.materialSet ? mesh.materialSet : (part.binding & kPartSecondary) ? Secondary(&mesh) : primary;
  SPartMaterial material;
  if (!FindPartMaterial(part, tables, &material)) return false;
  const u32 count = std::min(material.head[1], kMaterialConstantVectors);
  if (!scene || orgl::eSS_CTRL >= scene->m_slotCount || count == 0 || !material.vectors) return true;
  // A copy: the block must never point into model data that may be unloaded
  // before a later shader uploads it.
  alignas(16) static S_FLOAT_VECTOR4 s_vectors[kMaterialConstantVectors];
  std::memcpy(s_vectors, material.vectors, count * sizeof(S_FLOAT_VECTOR4));
  if (!scene->AttachStorage(orgl::eSS_CTRL, s_vectors, count * sizeof(S_FLOAT_VECTOR4))) return true;
  // Marks the vectors as changed, which matters because the same static array is refilled for each
  // part: its address alone would not show the new contents.
  scene->WidenDirtyRange(orgl::eSS_CTRL, 0, count);
  return true;
}

void LoadDrawnPartMaterialConstants(SDrawContext* context, orgl::CShader* shader) {
  if (context->mesh && context->part) (void)LoadPartMaterialConstants(*context->mesh, shader, *context->part);
}

void DrawMaterialMeshPart(SDrawContext* context, orgl::CShader* shader) { DrawPart(context, shader, true); }

// Needs no material, so a part whose material is missing from its table can still be drawn this
// way.
void DrawMeshPart(SDrawContext* context, orgl::CShader* shader) { DrawPart(context, shader, false); }
