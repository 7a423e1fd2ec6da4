/*
 * Sets both indexes to none before the checks, so a false return leaves no stale values behind.
 */
#include "engine/scene/mesh_streams.h"

#include <cassert>

#include "engine/shader/shader.h"
#include "engine/shader/shader_file.h"

namespace orgl {

bool PrepareMeshStreams(const CShader* shader, const S_MODEL_MESH& mesh, u8* inputLayout, u8* technique) {
  assert(inputLayout && technique);
  *inputLayout = kMeshStreamIndexNone;
  *technique = kMeshStreamIndexNone;
  if (!shader || !shader->m_file || mesh.submeshCount == 0) return false;
  *inputLayout = 0;
  // A record index of 255 or above does not fit and also reads as none, with a true return.
  const u32 selected = shader->m_technique ? shader->m_indices[CShader::eSB_TECHNIQUE] : 0;
  *technique = selected < kMeshStreamIndexNone ? static_cast<u8>(selected) : kMeshStreamIndexNone;
  return true;
}

}  // namespace orgl
