#pragma once
// A lens flare over the war map: a sun far out where the main light comes
// from, a halo ring about its screen point and a row of ghosts from the sun
// through and past the screen centre. It fades with the weather and when
// the terrain hides the sun, and shrinks as the camera zooms out.
#include "engine/gfx/buffer.h"
#include "engine/scene/scene_context.h"
#include "engine/shader/scene_environment.h"

namespace orgl {
class CDX11GraphicsDevice;
class CDX11SynergisticGraphicsContext;
class CDX11TexContext;
}  // namespace orgl

// Casts terrain rays for the flare (the map's picking).
class IMapTerrainPicker {
 public:
  virtual ~IMapTerrainPicker() = default;
  // Whether the terrain blocks the ray from `origin` along `direction`.
  virtual bool IsRayBlocked(const orgl::S_FLOAT_VECTOR4& origin, const orgl::S_FLOAT_VECTOR4& direction) = 0;
};

// What the flare reads of the renderer each frame.
struct SMapSunFlareView {
  const orgl::S_CAMERA* camera = nullptr;  // the map camera
  const orgl::CSceneContext* mainLights = nullptr;
  u32 dominantWeather = 0;  // the weather controller's
  u32 sunState = 0;
  f32 mapWidth = 3840.0f;  // the map grid's extent in world units
  f32 mapDepth = 1920.0f;
  f32 screenWidth = 1920.0f;  // the resolution width and 3-D picture height
  f32 screenHeight = 1080.0f;
  IMapTerrainPicker* picker = nullptr;  // none: nothing blocks the sun
};

constexpr u32 kMapSunFlareTextureFile = 15939;
constexpr i32 kFlareVisibilityMax = 170;
constexpr i32 kFlareVisibilityStep = 17;

// Frames the sun has been seen, 0-170; shared by every flare.
extern i32 g_flareVisibility;

class CMapSunFlare {
 public:
  static constexpr u32 kHaloSegments = 72;
  static constexpr u32 kHaloVertices = 2 * (kHaloSegments + 1);
  static constexpr u32 kGhostCount = 10;
  static constexpr u32 kGhostVertices = 6 * kGhostCount;

  CMapSunFlare() = default;
  ~CMapSunFlare();
  CMapSunFlare(const CMapSunFlare&) = delete;
  CMapSunFlare& operator=(const CMapSunFlare&) = delete;

  // The texture file (a missing one leaves none) and the two vertex
  // buffers; false when a buffer cannot be made.
  [[nodiscard]] bool Initialize(orgl::CDX11GraphicsDevice* device);
  void Release();

  // Fades with the weather and places the sun against the main light.
  void Update(const SMapSunFlareView& view);
  // Sees whether the sun shows, builds the halo and ghosts and, with a
  // context, records them; called inside the device's 2-D mode.
  void Draw(const SMapSunFlareView& view, orgl::CDX11SynergisticGraphicsContext* context);

  // Steps the visibility counter: up while the sun is in view and not
  // behind terrain, down otherwise.
  void UpdateVisibility(const SMapSunFlareView& view);
  // Fills the vertex arrays; false when the flare is not seen (I <= 0).
  bool BuildGeometry(const SMapSunFlareView& view);

  f32 GetIntensity() const { return m_intensity; }
  void SetIntensity(f32 intensity) { m_intensity = intensity; }
  const orgl::S_FLOAT_VECTOR4& GetSunPosition() const { return m_sunPosition; }
  // The sun's screen point and the ghost row's end of the last build.
  orgl::S_FLOAT_VECTOR2 GetSunScreen() const { return m_sunScreen; }
  orgl::S_FLOAT_VECTOR2 GetRowEnd() const { return m_rowEnd; }
  const orgl::S_2D_VERTEX* GetHaloVertices() const { return m_halo; }
  const orgl::S_2D_VERTEX* GetGhostVertices() const { return m_ghosts; }
  orgl::CDX11TexContext* GetTextures() const { return m_textures; }

 private:
  orgl::CDX11TexContext* m_textures = nullptr;
  orgl::S_FLOAT_VECTOR4 m_sunPosition{0.0f, 0.0f, 0.0f, 1.0f};
  f32 m_intensity = 1.0f;
  orgl::CDX112DStreamset* m_haloBuffer = nullptr;
  u32 m_haloSegments = kHaloSegments;
  orgl::CDX112DStreamset* m_ghostBuffer = nullptr;
  u32 m_ghostCount = kGhostCount;

  orgl::S_FLOAT_VECTOR2 m_sunScreen{};
  orgl::S_FLOAT_VECTOR2 m_rowEnd{};
  orgl::S_2D_VERTEX m_halo[kHaloVertices] = {};
  orgl::S_2D_VERTEX m_ghosts[kGhostVertices] = {};
};
