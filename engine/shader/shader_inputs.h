#pragma once
// What the game's shader classes and render passes set on any shader one
// item at a time: single words of the requested technique key (a changed
// word makes the next commit select the technique again) and texture
// inputs by id (the shader's SetTextureParameter, so the decorator's
// accessories and derived classes see them too).
#include "engine/shader/shader.h"

namespace orgl {

class CDX11Texture;

// Texture ids of the full-screen shaders' generic inputs, from this one.
inline constexpr u32 kShaderInputFirstId = 128;
inline constexpr u32 kShaderTexture8Id = 8;

// Word 1, 3 or 5 of the key, sign-extended from a byte; nothing when the
// file's key does not reach the word.
void SetTechniqueKeyWord1(CShader* shader, i8 value);
void SetTechniqueKeyWord3(CShader* shader, i8 value);
void SetTechniqueKeyWord5(CShader* shader, i8 value);
// Word 0 of a key of at most two words; nothing with a longer key, whose
// word 0 the engine's own key setter owns.
void SetShortTechniqueKey(CShader* shader, u8 value);

// Texture id 8, and generic input n (id 128 + n); null clears the input.
bool SetShaderTexture8(CShader* shader, CDX11Texture* texture);
bool SetShaderTextureInput(CShader* shader, CDX11Texture* texture, u32 input);

// The inverses of the shader's camera's view-projection and view matrices
// into the two fields bound as storage at the two own-table slots, and
// those slots marked for upload; nothing without a camera. A singular
// matrix keeps its field's previous inverse rather than uploading
// infinities.
void CommitInverseCameraMatrices(CShader* shader, S_FLOAT_MATRIX44* inverseViewProjection, u32 viewProjectionSlot,
                                 S_FLOAT_MATRIX44* inverseView, u32 viewSlot);

}  // namespace orgl
