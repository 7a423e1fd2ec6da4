/*
 * Render is a build-up and teardown around one draw: light set, character requests, visual, pose
 * motion, camera aim, draw, then everything but the texture is given back. Init has to succeed
 * first, because a slot without a texture is refused. The descriptor is passed to the scene
 * service, and its variant byte also chooses the pose file and the ambient colour. The camera and
 * the motion pointer are members shared by both slots, so each Render overwrites the aim of the
 * one before.
 */
#include "game/menu/viewer/chara_portrait_renderer.h"

#include <cassert>

#include "engine/core/resource.h"
#include "engine/core/stream.h"
#include "engine/scene/motion_data.h"
#include "game/data/game_data_files.h"
#include "game/menu/menu_services.h"

// Each direction has length 1, for example 0.866² + 0.5² = 1 in the second row; keep that when
// editing a row.
const SPortraitLight CCharaPortraitRenderer::kLightTable[kLights] = {
    {{0.6963642f, 0.17364816f, -0.6963642f}, {0.1f, 0.0948f, 0.09f, 1.0f}},
    {{-0.8660254f, 0.0f, -0.5f}, {0.27f, 0.282f, 0.3f, 1.0f}},
    {{-0.70710677f, 0.0f, 0.70710677f}, {0.5f, 0.7f, 1.0f, 1.0f}},
    {{0.6408556f, -0.4226206f, -0.6408556f}, {1.5f, 1.422f, 1.35f, 0.0f}},
};
const f32 CCharaPortraitRenderer::kAmbient[4] = {0.7f, 0.644f, 0.56f, 1.0f};
// The plain ambient scaled by 9/7 (0.7 to 0.9, 0.56 to 0.72), so the tint stays the same and only
// the brightness rises.
const f32 CCharaPortraitRenderer::kVariantAmbient[4] = {0.9f, 0.828f, 0.72f, 1.0f};

namespace {

// Index 112 needs at least 113 bytes; a shorter or empty descriptor counts as variant 0 instead of
// being read past its end.
u8 VariantByte(std::span<const u8> descriptor) {
  return descriptor.size() > CCharaPortraitRenderer::kVariantByte ? descriptor[CCharaPortraitRenderer::kVariantByte]
                                                                  : 0;
}

// Eye, target, up (0, 1, 0), 8 degrees, near 4, far 1000, square, no roll.
void SetupPortraitCamera(CSceneCamera& camera, const orgl::S_FLOAT_VECTOR4& eye, const orgl::S_FLOAT_VECTOR4& target) {
  camera.Setup(eye, target, CCharaPortraitRenderer::kNear, CCharaPortraitRenderer::kFar,
               CCharaPortraitRenderer::kFieldOfView, 0.0f, 1.0f);
}

// A file image of the game data's source, freed with the scope.
class CFileImage {
 public:
  explicit CFileImage(u32 id) : m_source(GetGameDataFileSource()) {
    if (!m_source) return;
    m_data = static_cast<const u8*>(
        m_source->LoadLinkDataFile(id, nullptr, &m_size, m_source->IsLinkDataFileCompressed(id)));
  }
  ~CFileImage() {
    // Data is set only after the source was found, so a non-null image implies a source to free it
    // through.
    if (m_data) m_source->GetFileHeap()->Free(const_cast<u8*>(m_data));
  }
  // A copy would free the same image twice.
  CFileImage(const CFileImage&) = delete;
  CFileImage& operator=(const CFileImage&) = delete;

  const u8* Data() const { return m_data; }
  u32 Size() const { return m_data ? m_size : 0; }

 private:
  IGameDataFileSource* m_source;
  const u8* m_data = nullptr;
  u32 m_size = 0;
};

}  // namespace

u32 CCharaPortraitRenderer::PoseMotionFile(std::span<const u8> descriptor) {
  // Only the value 1 changes the pose, while Render brightens the ambient for any nonzero value: 2
  // gives the plain pose under the variant ambient.
  return VariantByte(descriptor) == 1 ? kVariantPoseMotion : kPoseMotion;
}

bool CCharaPortraitRenderer::Init() {
  Release();
  SetupPortraitCamera(m_camera, {0.0f, 165.0f, 150.0f, 1.0f}, {0.0f, 165.0f, 0.0f, 1.0f});
  IMenuPortraitScene* scene = menu::PortraitScene();
  if (!scene) return false;
  for (void*& texture : m_textures) {
    texture = scene->CreateRenderTexture(kTextureSize);
    // If the second texture fails, Release hands back the first, so Init never leaves a
    // half-filled pair.
    if (!texture) {
      Release();
      return false;
    }
  }
  return true;
}

void CCharaPortraitRenderer::ReleaseMotion() {
  if (m_motion) orgl::ReleaseOwnedResource(m_motion);
  m_motion = nullptr;
}

void CCharaPortraitRenderer::Release() {
  ReleaseMotion();
  // The scene service is asked only for textures it made: a renderer that
  // holds none (one ended at the program's exit, after the services) asks
  // nothing.
  IMenuPortraitScene* scene = nullptr;
  for (u32 s = 0; s < kSlots; ++s) {
    if (m_textures[s]) {
      if (!scene) scene = menu::PortraitScene();
      // Textures exist only while the scene service that made them does.
      if (scene) scene->ReleaseRenderTexture(m_textures[s]);
    }
    m_textures[s] = nullptr;
    m_drawn[s] = 0;
  }
}

bool CCharaPortraitRenderer::LoadMotion(std::span<const u8> descriptor) {
  // Dropping the held motion first keeps a repeated load from leaking it, and leaves null behind
  // when this load fails.
  ReleaseMotion();
  const CFileImage file(PoseMotionFile(descriptor));
  if (!file.Data()) return false;
  orgl::CByteArrayInputStream stream;
  if (!stream.Open(file.Data(), 0, file.Size())) return false;
  orgl::IMemoryAllocator* heap = allocator ? allocator : GetGameDataMainHeap();
  m_motion = orgl::CMotionData2::LoadFromStream(&stream, heap, file.Size());
  return m_motion != nullptr;
}

bool CCharaPortraitRenderer::Render(std::span<const u8> descriptor, u32 slot) {
  assert(slot < kSlots);
  IMenuPortraitScene* scene = menu::PortraitScene();
  // Repeats the slot check for builds where assert is compiled out.
  if (slot >= kSlots || !scene || !m_textures[slot]) return false;

  void* lights = scene->CreateLightSet(kLightTable, kLights, VariantByte(descriptor) ? kVariantAmbient : kAmbient);
  if (!lights) return false;
  // From here on each failure gives back just what was obtained before it; a refused request
  // leaves only the light set to release.
  if (!scene->RequestCharacter(descriptor)) {
    scene->ReleaseLightSet(lights);
    return false;
  }
  void* visual = scene->CreateVisual(descriptor);
  if (!visual) {
    scene->DropCharacterRequests();
    scene->ReleaseLightSet(lights);
    return false;
  }

  // Without the pose motion the model keeps its rest pose.
  (void)LoadMotion(descriptor);
  scene->PoseVisual(visual, m_motion, kPoseTime);

  orgl::S_FLOAT_VECTOR4 target{0.0f, 0.0f, 0.0f, 1.0f};
  (void)scene->GetJointPosition(visual, kHeadJoint, &target);
  target.y += kHeadRaise;
  target.w = 1.0f;
  // A head at (10, 150, -4) gives target (10, 155, -4) and eye (10, 155, 196). Without the joint
  // the target starts from the origin.
  const orgl::S_FLOAT_VECTOR4 eye{target.x, target.y, target.z + kEyeDistance, 1.0f};
  SetupPortraitCamera(m_camera, eye, target);

  const bool drawn = scene->DrawVisual(visual, lights, m_camera, m_textures[slot]);
  if (drawn) m_drawn[slot] = 1;

  // A failed draw takes this same path, so the result is returned only after the teardown.
  scene->ReleaseVisual(visual);
  ReleaseMotion();
  scene->ReleaseLightSet(lights);
  scene->DropCharacterRequests();
  return drawn;
}
