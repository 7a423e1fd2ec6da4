/*
 * Builds a list of effects from a stream or from another container, then drives them by looping
 * over that list. ReadFromStream and CloneFrom both use AllocateEffects and AddEffect to fill one
 * block, which holds the effects and, behind them, the particle bodies handed to the channel. Time
 * moves through Advance, or through GetChannelEmitter followed by TakeChannelStep; both ways set
 * the started flag that gates updates, drawing and the step callbacks. Release undoes the build
 * and needs the allocator to be still alive.
 */
#include "engine/effect/effect_container.h"

#include <cstring>

namespace orgl {

namespace {

// SetParameter index -> parameter name.
constexpr u32 kParameterNames[kContainerParameterCount] = {4, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};

}  // namespace

// The container is its own attachment point 0; points 1 to 11 stay null until SetAttachment fills
// them.
CEffectContainer::CEffectContainer() { m_attachments[0] = this; }

CEffectContainer::~CEffectContainer() { Release(); }

// The index matters only with a parent: index 3 with offset 5 asks the parent for its point 8.
// Unattached, every index gives the local matrix.
void CEffectContainer::WorldMatrix(u32 index, S_FLOAT_MATRIX44* out) const {
  if (m_parent)
    m_parent->MultiplyByAttachMatrix(index + m_indexOffset, out, &m_local);
  else
    *out = m_local;
}

S_FLOAT_MATRIX44* CEffectContainer::GetAttachMatrix(u32 index, S_FLOAT_MATRIX44* out) const {
  WorldMatrix(index, out);
  return out;
}

// The inverse of the world matrix: a plain translation by (1, 2, 0) comes back as (-1, -2, 0).
S_FLOAT_MATRIX44* CEffectContainer::GetAttachMatrix2(u32 index, S_FLOAT_MATRIX44* out) const {
  S_FLOAT_MATRIX44 world;
  WorldMatrix(index, &world);
  return InverseAffineMatrix(out, &world);
}

S_FLOAT_MATRIX44* CEffectContainer::MultiplyByAttachMatrix(u32 index, S_FLOAT_MATRIX44* out,
                                                           const S_FLOAT_MATRIX44* in) const {
  S_FLOAT_MATRIX44 world;
  WorldMatrix(index, &world);
  const S_FLOAT_MATRIX44 m = *in;  // out may be in
  return Mat44Multiply(out, &m, &world);
}

S_FLOAT_MATRIX44* CEffectContainer::GetBoneWorldMatrix(u32 index, S_FLOAT_MATRIX44* out) const {
  return GetAttachMatrix(index, out);
}

// An attached container has no stored matrix to point at, because its world matrix is a product
// worked out on demand; a caller that gets null has to use GetAttachMatrix.
const S_FLOAT_MATRIX44* CEffectContainer::GetMatrixPointer(u32 /*index*/) const {
  return m_parent ? nullptr : &m_local;
}

// Does not free an earlier block, so the container must be new or released. The counts are zeroed
// first, so after a refused allocation Release has no effects to destroy.
bool CEffectContainer::AllocateEffects(u32 count) {
  m_effectCount = 0;
  m_channelEmitter = {};
  if (count == 0) return true;
  const S_ALLOCATION_INFO info = AllocInfo(kAllocTagEffect);
  // The effects, then their particle bodies for the channel: u32 × 16
  // cannot overflow 64 bits; the allocator refuses what it cannot hold.
  m_effects = static_cast<CEffect**>(m_allocator->AllocZeroed(u64{count} * 2 * sizeof(CEffect*), &info));
  if (!m_effects) return false;
  // With three effects the block has six slots: effects in 0 to 2, bodies from 3 on.
  m_channelSystems = reinterpret_cast<CParticleSystem**>(m_effects + count);
  return true;
}

// There is no bounds check: the caller adds at most the count it gave AllocateEffects. Bodies are
// packed, so if the first and third of three effects have one, they take body slots 0 and 1.
void CEffectContainer::AddEffect(CEffect* effect) {
  m_effects[m_effectCount++] = effect;
  if (u8* body = effect->ChannelBody())
    m_channelSystems[m_channelEmitter.particleSystemCount++] = reinterpret_cast<CParticleSystem*>(body);
}

bool CEffectContainer::ReadFromStream(IInputStream* stream, IMemoryAllocator* allocator,
                                      S_PARTICLE_NODE* particleHeap) {
  m_allocator = allocator;
  m_attachments[0] = this;
  S_EFFECT_TIMING timing;
  u8 countBytes[4];
  if (!ReadExact(stream, &m_local, sizeof m_local) || !ReadTimingBlock(stream, &timing) ||
      !ReadExact(stream, countBytes, sizeof countBytes))
    return false;
  // Stored once the whole header has been read, so a short header leaves the timing and effects as
  // they were. The matrix is read in place and may already have changed.
  m_elapsed = timing.elapsed;
  m_startTime = timing.startTime;
  m_length = timing.length;
  m_flags = timing.flags;
  u32 count;
  std::memcpy(&count, countBytes, sizeof count);
  if (!AllocateEffects(count)) return false;
  // Each record is read before it counts, so the loop ends with the data.
  for (u32 i = 0; i < count; ++i) {
    CEffect* effect = ReadEffectRecord(stream, allocator, this, particleHeap);
    if (!effect) return false;
    AddEffect(effect);
  }
  return true;
}

// The flags include the started bit, so a clone goes on from the source's point in time. Parent,
// index offset and visibility are not taken over. The source must be a different container,
// because AllocateEffects clears the count that the loop reads.
bool CEffectContainer::CloneFrom(const CEffectContainer& source, IMemoryAllocator* allocator,
                                 S_PARTICLE_NODE* particleHeap) {
  m_allocator = allocator;
  m_attachments[0] = this;
  m_local = source.m_local;
  m_elapsed = source.m_elapsed;
  m_startTime = source.m_startTime;
  m_length = source.m_length;
  m_flags = source.m_flags;
  if (!AllocateEffects(source.m_effectCount)) return false;
  for (u32 i = 0; i < source.m_effectCount; ++i) {
    CEffect* effect = source.m_effects[i]->Clone(this, allocator, particleHeap);
    if (!effect) return false;
    AddEffect(effect);
  }
  return true;
}

// Clearing the pointer and counts lets this run twice, as when the destructor follows an explicit
// call.
void CEffectContainer::Release() {
  for (u32 i = 0; i < m_effectCount; ++i) m_effects[i]->Destroy();
  if (m_effects) m_allocator->Free(m_effects);
  m_effects = nullptr;
  m_effectCount = 0;
  m_channelSystems = nullptr;
  m_channelEmitter = {};
}

// Elapsed time and the started bit are kept, so a reactivated container resumes where it stopped.
// Activating also sets the bit on effects that had cleared it themselves.
void CEffectContainer::SetActive(bool active) {
  m_flags = active ? (m_flags | kContainerActive) : (m_flags & ~kContainerActive);
  for (u32 i = 0; i < m_effectCount; ++i) {
    const u32 flags = m_effects[i]->GetFlags();
    m_effects[i]->SetFlags(active ? (flags | kEffectActive) : (flags & ~kEffectActive));
  }
}

// The step that reaches the start time goes to the effects whole: with start 1.0 and steps of 0.4,
// the third step starts the container at 1.2 and the effects advance by 0.4, not 0.2.
void CEffectContainer::Advance(f32 step) {
  if (!(m_flags & kContainerActive)) return;
  m_elapsed += step;
  if (m_elapsed >= m_startTime) m_flags |= kContainerStarted;
  if (!IsStarted()) return;
  for (u32 i = 0; i < m_effectCount; ++i) m_effects[i]->Advance(step);
}

S_EFFECT_EMITTER* CEffectContainer::GetChannelEmitter() {
  // Advance's gate as the channel steps an emitter: the time runs while the
  // container is active and the bodies update once it has started.
  S_EFFECT_EMITTER& e = m_channelEmitter;
  e.flags = (m_flags & kContainerActive) ? kEmitterActive | (IsStarted() ? kEmitterReached : 0) : 0;
  e.time = m_elapsed;
  e.threshold = m_startTime;
  // The system count is not set here, since AddEffect has kept it while the list was built.
  e.particleSystems = m_channelSystems;
  return &e;
}

// Needs the record filled by GetChannelEmitter and stepped by the channel; otherwise the time
// taken over is stale.
void CEffectContainer::TakeChannelStep(f32 step) {
  if (!(m_flags & kContainerActive)) return;
  m_elapsed = m_channelEmitter.time;
  if (m_channelEmitter.flags & kEmitterReached) m_flags |= kContainerStarted;
  if (!IsStarted()) return;
  // Effects with a body are the channel's to step, so advancing them here would move them twice.
  for (u32 i = 0; i < m_effectCount; ++i)
    if (!m_effects[i]->ChannelBody()) m_effects[i]->Advance(step);
}

// The active bit stays. Even with a start time of 0 the container counts as not started until the
// next step.
void CEffectContainer::Reset() {
  m_flags &= ~kContainerStarted;
  m_elapsed = 0.0f;
  for (u32 i = 0; i < m_effectCount; ++i) m_effects[i]->Reset();
}

// A length of 0 or more decides by time alone, even if effects are busy. A negative length is
// open-ended and lasts while an active effect is busy.
bool CEffectContainer::IsFinished() const {
  if (!(m_flags & kContainerActive)) return true;
  if (m_length >= 0.0f) return m_elapsed >= m_length;
  for (u32 i = 0; i < m_effectCount; ++i)
    if ((m_effects[i]->GetFlags() & kEffectActive) && m_effects[i]->IsBusy()) return false;
  return true;
}

bool CEffectContainer::IsFinishedForDraw() const {
  if (!(m_flags & kContainerActive)) return true;
  if (m_length >= 0.0f) return m_elapsed >= m_length;
  for (u32 i = 0; i < m_effectCount; ++i)
    if ((m_effects[i]->GetFlags() & kEffectActive) && m_effects[i]->IsDrawBusy()) return false;
  return true;
}

// Visibility is passed on before the started test, so a waiting container hands it over too.
void CEffectContainer::OnStepsCommitted() {
  m_visibilityAtCommit.store(GetVisibility(), std::memory_order_relaxed);
  if (!IsStarted()) return;
  for (u32 i = 0; i < m_effectCount; ++i) m_effects[i]->OnStepsCommitted();
}

// Takes the committed value, not the current one, so a change made after the commit waits for the
// next commit.
void CEffectContainer::OnStepsTaken() {
  m_visibilityAtTake.store(GetVisibilityAtCommit(), std::memory_order_relaxed);
  if (!IsStarted()) return;
  for (u32 i = 0; i < m_effectCount; ++i) m_effects[i]->OnStepsTaken();
}

void CEffectContainer::NotifyEffects() {
  for (u32 i = 0; i < m_effectCount; ++i) m_effects[i]->Notify();
}

void CEffectContainer::SetMeshContainer(CEffectMeshContainer* meshContainer) {
  for (u32 i = 0; i < m_effectCount; ++i) m_effects[i]->SetMeshContainer(meshContainer);
}

void CEffectContainer::FadeOutEffects() {
  for (u32 i = 0; i < m_effectCount; ++i) m_effects[i]->BeginFadeOut();
}

void CEffectContainer::SetEffectsFadeFactor(f32 factor) {
  for (u32 i = 0; i < m_effectCount; ++i) m_effects[i]->SetFadeFactor(factor);
}

void CEffectContainer::SetGPUParticleManager(CDX11GPUParticleShaderManager* manager) {
  for (u32 i = 0; i < m_effectCount; ++i) m_effects[i]->SetGPUParticleManager(manager);
}

void CEffectContainer::RegisterDraw(IEffectEngine* engine, CCamera* camera) {
  if (!IsStarted() || !(GetVisibility() & 1)) return;
  RegisterDrawAlways(engine, camera);
}

void CEffectContainer::RegisterDrawAlways(IEffectEngine* engine, CCamera* camera) {
  for (u32 i = 0; i < m_effectCount; ++i) m_effects[i]->RegisterDraw(engine, camera);
}

bool CEffectContainer::PrepareDraw(CCamera* camera, u32 pass) {
  bool any = false;
  // The |= does not short-circuit, so later effects are still prepared after one has returned
  // true.
  for (u32 i = 0; i < m_effectCount; ++i) any |= m_effects[i]->PrepareDraw(camera, pass);
  return any;
}

bool CEffectContainer::UpdateStep(CDX11SynergisticGraphicsContext* context, f32 step, u32 stepIndex, u32 pass) {
  if (!IsStarted()) return false;
  bool any = false;
  for (u32 i = 0; i < m_effectCount; ++i) any |= m_effects[i]->UpdateStep(context, step, stepIndex, pass);
  return any;
}

u32 CEffectContainer::DispatchGPUParticles(CDX11SynergisticGraphicsContext* context, u64 value, u32 runningIndex) {
  u32 sum = 0;
  for (u32 i = 0; i < m_effectCount; ++i) sum += m_effects[i]->DispatchGPUParticles(context, value, runningIndex);
  return sum;
}

// The pointer lives on this stack frame and the callers' records on theirs, so a handler must copy
// what it wants to keep.
void CEffectContainer::PostToAll(u32 id, const void* record) {
  // Handlers receive a pointer to a pointer to the record.
  const void* pointer = record;
  for (u32 i = 0; i < m_effectCount; ++i) m_effects[i]->SetParameter(id, &pointer);
}

// Index 0 sends name 4 and index 1 sends name 3, so the index cannot be used as the name; 12 and
// above are ignored.
void CEffectContainer::SetParameter(u32 index, f32 value) {
  if (index >= kContainerParameterCount) return;
  const S_EFFECT_PARAM param = MakeFloatParam(kParameterNames[index], value);
  PostToAll(kEffectParamFloat, &param);
}

// The id carries the effect index in bits 16 to 23 and the argument in bits 24 to 31: effect 1
// with 0xAB gives 0xAB01 as the upper half. The pointer b is read after the index test, so it must
// be valid only for an existing effect.
void CEffectContainer::PostIndexedRequest(u32 effectIndex, u8 argument, u64 a, const u64* b) {
  if (effectIndex >= m_effectCount) return;
  const S_EFFECT_INDEXED_REQUEST request{a, *b};
  const void* pointer = &request;
  const u32 id = kEffectParamIndexedRequest | (effectIndex & 0xFF) << 16 | u32{argument} << 24;
  m_effects[effectIndex]->SetParameter(id, &pointer);
}

void CEffectContainer::PostDetachRequest(u64 value) {
  const S_EFFECT_DETACH_REQUEST request{0, value};
  PostToAll(kEffectParamDetachRequest, &request);
}

void CEffectContainer::PostResetRequest(u64 a, u64 b, u64 c, u32 d, u64 e, u64 f, u8 g, u8 h) {
  const S_EFFECT_RESET_REQUEST request{a, b, c, d, e, f, g, h};
  PostToAll(kEffectParamResetRequest, &request);
}

// The loader answers for the effects, so with none registered the result is false whatever the
// list holds.
bool CEffectContainer::UsesCollision() const {
  const IParticleEffectLoader* loader = GetParticleEffectLoader();
  if (!loader) return false;
  for (u32 i = 0; i < m_effectCount; ++i)
    if (loader->UsesCollision(m_effects[i])) return true;
  return false;
}

bool CEffectContainer::HasGPUElements() const {
  const IParticleEffectLoader* loader = GetParticleEffectLoader();
  if (!loader) return false;
  for (u32 i = 0; i < m_effectCount; ++i)
    if (loader->HasGPUElements(m_effects[i])) return true;
  return false;
}

}  // namespace orgl
