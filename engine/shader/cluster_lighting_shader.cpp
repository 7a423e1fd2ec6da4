/*
 * Switches the shader's light-list accessory to compute mode at initialisation, and treats two
 * technique records as compatible when their first four bytes match.
 */
#include "engine/shader/cluster_lighting_shader.h"

#include "engine/shader/cluster_accessories.h"
#include "engine/shader/technique_words.h"

namespace orgl {

bool CClusterLightingShader::InitParameters() {
  // A file without this accessory still initialises.
  if (CShaderAccessory* list = FindAccessory("ClusterLightList"))
    CClusterLightListAccessory::SetComputeMode(static_cast<CClusterLightListAccessory*>(list), 1);
  return true;
}

bool CClusterLightingShader::IsTechniqueCompatible(const void* candidate, const void* request) {
  return TechniquePrefixEqual(this, candidate, request, 4);
}

}  // namespace orgl
