#pragma once
// Engine shader classes that other subsystems create through
// CreateShader<T>; each adds only its class identity to CShader.
#include "engine/shader/shader.h"

namespace orgl {

class CStandardShader : public CShader {};
class CAnisotropicLightingShader : public CShader {};
class CConstantColorShader : public CShader {};

}  // namespace orgl
