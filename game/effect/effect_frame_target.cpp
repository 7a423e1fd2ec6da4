/*
 * Fills the effect display lists, one open list at a time. BeginList opens a list's frame on the
 * effect system and on a channel, PostUpdate posts objects to that channel, EndList closes it, and
 * FinishFrame waits until the lists begun have left the recording state. Even lists use channel 0
 * and odd ones channel 1. m_open holds the open list, or kEffectDisplayListCount when there is
 * none, and the asserts on it enforce this order of calls.
 */
#include "game/effect/effect_frame_target.h"

#include <cassert>
#include <new>

#include "engine/effect/effect_container.h"
#include "engine/effect/effect_object.h"
#include "platform/time.h"

namespace {

// Looks from the origin down negative z with a field of view of pi/4, 45 degrees. The matrices are
// plain identity and are not computed from these values.
orgl::S_CAMERA DefaultEffectCamera() {
  orgl::S_CAMERA c{};
  c.eye = {0.0f, 0.0f, 0.0f, 1.0f};
  c.target = {0.0f, 0.0f, -1.0f, 1.0f};
  c.up = {0.0f, 1.0f, 0.0f, 0.0f};
  c.cameraMatrix = c.view = c.projection = c.viewProjection = orgl::kIdentityMatrix;
  c.nearZ = 1.0f;
  c.farZ = 10000.0f;
  c.fieldOfView = 0.7853982f;
  c.aspect = 16.0f / 9.0f;
  c.orthoZoom = 1.0f;
  return c;
}

}  // namespace

// Stops at the first list that fails and leaves the earlier ones in m_lists; the caller has to
// release them.
bool CEffectFrameTarget::CreateLists() {
  for (u32 n = 0; n < kEffectDisplayListCount; ++n)
    if (!(m_lists[n] = m_system->CreateDisplayList(kEffectListBuckets, kEffectListSize[n], kEffectListFrames,
                                                   m_allocator, 0, nullptr)))
      return false;
  return true;
}

void CEffectFrameTarget::ReleaseLists() {
  for (orgl::CDX11EffectDisplayList*& l : m_lists) {
    if (l) orgl::ReleaseResourceRef(l);
    l = nullptr;
  }
}

bool CEffectFrameTarget::RecreateLists() {
  assert(m_open == kEffectDisplayListCount);
  // The channels hold no list between frames (the next BeginFrame names one).
  WaitForLists();
  // The old lists go before new ones are made, so a failure leaves no lists at all and BeginList
  // then returns false.
  ReleaseLists();
  // The flags refer to frames of the released lists; left set, FinishFrame would poll a list that
  // never began that frame.
  for (bool& b : m_begun) b = false;
  if (CreateLists()) return true;
  ReleaseLists();
  return false;
}

void CEffectFrameTarget::WaitForLists() {
  for (orgl::CDX11EffectDisplayList* l : m_lists)
    if (l) l->WaitForFrame();
}

CEffectFrameTarget* CEffectFrameTarget::Create(orgl::CDX11SynergisticGraphicsContext* device,
                                               orgl::IMemoryAllocator* allocator,
                                               const orgl::S_EFFECT_SYSTEM_PARAM& param,
                                               const CEffectController* bindings) {
  if (!device || !allocator || !bindings) return nullptr;
  void* memory = allocator->AllocAligned(sizeof(CEffectFrameTarget), 16, nullptr);
  if (!memory) return nullptr;
  auto* t = new (memory) CEffectFrameTarget();
  // Set before any step that can fail, because Destroy reads it to free a half-built target.
  t->m_allocator = allocator;
  // The pointer is kept but never released here, so the controller must outlive the target's use
  // of it in BeginList.
  t->m_bindings = bindings;
  t->m_cameras[0] = t->m_cameras[1] = DefaultEffectCamera();
  bool ok = (t->m_system = orgl::CEffectSystem::Create(device, &param, allocator)) != nullptr;
  ok = ok && t->CreateLists();
  for (u32 c = 0; ok && c < 2; ++c)
    ok = (t->m_channels[c] = orgl::CEffectChannel::Create(allocator, t->m_system,
                                                          {kEffectChannelRing, kEffectChannelPriority, 0})) != nullptr;
  if (!ok) {
    Destroy(t);
    return nullptr;
  }
  return t;
}

void CEffectFrameTarget::Destroy(CEffectFrameTarget* target) {
  if (!target) return;
  // Read before the destructor runs, since the member is gone afterwards.
  orgl::IMemoryAllocator* allocator = target->m_allocator;
  target->~CEffectFrameTarget();
  allocator->Free(target);
}

CEffectFrameTarget::~CEffectFrameTarget() {
  assert(m_open == kEffectDisplayListCount);  // never inside a list's frame
  // Channels first: their workers finish the lists they fill.
  for (orgl::CEffectChannel* c : m_channels)
    if (c) orgl::ReleaseResourceRef(c);
  for (orgl::CDX11EffectDisplayList* l : m_lists)
    if (l) orgl::ReleaseResourceRef(l);
  // Released last, because the lists and channels were created from it.
  if (m_system) orgl::ReleaseResourceRef(m_system);
  m_system = nullptr;
}

namespace {
constexpr u32 kListFrameRecording = 1;  // the display list's frame state while it is filled
}  // namespace

// On false nothing is marked open, so the caller must skip PostUpdate and EndList for this list.
bool CEffectFrameTarget::BeginList(u32 list) {
  assert(m_open == kEffectDisplayListCount);
  if (list >= kEffectDisplayListCount || !m_channels[0] || !m_channels[1]) return false;
  const EffectDisplayListBinding& binding = m_bindings->GetDisplayListBinding(list);
  const u32 camera = binding.camera;
  // A camera number other than 0 or 1 falls back to camera 0.
  if (!m_lists[list] || !m_system->BeginFrame(1, m_lists[list], m_cameras[camera < 2 ? camera : 0],
                                              m_bindings->GetLightInput(), m_bindings->GetShadowInput(binding.shadow)))
    return false;
  m_channels[list & 1]->BeginFrame(m_lists[list], false);
  // Kept because FinishFrame asks for the state of this very frame.
  m_frame[list] = m_lists[list]->GetCurrentFrameIndex();
  m_begun[list] = true;
  m_open = list;
  return true;
}

void CEffectFrameTarget::PostUpdate(u32 /*channel*/, orgl::CEffectObject* object, f32 step) {
  assert(m_open < kEffectDisplayListCount && object);
  orgl::CEffectChannel* c = m_channels[m_open & 1];
  // A step of zero skips the advance, but the object is still registered below and so stays in the
  // list's frame.
  if (step > 0.0f) {
    // The containers advance here; the object's draw resource and its GPU
    // ring go with the registration below.
    for (u32 i = 0; i < object->GetContainerCount(); ++i)
      c->PostEffectUpdate(object->GetContainer(i), step, orgl::kEffectModeUpdate);
    if (object->GetFlags() & orgl::kEffectObjectGPU) (void)object->PushTimeStep(step);
  }
  c->Post({object, 0, orgl::MakeEffectCommandWord(0.0f, orgl::kEffectCommandRegister, orgl::kEffectKindTimedObject)});
}

// Closes the frame for posting only; the channel may still be building the list until FinishFrame
// returns.
void CEffectFrameTarget::EndList(u32 list) {
  assert(m_open == list);
  m_channels[list & 1]->EndFrame();
  m_open = kEffectDisplayListCount;
}

void CEffectFrameTarget::FinishFrame() {
  assert(m_open == kEffectDisplayListCount);
  for (u32 n = 0; n < kEffectDisplayListCount; ++n) {
    // A list not begun since the last call has only an old frame index in m_frame, so it is
    // skipped.
    if (!m_begun[n]) continue;
    // The channel builds the frame, then leaves the recording state.
    while (m_lists[n]->GetFrameState(m_frame[n]) == kListFrameRecording) plat::Sleep(0);
    m_begun[n] = false;
  }
}
