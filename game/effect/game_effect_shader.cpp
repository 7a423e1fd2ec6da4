/*
 * Loads the effect shader sets from the archives and puts the resulting shaders into the effect
 * controller's slots. For each slot the file's bytes are read, parsed into a shader file, checked
 * for their magic and turned into a shader with some starting parameters, after which the bytes
 * are freed. Registering a shader also looks up two parameter names once, so that drawing can use
 * their indices. Each slot carries the reference its shader was made with, and the release
 * function gives it back.
 */
#include "game/effect/game_effect_shader.h"

#include "engine/core/stream.h"
#include "engine/shader/shader_state_manager.h"
#include "game/data/game_data_files.h"
#include "game/effect/effect_manager.h"

namespace {

// The file's bytes, freed into the heap they came from.
class CShaderSetBytes {
 public:
  CShaderSetBytes(u32 id, orgl::IMemoryAllocator* allocator) {
    IGameDataFileSource* source = GetGameDataFileSource();
    if (!source) return;
    m_allocator = allocator ? allocator : source->GetFileHeap();
    m_data = source->LoadLinkDataFile(id, m_allocator, &m_size, false);
    // Keeps size and data in step: a failed read gives null and zero, which LoadGameEffectShader
    // refuses.
    if (!m_data) m_size = 0;
  }
  ~CShaderSetBytes() {
    if (m_data && m_allocator) m_allocator->Free(m_data);
  }
  // Two copies would free the same block twice.
  CShaderSetBytes(const CShaderSetBytes&) = delete;
  CShaderSetBytes& operator=(const CShaderSetBytes&) = delete;
  const void* Data() const { return m_data; }
  u32 Size() const { return m_size; }

 private:
  orgl::IMemoryAllocator* m_allocator = nullptr;
  void* m_data = nullptr;
  u32 m_size = 0;
};

}  // namespace

orgl::CORGLPhysicallyBasedEffectShader* CreateGameEffectShader(orgl::CDX11SynergisticGraphicsContext* device,
                                                               orgl::CShaderFile* file, u32 extraCount,
                                                               orgl::CShaderParameterTable* const* extraTables,
                                                               orgl::IMemoryAllocator* allocator,
                                                               bool createStageShaders,
                                                               orgl::CShaderStateManager* stateManager) {
  // The engine's maker decorates the shader when the entry names
  // accessories and refuses more than four tables.
  orgl::CShader* shader = orgl::CreateShader<orgl::CORGLPhysicallyBasedEffectShader>(
      device, file, extraCount, extraTables, allocator, createStageShaders, stateManager);
  // CreateShader answers with the base type, but the object is the effect shader or its decorated
  // form, so the downcast holds; null stays null.
  return static_cast<orgl::CORGLPhysicallyBasedEffectShader*>(shader);
}

orgl::CORGLPhysicallyBasedEffectShader* LoadGameEffectShader(orgl::CDX11SynergisticGraphicsContext* device,
                                                             const void* data, u32 size,
                                                             orgl::IMemoryAllocator* allocator) {
  if (!data || !size) return nullptr;
  orgl::CByteArrayInputStream stream;
  stream.Open(data, 0, size);
  orgl::CShaderFile* file = orgl::CShaderFile::Load(&stream, allocator, nullptr);
  if (!file) return nullptr;
  if (file->GetStoredMagic() != kShaderSetMagic) {
    // Until CreateGameEffectShader is called the file belongs to this function, so each early
    // return has to release it. That call then takes the reference over, and the file must not be
    // touched after it, even when no shader comes back.
    orgl::ReleaseOwnedResource(file);
    return nullptr;
  }
  // The shared state manager outlives the effect manager's heap: never made from it.
  orgl::CShaderStateManager* states = orgl::CShaderStateManager::GetInstance(device, nullptr);
  if (!states) {
    orgl::ReleaseOwnedResource(file);
    return nullptr;
  }
  orgl::CORGLPhysicallyBasedEffectShader* shader =
      CreateGameEffectShader(device, file, 0, nullptr, allocator, true, states);
  // Gives back the reference from GetInstance whether or not a shader was made.
  orgl::ReleaseResourceRef(states);
  if (!shader) return nullptr;
  shader->SetTextureParameter(7, nullptr, nullptr);
  (void)shader->SetConstantByName("mW2Pt", orgl::eSPT_MATRIX, 1, &orgl::kIdentityMatrix);
  shader->SetDirectStageMode(true);
  return shader;
}

u32 LoadGameEffectShaders(CEffectManager* manager) {
  CEffectController* controller = manager ? manager->Controller() : nullptr;
  if (!controller) return 0;
  orgl::CDX11SynergisticGraphicsContext* device = controller->DrawState().device;
  for (u32 n = 0; n < kEffectShaderCount; ++n) {
    // Lives for one turn of the loop, so only one file's bytes are held at a time.
    const CShaderSetBytes bytes(kGameEffectShaderFiles[n], manager->FileAllocator());
    orgl::CORGLPhysicallyBasedEffectShader* shader =
        LoadGameEffectShader(device, bytes.Data(), bytes.Size(), manager->PrivateHeap());
    // Shaders registered in earlier turns stay in their slots; ReleaseGameEffectShaders clears
    // them.
    if (!shader) return 0;
    controller->RegisterShader(n, shader);
  }
  return 1;
}

void ReleaseGameEffectShaders(CEffectManager* manager) {
  CEffectController* controller = manager ? manager->Controller() : nullptr;
  if (!controller) return;
  for (u32 n = 0; n < kEffectShaderCount; ++n) {
    // The pointer is read before the slot is emptied, and the slot is emptied before the release,
    // so the controller never holds a released shader. Empty slots are passed over, which makes
    // this work after a partial load.
    orgl::CORGLPhysicallyBasedEffectShader* shader = controller->GetShader(n);
    controller->RegisterShader(n, nullptr);
    if (shader) orgl::ReleaseResourceRef(shader);
  }
}

// Stores the pointer without taking a reference and without releasing what the slot held before.
// Null empties the slot.
void CEffectController::RegisterShader(u32 n, orgl::CORGLPhysicallyBasedEffectShader* shader) {
  if (n >= kEffectShaderCount) return;
  m_draw.shaders[n] = shader;
  u32* names = m_draw.names[n];
  // Both indices are reset first, so a shader without a table or without one of the names does not
  // keep the index of the slot's previous shader.
  names[0] = names[1] = kNoShaderName;
  if (!shader || !shader->m_ownTable) return;
  static constexpr const char* kNames[2] = {"mW2Pt", "fPtn"};
  for (u32 k = 0; k < 2; ++k) {
    // A negative index means that the table lacks the name.
    const i32 slot = orgl::CShaderParameterTable::FindNameIndex(shader->m_ownTable->m_list, kNames[k]);
    if (slot >= 0) names[k] = u32(slot);
  }
}
