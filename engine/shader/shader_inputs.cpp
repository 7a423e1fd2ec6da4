/*
 * Turns single settings from game code into changes on one shader. Key words go through
 * SetRequestedTechniqueWord and textures through the shader's SetTextureParameter, while the
 * camera inverses are written straight to the caller's fields and then flagged in the shader's
 * table.
 */
#include "engine/shader/shader_inputs.h"

#include "engine/gfx/texture.h"
#include "engine/shader/scene_environment.h"
#include "engine/shader/shader_accessory.h"
#include "engine/shader/technique_words.h"

namespace orgl {

void SetTechniqueKeyWord1(CShader* shader, i8 value) { SetRequestedTechniqueWord(shader, 1, u32(i32(value))); }
void SetTechniqueKeyWord3(CShader* shader, i8 value) { SetRequestedTechniqueWord(shader, 3, u32(i32(value))); }
void SetTechniqueKeyWord5(CShader* shader, i8 value) { SetRequestedTechniqueWord(shader, 5, u32(i32(value))); }

void SetShortTechniqueKey(CShader* shader, u8 value) {
  // More than 8 bytes is more than two words. A shader without a key passes this test, and the
  // word setter then writes nothing.
  if (shader->GetTechniqueSize() > 8) return;
  SetRequestedTechniqueWord(shader, 0, value);
}

bool SetShaderTexture8(CShader* shader, CDX11Texture* texture) {
  return shader->SetTextureParameter(kShaderTexture8Id, texture ? &texture->m_binding : nullptr, texture);
}

bool SetShaderTextureInput(CShader* shader, CDX11Texture* texture, u32 input) {
  // Ids past the last one are no input of any shader.
  if (input > ~u32{0} - kShaderInputFirstId) return false;
  return shader->SetTextureParameter(kShaderInputFirstId + input, texture ? &texture->m_binding : nullptr, texture);
}

void CommitInverseCameraMatrices(CShader* shader, S_FLOAT_MATRIX44* inverseViewProjection, u32 viewProjectionSlot,
                                 S_FLOAT_MATRIX44* inverseView, u32 viewSlot) {
  const S_CAMERA* camera = ShaderCamera(shader);
  if (!camera) return;
  (void)MatrixInverseIfRegular(inverseViewProjection, &camera->viewProjection);
  (void)MatrixInverseIfRegular(inverseView, &camera->view);
  // Slots outside the table or not bound to storage are left alone. The 64-bit one lets the shift
  // reach slots above 31.
  if (CShaderParameterTable* table = shader->m_ownTable)
    for (u32 slot : {viewProjectionSlot, viewSlot})
      if (slot < table->m_slotCount && table->Slot(slot).valueState == eSVS_STORAGE) table->m_dirty |= u64{1} << slot;
}

}  // namespace orgl
