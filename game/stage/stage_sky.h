#pragma once
// The stage's sky: one cloud plane (16 x 16 cells of 4000, dome 80000, two
// layers) cloned for each view, a cloud circle (360 segments, one ring,
// radius 64000, height 15000) and 500 cloud particles over a shared 2 x 2
// atlas with a 1,500-quad display list of three buffers for each view, and
// one sky sprite layer. Every frame the views are re-centred on their
// cameras and stepped (UpdateView), the sprite phase advances (Advance),
// and each view draws its sky (DrawView).
#include "engine/core/maths.h"
#include "platform/types.h"

namespace orgl {
class CCloudCircle;
class CCloudCircleShader;
class CCloudDisplayList;
class CCloudParticleObject;
class CCloudParticleShader;
class CCloudParticleTexture;
class CCloudPlane;
class CDX11GraphicsDevice;
class CDX11Texture;
class CGridSurfaceShader;
class CSkySpriteShader;
class IInputStream;
class IMemoryAllocator;
struct S_CAMERA;
struct S_SKY_SPRITE_LAYER;
}  // namespace orgl

// Textures of the stage's environment; each may be null (what needs it is
// then left out).
struct SStageSkyTextures {
  orgl::CDX11Texture* plane = nullptr;
  orgl::CDX11Texture* circle = nullptr;
  orgl::CDX11Texture* particles = nullptr;
  orgl::CDX11Texture* sprites = nullptr;
};

// The shaders the battle presentation made for the sky; null ones skip
// their draw.
struct SStageSkyShaders {
  orgl::CGridSurfaceShader* grid = nullptr;
  orgl::CCloudCircleShader* circle = nullptr;
  orgl::CCloudParticleShader* particles = nullptr;
  orgl::CSkySpriteShader* sprites = nullptr;
};

class CStageSky {
 public:
  static constexpr u32 kMaxViews = 2;
  static constexpr u32 kPlaneCells = 16;
  static constexpr f32 kCellSize = 4000.0f;
  static constexpr u32 kParticles = 500;
  static constexpr u32 kQuads = 1500;

  // Null when memory or a GPU object fails or the view count is not 1 or 2;
  // sprite data may be null (no layer).
  [[nodiscard]] static CStageSky* Create(orgl::IMemoryAllocator* allocator, orgl::CDX11GraphicsDevice* device,
                                         const SStageSkyTextures& textures, orgl::IInputStream* spriteData,
                                         u32 viewCount);
  static void Destroy(CStageSky* sky);

  // The sprite layer's phase: the frame time times the stage's sky speed.
  void Advance(f32 step);
  // Re-centres the view's plane, circle and particles on the camera, steps
  // them and rebuilds the particle quads.
  void UpdateView(u32 view, const orgl::S_CAMERA& camera, f32 step);
  void DrawView(u32 view, const SStageSkyShaders& shaders) const;

  u32 GetViewCount() const { return m_viewCount; }
  orgl::CCloudPlane* GetPlane(u32 view) const { return view < m_viewCount ? m_views[view].plane : nullptr; }
  orgl::CCloudCircle* GetCircle(u32 view) const { return view < m_viewCount ? m_views[view].circle : nullptr; }
  orgl::CCloudParticleObject* GetClouds(u32 view) const { return view < m_viewCount ? m_views[view].clouds : nullptr; }
  orgl::CCloudDisplayList* GetList(u32 view) const { return view < m_viewCount ? m_views[view].list : nullptr; }
  orgl::S_SKY_SPRITE_LAYER* GetSpriteLayer() const { return m_sprites; }

  f32 m_skySpeed = 1.0f;
  f32 m_visibleFraction = 1.0f;  // of the particles, at creation

 private:
  struct SView {
    orgl::CCloudPlane* plane = nullptr;
    orgl::CCloudCircle* circle = nullptr;
    orgl::CCloudParticleObject* clouds = nullptr;
    orgl::CCloudDisplayList* list = nullptr;
  };
  CStageSky() = default;
  ~CStageSky();

  orgl::IMemoryAllocator* m_allocator = nullptr;
  orgl::CCloudPlane* m_plane = nullptr;  // the source the views clone
  orgl::CCloudParticleTexture* m_atlas = nullptr;
  orgl::S_SKY_SPRITE_LAYER* m_sprites = nullptr;
  u32 m_viewCount = 0;
  SView m_views[kMaxViews];
};
