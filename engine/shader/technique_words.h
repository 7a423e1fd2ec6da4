#pragma once
// The words of a shader's requested technique record, as the option
// setters of the engine's shaders read and write them. A word exists only
// when the file's technique records are long enough to hold it.
#include <algorithm>
#include <cstring>

#include "engine/core/byte_order.h"
#include "engine/shader/shader.h"

namespace orgl {

// Word i of the requested record; 0 when the record does not hold it.
inline u32 RequestedTechniqueWord(const CShader* shader, u32 i) {
  return shader->m_requested && shader->GetTechniqueSize() >= 4 * (i + 1) ? LoadLe32(shader->m_requested + 4 * i) : 0;
}

// Writes word i of the requested record when the record holds it; a changed
// word requests technique selection.
inline void SetRequestedTechniqueWord(CShader* shader, u32 i, u32 value) {
  if (!shader->m_requested || shader->GetTechniqueSize() < 4 * (i + 1)) return;
  if (LoadLe32(shader->m_requested + 4 * i) == value) return;
  for (u32 b = 0; b < 4; ++b) shader->m_requested[4 * i + b] = u8(value >> (8 * b));
  shader->m_flags |= CShader::kFlagTechniquePending;
}

// Two technique records agree on their first `bytes` bytes (at most the
// record's size).
inline bool TechniquePrefixEqual(const CShader* shader, const void* candidate, const void* request, u32 bytes) {
  return std::memcmp(candidate, request, std::min(bytes, shader->GetTechniqueSize())) == 0;
}

}  // namespace orgl
