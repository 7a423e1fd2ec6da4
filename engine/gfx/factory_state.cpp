// State objects made from the packed keys of the graphics contexts.
#include "engine/gfx/device.h"
#include "engine/gfx/render_state.h"

namespace orgl {

using namespace plat::gpu;

namespace {

// The state of a key's description; null when the key holds a code
// without a Direct3D value or the device refuses.
template <class State, class Desc>
State* MakeState(Device* device, bool described, const Desc& desc,
                 plat::HRESULT (Device::*create)(const Desc*, State**)) {
  State* state = nullptr;
  if (device && described) (device->*create)(&desc, &state);
  return state;
}

}  // namespace

RasterizerState* CDX11GraphicsDevice::CreateRasterizerState(u64 key) {
  RasterizerDesc desc;
  return MakeState(m_device.get(), RasterizerDescFromKey(key, &desc), desc, &Device::CreateRasterizerState);
}

BlendState* CDX11GraphicsDevice::CreateBlendState(u64 key, const u32* extension) {
  BlendDesc desc;
  return MakeState(m_device.get(), BlendDescFromKey(key, extension, &desc), desc, &Device::CreateBlendState);
}

DepthStencilState* CDX11GraphicsDevice::CreateDepthStencilState(u64 key) {
  DepthStencilDesc desc;
  return MakeState(m_device.get(), DepthStencilDescFromKey(key, &desc), desc, &Device::CreateDepthStencilState);
}

SamplerState* CDX11GraphicsDevice::CreateSamplerState(u64 key) {
  SamplerDesc desc;
  return MakeState(m_device.get(), SamplerDescFromKey(key, &desc), desc, &Device::CreateSamplerState);
}

}  // namespace orgl
