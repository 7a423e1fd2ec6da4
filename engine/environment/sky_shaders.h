#pragma once
// The sky and cloud shaders: constants, texture bindings, states and draws
// that feed the programs of the game's shader-set entries.
//
// - CSkySpriteShader draws sky sprite layers as point sprites on a sky
//   sphere around the camera, brightened by a fixed 48-sample table.
// - CGridSurfaceShader draws a cloud plane's grid as one triangle strip.
// - CSkyShader draws the sky dome as a full-screen quad (atmosphere shell
//   and sun glow constants).
// - CCloudCircleShader draws a cloud circle; CCloudParticleShader a cloud
//   display list.
//
// The stage draws each once per view and frame: StartShaderPass, the draw,
// FinishShaderPass (point sprites: BeginPointSprites / EndPointSprites).
#include "engine/environment/cloud_layers.h"
#include "engine/environment/cloud_particles.h"
#include "engine/environment/sky_sprite_layer.h"
#include "engine/shader/screen_quad.h"
#include "engine/shader/shader.h"

namespace orgl {

class CDX11Texture;
struct S_CAMERA;

// Begin, the pass count, pass 0; false when Begin or the pass fails.
[[nodiscard]] bool StartShaderPass(CShader* shader);
// The pass hook when pass 0 is current, EndPass, End.
void FinishShaderPass(CShader* shader);

// Technique key words: a changed word asks for the technique again.
void SetTechniqueKeyWord0(CShader* shader, u32 value);
void SetTechniqueFlag0(CShader* shader, u8 flag);
void SetTechniqueFlag2(CShader* shader, u8 flag);
void SetTechniqueWord3(CShader* shader, u32 value);

// ---- sky sprites --------------------------------------------------------------------------------------

enum E_SKY_SPRITE_SLOT : u32 { eSSS_LC, eSSS_CONST, eSSS_PHASE, eSSS_TABLE, eSSS_SKY_POS, eSSS_COUNT };

// The 48 brightness samples as 16 rows: row j = (v[3j], v[3j + 1],
// v[3j + 2], v[(3j + 3) mod 48]).
void BuildSkySpriteBrightnessTable(S_FLOAT_VECTOR4 rows[16]);

class CSkySpriteShader : public CShader {
 public:
  static const S_SHADER_PARAM_LIST* OwnParameters();
  [[nodiscard]] bool InitParameters() override;

  // Records the layer's points (nothing at intensity 0 or without points).
  void DrawSkyLayer(const S_SKY_SPRITE_LAYER* layer);

  const S_FLOAT_VECTOR4* GetBrightnessTable() const { return m_table; }
  const S_FLOAT_MATRIX44& GetCameraMatrix() const { return m_camera; }
  const S_FLOAT_MATRIX44& GetPreviousCameraMatrix() const { return m_previousCamera; }

  // The stage writes these; both start at 0.
  f32 m_sphereCentreDepth = 0.0f;
  f32 m_skyHeight = 0.0f;
  bool m_pointSprites = false;  // as last recorded

 private:
  S_FLOAT_VECTOR4 m_layerToClip[3] = {};
  S_FLOAT_MATRIX44 m_previousCamera = kIdentityMatrix;
  S_FLOAT_MATRIX44 m_camera = kIdentityMatrix;
  S_FLOAT_VECTOR4 m_table[16] = {};
};

// StartShaderPass, then point sprites on (unless already on).
[[nodiscard]] bool BeginPointSprites(CSkySpriteShader* shader);
// In pass mode 0 (the blend-state source word), point sprites off (when on)
// and the pass reset; then EndPass and End.
void EndPointSprites(CSkySpriteShader* shader);

// ---- grid surface -------------------------------------------------------------------------------------

enum E_GRID_SURFACE_SLOT : u32 {
  eGSS_POS_OF,
  eGSS_TEX_OF,
  eGSS_RANGE,
  eGSS_DIF,
  eGSS_NOISE_SCALE,
  eGSS_ATT_SCALE,
  eGSS_TRACE_PARAMS,
  eGSS_TRACE_DELTA_SCALE,
  eGSS_COUNT
};

class CGridSurfaceShader : public CShader {
 public:
  static const S_SHADER_PARAM_LIST* OwnParameters();
  [[nodiscard]] bool InitParameters() override;
  bool IsTechniqueCompatible(const void* candidate, const void* request) override;

  // The plane's grid, dome, shading and layer constants and its texture.
  void SetGridParameters(const CCloudPlane* plane);
  // SetGridParameters and the strip; nothing for a faded-out plane or one
  // without a texture.
  void DrawGrid(const CCloudPlane* plane);

  // Words of the technique record, only in files whose records are 16
  // bytes.
  void SetStateWord1(u32 value) { SetStateWord(1, value); }
  void SetStateWord2(u32 value) { SetStateWord(2, value); }
  void SetStateWord3(u32 value) { SetStateWord(3, value); }

  const S_FLOAT_VECTOR4* GetTextureOffsets() const { return m_texOf; }

 private:
  void SetStateWord(u32 word, u32 value);
  S_FLOAT_VECTOR4 m_texOf[2] = {};
};

// ---- sky ----------------------------------------------------------------------------------------------

enum E_SKY_SLOT : u32 {
  eSKY_C2W,
  eSKY_GB_OFF,
  eSKY_PROJ_FAR_Z,
  eSKY_POS,
  eSKY_BK_SC,
  eSKY_BK_EMS,
  eSKY_SD_SC,
  eSKY_GLOW_DIR,
  eSKY_GLOW,
  eSKY_H_GLOW_PARAM,
  eSKY_COUNT
};

// (-(y + R), (y + R)^2, (H - y) 2 (y + R) + (H - y)^2, 0) for an eye at
// height y under a shell of height H over a planet of radius R.
S_FLOAT_VECTOR4 SkyShellPosition(f32 eyeHeight, f32 planetRadius, f32 shellHeight);
// fProjFarZ of a camera flag word and a depth-buffer mode.
f32 SkyProjFarZ(u32 cameraFlags, u32 depthBufferMode);

class CSkyShader : public CShader {
 public:
  static const S_SHADER_PARAM_LIST* OwnParameters();
  ~CSkyShader() override;
  [[nodiscard]] bool InitParameters() override;
  bool IsTechniqueCompatible(const void* candidate, const void* request) override;

  // The clip-to-world matrix about the eye and fProjFarZ.
  void SetCamera(const S_CAMERA* camera, u32 depthBufferMode);
  // Glow direction (normalised), colour and the angles of its band.
  void SetSun(const S_FLOAT_VECTOR4& direction, const S_FLOAT_VECTOR4& colour, f32 a, f32 b);
  // Every pass of the full-screen quad seen by the scene's camera.
  void Draw();
  // The textures of pixel slots 0 and 1 (held).
  void SetTexture(u32 i, CDX11Texture* texture);

  const S_FLOAT_MATRIX44& GetClipToWorld() const { return m_clipToWorld; }

  f32 m_planetRadius = 6.378e6f;
  f32 m_shellHeight = 10000.0f;

 private:
  CDX11VertexDeclaration* m_declaration = nullptr;
  CDX11VertexStream* m_quad = nullptr;
  S_FLOAT_MATRIX44 m_clipToWorld = kIdentityMatrix;
  CDX11Texture* m_textures[2] = {};
};

// ---- cloud circle -------------------------------------------------------------------------------------

enum E_CLOUD_CIRCLE_SLOT : u32 {
  eCCS_TEX_UV,
  eCCS_DIF,
  eCCS_SHADING,
  eCCS_THRESHOLD,
  eCCS_THRESHOLD2,
  eCCS_BOTTOM_SHADING,
  eCCS_BOTTOM_COLOUR,
  eCCS_TRACE_PARAMS,
  eCCS_TRACE_DELTA_SCALE,
  eCCS_SCAT_ATT_SCALE,
  eCCS_COUNT
};

class CCloudCircleShader : public CShader {
 public:
  static const S_SHADER_PARAM_LIST* OwnParameters();
  [[nodiscard]] bool InitParameters() override;
  bool IsTechniqueCompatible(const void* candidate, const void* request) override;

  void SetCircleParameters(const CCloudCircle* circle);
  // Nothing for a circle without a texture.
  void DrawCircle(const CCloudCircle* circle);
};

// ---- cloud particles ----------------------------------------------------------------------------------

class CCloudParticleShader : public CShader {
 public:
  static const S_SHADER_PARAM_LIST* OwnParameters();
  [[nodiscard]] bool InitParameters() override;
  bool IsTechniqueCompatible(const void* candidate, const void* request) override;

  // Begin, pass 0 and the identity world transform; false on failure.
  [[nodiscard]] bool BeginDraw();
  // The list's texture and the commit, then its draw (nothing when empty).
  void DrawDisplayList(const CCloudDisplayList* list);

  u8 m_flag = 0;
};

// ---- cloud height -------------------------------------------------------------------------------------

enum E_CLOUD_HEIGHT_SLOT : u32 {
  eCHS_DETAIL01,   // detail offsets 0 and 1 (u, v each)
  eCHS_DETAIL23,   // detail offsets 2 and 3
  eCHS_WEIGHTS,    // octave weights
  eCHS_SCALES,     // factor / max(1 - weight, 0.001) per octave
  eCHS_FURTHER0,   // first further vector, negatives raised to 0
  eCHS_FURTHER1,
  eCHS_COUNT
};

// Renders a cloud plane's height texture from four scrolling detail
// octaves into the caller's render target, with the full-screen strip the
// height-to-normal shader uses.
class CCloudHeightShader : public CShader {
 public:
  static const S_SHADER_PARAM_LIST* OwnParameters();
  ~CCloudHeightShader() override;
  // False when the strip cannot be made.
  [[nodiscard]] bool InitParameters() override;
  bool IsTechniqueCompatible(const void* candidate, const void* request) override;

  // Nothing without a source texture; without a plane the detail offsets
  // read as 0.
  void DrawHeight(const S_TEXTURE_BINDING* source, const CCloudPlane* plane);

  S_SCREEN_QUAD m_quad;
  f32 m_octaveWeights[4] = {0.8f, 0.6f, 0.4f, 0.2f};
  f32 m_octaveFactors[4] = {1, 2, 3, 4};
  S_FLOAT_VECTOR4 m_further[2] = {{1, 1, 1, 1}, {1, 1, 1, 1}};
};

}  // namespace orgl
