#pragma once
// The sky over the war map: a dome of 73 x 37 vertices kept roughly above
// the camera, textured with one of two sky states (cross-faded when the
// state changes), a horizon haze shell and up to three textured discs.
// A render task: Restore and Invalidate make and drop its device buffers.
#include <vector>

#include "engine/shader/scene_environment.h"
#include "game/render/warmap/map_environment_presets.h"
#include "game/render/warmap/map_terrain_draw.h"
#include "game/render/warmap/render_task.h"

namespace orgl {
class CDX11VertexDeclaration;
class CDX11VertexStream;
class CDX11IndexStream;
class CDX11TexContext;
}  // namespace orgl

// Position, then two half texture coordinates.
struct SSkyVertex {
  f32 x, y, z;
  u16 u, v;
};
static_assert(sizeof(SSkyVertex) == 16);

// One sky layer: its colour (w the layer weight) and its index in the sky
// texture set (0xFFFFFFFF: none).
struct SSkyRecord {
  orgl::S_FLOAT_VECTOR4 colour;
  u32 texture;
  u32 pad[3];
};
static_assert(sizeof(SSkyRecord) == 32);

// The discs' block of an environment preset (its scene block).
struct SSkyDiscParams {
  orgl::S_FLOAT_VECTOR4 colours[3];
  f32 sizes[3];  // degrees
  f32 elevation;  // degrees
  u32 normalEnabled[3];
  u32 reflectionEnabled[3];
  u32 pad[2];
};
static_assert(sizeof(SSkyDiscParams) == sizeof(SMapSceneBlock));

// What placing the dome reads of the renderer.
struct SSkyDomeView {
  const orgl::S_CAMERA* camera = nullptr;
  orgl::S_FLOAT_VECTOR4 lightDirection{0.0f, -1.0f, 0.0f, 0.0f};  // the main light's
  f32 gridX = 0.0f, gridZ = 0.0f;                                 // grid 0's origin
  f32 gridWidth = 3840.0f, gridDepth = 1920.0f;                   // and extent
};

// One draw of the dome: the layers in order, then the discs.
struct SSkyDrawPlan {
  u32 layerCount = 0;
  SSkyRecord layers[3];
  bool haze[3] = {};
  orgl::S_FLOAT_MATRIX44 layerMatrices[3];
  u32 discCount = 0;
  u32 discs[3] = {};
  f32 discSizes[3] = {};  // degrees
  orgl::S_FLOAT_VECTOR4 discColours[3];
};

class CMapSkyDomeTask : public CRenderTask {
 public:
  static constexpr u32 kRows = 73, kColumns = 37;
  static constexpr u32 kVertexCount = kRows * kColumns;
  static constexpr u32 kIndexCount = 10510;
  static constexpr f32 kDrawDistance = 1176.0f;
  static constexpr u32 kDiscTextureFiles[3] = {16011, 16012, 16012};

  CMapSkyDomeTask();
  ~CMapSkyDomeTask() override;

  i32 Attach(orgl::CDX11GraphicsDevice*, SRenderTaskNode*) override { return 0; }
  i32 Detach(orgl::CDX11GraphicsDevice*) override { return 0; }
  // Builds the dome, its indices and the discs on the device;
  // kMapRenderFailure, holding no buffer, when the device cannot make one.
  i32 Restore(orgl::CDX11GraphicsDevice* device) override;
  // Drops every device buffer and texture.
  i32 Invalidate(orgl::CDX11GraphicsDevice* device) override;

  // State 0 without a fade, the dome built; `discs` is the current
  // preset's disc block, or null for the defaults; `skyTextures` the sky
  // texture set (a record's texture indexes it; null: the dome draws
  // untextured). The Restore's result.
  i32 Init(orgl::CDX11GraphicsDevice* device, const SSkyDiscParams* discs, orgl::CDX11TexContext* skyTextures = nullptr);
  // Drops the device objects and the sky texture set.
  void Release();
  // The sky texture set (one reference held); the scene hands it again
  // when its resources reload it.
  void SetSkyTextures(orgl::CDX11TexContext* textures);
  orgl::CDX11TexContext* GetSkyTextures() const { return m_skyTextures; }

  // Starts a cross-fade to state 0 or 1 of `speed` per frame; other states
  // are ignored.
  void SetSkyState(i32 newState, f32 fadeStart, f32 speed);
  // Steps the fade and the disc weight; once a frame.
  void Update();
  // What a draw records for the view; nothing beyond 1176 units.
  [[nodiscard]] SSkyDrawPlan PlanDraw(const SSkyDomeView& view, bool reflection);
  // The plan's layers with the constant-colour shader, then its discs;
  // nothing beyond 1176 units. Leaves the fog switch on.
  void Draw(const SMapDrawContext& ctx, const SSkyDomeView& view, bool reflection);
  // Layer `n` of a plan: the haze shell with fog on and the haze colours,
  // the sky layers with fog off and their texture of the sky set.
  void DrawDomeLayer(const SMapDrawContext& ctx, const SSkyDrawPlan& plan, u32 n);
  void DrawDiscs(const SMapDrawContext& ctx, const SSkyDrawPlan& plan);

  void BuildDome();
  void BuildDomeIndices();
  // Writes disc `d`'s quad for a size in degrees.
  void BuildDiscQuad(u32 d, f32 sizeDegrees);
  void SetDiscParams(const SSkyDiscParams* discs);

  i32 GetState() const { return m_state; }
  i32 GetTargetState() const { return m_targetState; }
  f32 GetFade() const { return m_fade; }
  f32 GetDiscWeight() const { return m_discWeight; }
  const SSkyRecord& GetCurrent() const { return m_current; }
  const SSkyRecord& GetTarget() const { return m_target; }
  const SSkyDiscParams& GetDiscParams() const { return m_discParams; }
  f32 GetRadiusXZ() const { return m_radiusXZ; }
  f32 GetRadiusY() const { return m_radiusY; }
  const std::vector<SSkyVertex>& GetDomeVertices() const { return m_domeVertices; }
  const std::vector<u32>& GetDomeColorsB() const { return m_domeColorsB; }
  const std::vector<u16>& GetDomeIndices() const { return m_domeIndices; }
  const SSkyVertex* GetDiscVertices(u32 d) const { return m_discVertices[d]; }
  const orgl::S_FLOAT_MATRIX44& GetDiscMatrix(u32 d) const { return m_discMatrices[d]; }
  orgl::CDX11VertexStream* GetDomeStream() const { return m_domeStream; }
  orgl::CDX11VertexStream* GetDomeColorStream(bool haze) const { return haze ? m_domeColorStreamB : m_domeColorStreamA; }
  orgl::CDX11VertexStream* GetDiscStream(u32 d) const { return m_discStreams[d]; }
  orgl::CDX11TexContext* GetDiscTexture(u32 d) const { return m_discTextures[d]; }

 private:
  // False when a buffer or the declaration could not be made (disc
  // textures are optional).
  [[nodiscard]] bool CreateDeviceBuffers(orgl::CDX11GraphicsDevice* device);
  void LoadDiscTextures(orgl::CDX11GraphicsDevice* device);
  orgl::S_FLOAT_MATRIX44 LayerMatrix(const SSkyDomeView& view, f32 radiusXZ, f32 radiusY) const;

  orgl::CDX11VertexDeclaration* m_declaration = nullptr;
  std::vector<SSkyVertex> m_domeVertices;
  std::vector<u32> m_domeColorsA;
  std::vector<u32> m_domeColorsB;
  std::vector<u16> m_domeIndices;
  orgl::CDX11VertexStream* m_domeStream = nullptr;
  orgl::CDX11VertexStream* m_domeColorStreamA = nullptr;
  orgl::CDX11VertexStream* m_domeColorStreamB = nullptr;
  orgl::CDX11IndexStream* m_domeIndexStream = nullptr;
  f32 m_radiusXZ = 1.0f;
  f32 m_radiusY = 1.0f;
  f32 m_height = 0.0f;
  i32 m_state = -1;
  i32 m_targetState = -1;
  f32 m_fade = 0.0f;
  f32 m_fadeSpeed = 0.0f;
  SSkyRecord m_current{};
  SSkyRecord m_target{};
  orgl::CDX11TexContext* m_discTextures[3] = {};
  orgl::CDX11TexContext* m_skyTextures = nullptr;
  SSkyVertex m_discVertices[3][4] = {};
  u32 m_discColors[3][4] = {};
  u16 m_discIndices[3][4] = {};
  orgl::CDX11VertexStream* m_discStreams[3] = {};
  orgl::CDX11VertexStream* m_discColorStreams[3] = {};
  orgl::CDX11IndexStream* m_discIndexStreams[3] = {};
  orgl::S_FLOAT_MATRIX44 m_discMatrices[3] = {};
  SSkyDiscParams m_discParams{};
  f32 m_discWeight = 1.0f;
};
