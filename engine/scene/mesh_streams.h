#pragma once
// Preparing a model mesh's vertex streams for a shader: the shader set's
// input-layout and technique look-ups for the mesh. The device builds the
// actual input layout from the vertex shader's signature when the mesh is
// first drawn, so preparing only answers the two indexes.
#include "engine/scene/model_data.h"

namespace orgl {

class CShader;

inline constexpr u8 kMeshStreamIndexNone = 255;

// False (both indexes 255) when the shader cannot draw the mesh: no shader,
// no shader set, or a mesh without sub-meshes. Otherwise the input layout is
// the set's first (the one layout the device keeps per vertex shader) and
// the technique the shader's selected technique record.
[[nodiscard]] bool PrepareMeshStreams(const CShader* shader, const S_MODEL_MESH& mesh, u8* inputLayout, u8* technique);

}  // namespace orgl
