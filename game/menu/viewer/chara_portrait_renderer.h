#pragma once
// The custom character's portrait: that character has no picture of its
// own, so at battle set-up its 3-D model is posed, lit and drawn into a
// square render texture, one for each player slot that plays it. Init makes
// the two textures, each Render leaves one finished, Release empties the
// renderer again; nothing is drawn per frame.
//
// What it draws through (render textures, light sets, the character's
// resources and visual) is the menus' portrait scene service
// (g_MenuServices.portraitScene); without one nothing can be made.
#include <span>

#include "game/render/scene_camera.h"

namespace orgl {
class CMotionData2;
class IMemoryAllocator;
}  // namespace orgl

// One directional light: its direction and colour (r, g, b, a).
struct SPortraitLight {
  f32 direction[3];
  f32 colour[4];
};

class IMenuPortraitScene {
 public:
  virtual ~IMenuPortraitScene() = default;
  // A square colour target of `size` pixels bound to the renderer; null on failure.
  virtual void* CreateRenderTexture(u32 size) = 0;
  virtual void ReleaseRenderTexture(void* texture) = 0;
  // A light set of `count` directional lights and the ambient colour; null
  // when it cannot be had.
  virtual void* CreateLightSet(const SPortraitLight* lights, u32 count, const f32 ambient[4]) = 0;
  virtual void ReleaseLightSet(void* lights) = 0;
  // The resource manager's requests for the character the descriptor
  // describes; false when refused.
  [[nodiscard]] virtual bool RequestCharacter(std::span<const u8> descriptor) = 0;
  virtual void DropCharacterRequests() = 0;
  // The character's visual built from the descriptor; null when it has no model.
  virtual void* CreateVisual(std::span<const u8> descriptor) = 0;
  // Plays the motion at `seconds` and updates the visual's parts; a null
  // motion leaves the rest pose.
  virtual void PoseVisual(void* visual, const orgl::CMotionData2* motion, f32 seconds) = 0;
  // A joint's position; false (out untouched) when the visual has none.
  virtual bool GetJointPosition(void* visual, u32 joint, orgl::S_FLOAT_VECTOR4* out) = 0;
  // Draws the visual, lit by the set, through the camera into the texture,
  // and restores the scene's screen size afterwards; false (the texture
  // not to be shown) when the scene cannot draw the model.
  [[nodiscard]] virtual bool DrawVisual(void* visual, void* lights, const CSceneCamera& camera, void* texture) = 0;
  virtual void ReleaseVisual(void* visual) = 0;
};

class CCharaPortraitRenderer {
 public:
  static constexpr u32 kSlots = 2;
  static constexpr u32 kTextureSize = 190;
  static constexpr u32 kLights = 4;
  static constexpr u32 kVariantByte = 112;  // of the descriptor: 1 picks the second pose
  static constexpr u32 kPoseMotion = 9586, kVariantPoseMotion = 9587;
  static constexpr f32 kPoseTime = 0.016f;
  static constexpr u32 kHeadJoint = 12;
  static constexpr f32 kHeadRaise = 5.0f;
  static constexpr f32 kEyeDistance = 200.0f;  // along z
  static constexpr f32 kFieldOfView = 0.13962634f;  // 8 degrees
  static constexpr f32 kNear = 4.0f, kFar = 1000.0f;
  static const SPortraitLight kLightTable[kLights];
  static const f32 kAmbient[4], kVariantAmbient[4];

  CCharaPortraitRenderer() = default;
  ~CCharaPortraitRenderer() { Release(); }
  CCharaPortraitRenderer(const CCharaPortraitRenderer&) = delete;
  CCharaPortraitRenderer& operator=(const CCharaPortraitRenderer&) = delete;

  // The camera's default set-up and the two 190 x 190 textures; false (and
  // nothing held) when either texture cannot be had. Again after an Init
  // releases what the first made.
  [[nodiscard]] bool Init();
  // The character the descriptor describes drawn into texture `slot`
  // (0-1): false, with nothing of the render held, when there are no
  // textures, the light set or the character's resources cannot be had, or
  // the visual has no model or cannot be drawn. A pose that cannot be loaded leaves the rest
  // pose and the portrait is drawn all the same.
  [[nodiscard]] bool Render(std::span<const u8> descriptor, u32 slot);
  // Pose motion 9587 for a descriptor whose byte 112 is 1, else 9586, kept
  // until the render ends; the file's image is freed on every path. False
  // when the file or the motion cannot be had.
  [[nodiscard]] bool LoadMotion(std::span<const u8> descriptor);
  // Both textures and a motion still held.
  void Release();

  // The pose motion's data file for the descriptor.
  [[nodiscard]] static u32 PoseMotionFile(std::span<const u8> descriptor);

  [[nodiscard]] void* GetTexture(u32 slot) const { return slot < kSlots ? m_textures[slot] : nullptr; }
  [[nodiscard]] bool IsDrawn(u32 slot) const { return slot < kSlots && m_drawn[slot] != 0; }
  [[nodiscard]] const orgl::CMotionData2* GetMotion() const { return m_motion; }
  [[nodiscard]] const CSceneCamera& GetCamera() const { return m_camera; }
  [[nodiscard]] u32 GetTextureSize() const { return kTextureSize; }

  // Where motions are loaded (null: the game data's main heap).
  orgl::IMemoryAllocator* allocator = nullptr;

 private:
  void ReleaseMotion();

  CSceneCamera m_camera;
  orgl::CMotionData2* m_motion = nullptr;
  void* m_textures[kSlots] = {};
  u32 m_drawn[kSlots] = {};
};
