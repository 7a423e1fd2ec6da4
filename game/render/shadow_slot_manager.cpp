/*
 * Brackets the shadow fit of a view block between a Begin and an End call. Begin gives the mapper
 * its camera and receiver volume, takes scratch words from one stack shared by both kinds of fit,
 * and stores in the block the mark where the stack stood; End computes the light projection and
 * pops to that mark. The volume array handed to the mapper lies in that stack, so it lasts only
 * until the rewind, and fits that overlap should end in reverse order. The shadow texture is made
 * apart from this and passed on to the registered mappers.
 */
#include "game/render/shadow_slot_manager.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/core/resource.h"
#include "engine/gfx/device.h"
#include "engine/gfx/texture.h"
#include "engine/scene/camera.h"
#include "engine/scene/cascade_shadow_mapper.h"
#include "game/render/view_pass_block.h"

namespace {

constexpr u32 kShadowMapFormat = 78;
constexpr u32 kRecordWords = 3;

// The mapper takes the block's limit, offset and submit distance.
void TakeShadowSettings(orgl::CShadowMapper* mapper, const SShadowSettings& s) {
  mapper->m_softShadowLoop = s.words[eSHADOW_LIMIT];
  mapper->SetFilterRadius(s.F(eSHADOW_OFFSET));
  mapper->m_directionW = s.F(eSHADOW_SUBMIT);
}

void ApplyCascades(orgl::CCascadeShadowMapper* mapper, const SShadowSettings& s) {
  f32 splits[4];
  for (u32 k = 0; k < 4; ++k) splits[k] = s.F(eSHADOW_SPLITS + k);
  mapper->m_cascadeCount = 4;
  SetCascadeEnds(mapper, 4, splits);
  mapper->m_block.receiverMask = 0;
  mapper->m_block.casterMask = 0x8000000Fu;
}

}  // namespace

u32 GetShadowMapSize(u32 shadowsSetting) {
  static constexpr u32 kSizes[4] = {4096, 2048, 1024, 2};
  // Setting 0 gives 4096, and 7 falls back to entry 1, 2048. Setting 3 still yields a 2 by 2 map,
  // so a texture exists for it and RecreateTexture need not handle a size of zero.
  return kSizes[shadowsSetting < 4 ? shadowsSetting : 1];
}

void SetCascadeEnds(orgl::CCascadeShadowMapper* mapper, u32 n, const f32* splits) {
  if (!mapper || !splits) return;
  (void)orgl::CCascadeShadowMapper::SetSplits(&mapper->m_block, std::min(n, 4u), splits);
}

void ApplyShadowBiasConstants(orgl::CShadowMapper* mapper) {
  if (mapper) mapper->UpdateBiasParameters();
}

void AttachCascadeDefaults(CViewPassBlock* block, orgl::CCascadeShadowMapper* mapper) {
  if (!block || !mapper) return;
  const SShadowSettings& s = block->shadow;
  mapper->m_depthBias = s.F(eSHADOW_SCALE);
  mapper->m_slopeBias = s.F(eSHADOW_BIAS);
  mapper->m_depthRangeBiasScale = -1.0f;
  ApplyShadowBiasConstants(mapper);
  mapper->SetAlphaReference(s.F(eSHADOW_BIAS_W));
  ApplyCascades(mapper, s);
  TakeShadowSettings(mapper, s);
}

SReceiverBox ComputeReceiverBox(f32 fieldOfView, f32 aspect, f32 nearZ, f32 distance) {
  // Half height and half width of the view at the far end. With a 90 degree field of view, aspect
  // 2, near 1 and distance 100 they are 100 and 200, so the box runs from -201 to 201, -101 to 101
  // and -100 to -1; the view looks down negative z.
  const f32 h = std::tan(fieldOfView * 0.5f) * distance;
  const f32 w = aspect * h;
  return {{-w - 1.0f, -h - 1.0f, -distance}, {w + 1.0f, h + 1.0f, -nearZ}};
}

orgl::S_FLOAT_MATRIX44 MakeReceiverVolume(const SReceiverBox& box, const orgl::S_FLOAT_MATRIX44& view) {
  orgl::S_FLOAT_MATRIX44 local = {};
  for (u32 a = 0; a < 3; ++a) {
    // Half extents go on the diagonal and the centre into the fourth row: z from -100 to -1 gives
    // 49.5 and -50.5.
    local.m[a][a] = (box.max[a] - box.min[a]) * 0.5f;
    local.m[3][a] = (box.max[a] + box.min[a]) * 0.5f;
  }
  local.m[3][3] = 1.0f;
  orgl::S_FLOAT_MATRIX44 toWorld, out;
  // This inverse holds only for a view matrix made of rotation and translation; a scaled view
  // would give a wrong volume.
  Mat44InverseOrthonormal(&toWorld, &view);
  Mat44Multiply(&out, &local, &toWorld);
  return out;
}

CShadowSlotManager* CShadowSlotManager::Create(orgl::IMemoryAllocator* allocator, u32 cascadedSize, u32 singleSize,
                                               orgl::CDX11GraphicsDevice* device, u32 shadowsSetting) {
  if (!allocator) return nullptr;
  void* memory = allocator->AllocAligned(sizeof(CShadowSlotManager), alignof(CShadowSlotManager), &orgl::kAllocInfoGame);
  if (!memory) return nullptr;
  auto* manager = new (memory) CShadowSlotManager();
  manager->m_allocator = allocator;
  if (!manager->Init(cascadedSize, singleSize, device, shadowsSetting)) {
    Destroy(manager);
    return nullptr;
  }
  return manager;
}

void CShadowSlotManager::Destroy(CShadowSlotManager* manager) {
  if (!manager) return;
  orgl::IMemoryAllocator* a = manager->m_allocator;
  manager->~CShadowSlotManager();
  a->Free(manager);
}

CShadowSlotManager::~CShadowSlotManager() {
  if (m_texture) orgl::ReleaseResourceRef(m_texture);
  if (m_secondTexture) orgl::ReleaseResourceRef(m_secondTexture);
  if (m_stack) m_allocator->Free(m_stack);
}

bool CShadowSlotManager::Init(u32 cascadedSize, u32 singleSize, orgl::CDX11GraphicsDevice* device, u32 setting) {
  m_cascadedSize = cascadedSize;
  m_singleSize = singleSize;
  if (!RecreateTexture(device, setting)) return false;
  m_stack = static_cast<u32*>(m_allocator->AllocAligned(kStackWords * 4, 16, &orgl::kAllocInfoGame));
  if (!m_stack) return false;
  m_stack[0] = 0;
  // Word 0 stays taken for good, so a real mark is at least 1 and a block can use 0 for no mark.
  m_used = 1;
  return true;
}

bool CShadowSlotManager::RecreateTexture(orgl::CDX11GraphicsDevice* device, u32 shadowsSetting) {
  if (m_texture) orgl::ReleaseResourceRef(m_texture);
  if (m_secondTexture) orgl::ReleaseResourceRef(m_secondTexture);
  m_texture = m_secondTexture = nullptr;
  m_textureSize = 0;
  if (!device) return false;
  const u32 size = GetShadowMapSize(shadowsSetting);
  m_texture = device->CreateTexture(size, size, 1, kShadowMapFormat, 0, 0);
  if (!m_texture) return false;
  m_textureSize = size;
  for (u32 i = 0; i < m_registeredCount; ++i) AttachTexture(m_registered[i]);
  return true;
}

void CShadowSlotManager::AttachTexture(orgl::CShadowMapper* mapper) {
  if (mapper) (void)mapper->SetShadowTargets(m_texture, nullptr);
}

bool CShadowSlotManager::Register(orgl::CCascadeShadowMapper* mapper) {
  if (!mapper || m_registeredCount >= kMaxRegistered) return false;
  m_registered[m_registeredCount++] = mapper;
  return true;
}

u32* CShadowSlotManager::Push(u32 words, u32 align) {
  assert(align && "alignment of at least one word");
  if (!m_stack) return nullptr;
  // Rounds up to the alignment: with 5 words used and an alignment of 4, (5 + 3) / 4 * 4 gives 8.
  const u32 at = (m_used + align - 1) / align * align;
  // Compares with the room left instead of adding, so a huge word count cannot overflow; the first
  // test keeps the subtraction from wrapping. A refused push leaves the top as it was.
  if (at > kStackWords || words > kStackWords - at) return nullptr;
  m_used = at + words;
  return m_stack + at;
}

void CShadowSlotManager::Rewind(u32 mark) {
  assert(mark >= 1 && mark <= m_used && "rewind to a mark below the top");
  m_used = std::clamp(mark, 1u, m_used);
}

bool CShadowSlotManager::AddReceiver(orgl::CShadowMapper* mapper, u32 mode, const orgl::S_CAMERA& camera,
                                     f32 distance, const u32* fit) {
  // Words pushed before a failure stay taken here; the Begin methods hold the mark and rewind.
  if (!Push(kRecordWords)) return false;
  // Fit start: the receiving camera, the fit vector (its fourth word 0) and the bounds reset.
  mapper->m_casterMask = 0;
  if (mode == 1) {
    // The view's camera up to the shadow distance, depth not reversed.
    orgl::CCamera view(camera);
    view.SetClipRange(camera.nearZ, distance);
    view.flags &= ~orgl::kCameraReversedDepth;
    // Comes after the clip range and the flag, since the camera is brought up to date with them
    // here.
    view.Update(true, true);
    mapper->m_view.camera = static_cast<const orgl::S_CAMERA&>(view);
  } else {
    mapper->m_view.camera = camera;
  }
  mapper->m_view.mode = orgl::kShadowModeDirectional;
  if (fit) {
    u32 words[8];
    std::memcpy(words, fit, sizeof(words));
    words[3] = 0;
    std::memcpy(mapper->m_view.light, words, sizeof(words));
  }
  if (!mapper->ResetBounds()) return false;
  // Mode 1 asks for (64 + 19) / 4 = 20 words and mode 2 for 36; one matrix takes 16. Starting on a
  // multiple of four words in a 16-byte aligned stack puts the matrix on a 16-byte boundary.
  u32* room = Push((64 * mode + 19) / 4, 4);
  if (!room) return false;
  mapper->SetReceiverVolumes(reinterpret_cast<orgl::S_FLOAT_MATRIX44*>(room), 1);
  m_matrix = mapper->m_view.camera.view;
  const SReceiverBox box = ComputeReceiverBox(camera.fieldOfView, camera.aspect, camera.nearZ, distance);
  return mapper->AddReceiverVolume(MakeReceiverVolume(box, m_matrix));
}

bool CShadowSlotManager::FetchFitFunctions(orgl::CShadowMapper* mapper) {
  if (!Push(kRecordWords)) return false;
  // The collections call the fetched bounds function on each caster's box.
  mapper->m_boundsFunction = mapper->GetBoundsFunction(orgl::kShadowModeDirectional, nullptr, 1);
  return mapper->m_boundsFunction && mapper->GetCullFunction(orgl::kShadowModeDirectional);
}

orgl::CCascadeShadowMapper* CShadowSlotManager::BeginCascaded(CViewPassBlock* block, const orgl::S_CAMERA& camera,
                                                              const u32* fit) {
  if (!block || !block->cascadeMapper) return nullptr;
  orgl::CCascadeShadowMapper* mapper = block->cascadeMapper;
  TakeShadowSettings(mapper, block->shadow);
  ApplyCascades(mapper, block->shadow);
  // Cleared before a step can fail, so a fit that does not start cannot pass as done from an
  // earlier frame.
  block->status.cascadedDone = 0;
  block->status.cascadedStarted = 0;
  const u32 mark = m_used;
  if (!AddReceiver(mapper, 1, camera, block->shadow.F(eSHADOW_DISTANCE), fit)) {
    Rewind(mark);
    return nullptr;
  }
  mapper->FinishBounds();
  if (!FetchFitFunctions(mapper)) {
    Rewind(mark);
    return nullptr;
  }
  block->cascadedMark = mark;
  block->status.cascadedStarted = 1;
  return mapper;
}

orgl::CShadowMapper* CShadowSlotManager::BeginSingle(CViewPassBlock* block, const orgl::S_CAMERA& lightCamera,
                                                     const u32* fit) {
  if (!block || !block->singleMapper) return nullptr;
  orgl::CShadowMapper* mapper = block->singleMapper;
  block->status.singleDone = 0;
  const u32 mark = m_used;
  if (!AddReceiver(mapper, 2, lightCamera, lightCamera.farZ, fit)) {
    Rewind(mark);
    return nullptr;
  }
  mapper->FinishBounds();
  if (!FetchFitFunctions(mapper)) {
    Rewind(mark);
    return nullptr;
  }
  block->singleMark = mark;
  return mapper;
}

void CShadowSlotManager::EndCascaded(CViewPassBlock* block) {
  if (!block || !block->status.cascadedStarted || !block->cascadeMapper) return;
  block->cascadeMapper->ComputeLightProjection();
  if (block->cascadedMark && block->cascadedMark <= m_used) Rewind(block->cascadedMark);
  block->cascadedMark = 0;
  block->status.cascadedDone = 1;
  block->status.cascadedStarted = 0;
}

void CShadowSlotManager::EndSingle(CViewPassBlock* block) {
  if (!block || !block->singleMapper) return;
  block->singleMapper->ComputeLightProjection();
  // The fit begun first may also have been ended first. A cascaded fit that starts at mark 1
  // leaves 27 words used, which becomes the single fit's mark; ending the cascaded one drops the
  // top to 1, and the test here then finds 27 above it and skips the rewind.
  if (block->singleMark && block->singleMark <= m_used) Rewind(block->singleMark);
  block->singleMark = 0;
  block->status.singleDone = 1;
}
