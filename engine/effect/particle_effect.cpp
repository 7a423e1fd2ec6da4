/*
 * Loads, clones, updates, fades and destroys particle effects whose data lives in one relocatable
 * body behind the C++ object, in the same allocation. The body holds four tables (elements, free
 * generators, emitters, controllers) whose entries are offsets relative to their own position, so
 * a byte copy of a body stays valid. `CheckBody` proves the offsets, sizes and overlaps once at
 * load, and the later code walks the tables without checking again. Load and clone then clear
 * run-time words, store the owner pointer, prepare the body and create element resources, in that
 * order. An update runs either as `PhaseOneUpdate` followed by `PhaseTwoUpdate`, or whole through
 * `Advance`; both work inside a curve scope covering the body.
 */
#include "engine/effect/particle_effect.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <new>
#include <vector>

#include "engine/effect/effect_camera.h"
#include "engine/effect/effect_container.h"
#include "engine/effect/effect_element.h"
#include "engine/effect/effect_shape.h"
#include "engine/effect/emit_target.h"
#include "engine/effect/particle_controller.h"
#include "engine/effect/particle_emitter.h"

namespace orgl {
namespace {

template <class T>
T FxAt(const u8* r, u32 off) {
  return LoadField<T>(r + off);
}
template <class T>
void FxPut(u8* r, u32 off, const T& v) {
  StoreField(r + off, v);
}

// `Place` rounds the object size up to this so that the body behind it starts on a 16-byte
// boundary. `CheckBody` itself asks only for 8.
constexpr u64 kBodyAlignment = 16;

u32 FxCountOf(const u8* body, EBodyTable t) { return FxAt<u32>(body, kBodyCounts + 4 * t); }
// The offset is signed and counts from the slot that stores it, not from the body start: a slot at
// byte 100 holding 60 puts the table at byte 160. Nothing needs relocating when the body is copied
// elsewhere.
const u8* FxTableOf(const u8* body, EBodyTable t) {
  const u32 slot = kBodyTables + 4 * t;
  return body + slot + FxAt<i32>(body, slot);
}
// Entry `i` is again an offset from its own slot. There is no range check: `i` must be below the
// table's count and the body must have passed `CheckBody`, which calls this only once the table
// itself is known to lie inside.
u8* FxRecordOf(const u8* body, EBodyTable t, u32 i) {
  const u8* slot = FxTableOf(body, t) + u64{i} * 4;
  return const_cast<u8*>(slot + LoadField<i32>(slot));
}
S_EFFECT_ELEMENT* FxElementOf(const u8* body, u32 i) {
  return reinterpret_cast<S_EFFECT_ELEMENT*>(FxRecordOf(body, kTableElements, i));
}

// The order of the tests keeps the arithmetic from wrapping: `size - (a - b)` is formed only after
// `a - b <= size` holds. With size 100, an offset of 96 leaves 4 bytes, so n = 8 fails; an offset
// of 100 passes only for n = 0.
bool FxInBody(const u8* body, u64 size, const void* p, u64 n) {
  const auto a = reinterpret_cast<uintptr_t>(p), b = reinterpret_cast<uintptr_t>(body);
  return a >= b && a - b <= size && size - (a - b) >= n;
}

// Every curve run during an update reads inside the body.
struct FxBodyScope {
  // The span's end comes from the size word in the body, so that word must be set before a scope
  // is opened. `Load` writes it before `PrepareBody`.
  explicit FxBodyScope(u8* body) : scope({body, body + FxAt<u32>(body, kBodySize)}) {}
  CCurveScope scope;
};

// `own` tells the element which update path is running: `Advance` passes true, `PhaseTwoUpdate`
// false. Elements without the flag are skipped on both.
void FxAdvanceElementParticles(S_EFFECT_ELEMENT* e, f32 step, bool own) {
  if (e->flags & kElementRunsUpdate) OperationsOf(e).updateParticles(e, step, own);
}

void FxPrepareElement(S_EFFECT_ELEMENT* e) {
  ResetElement(e);
  OperationsOf(e).bindMotionModule(e);
}

}  // namespace

// Decides whether a body read from a stream may be used at all. It works from the outside in:
// head, tables, record starts, record contents, then overlaps. Each stage reads only through what
// the earlier ones have proved, so the order must stay.
bool CParticleEffect::CheckBody(const u8* body, u64 size) {
  // The minimum is tested first because the size word is itself part of the head.
  if (size < kBodyMinSize || FxAt<u32>(body, kBodySize) != size) return false;
  if (reinterpret_cast<uintptr_t>(body) % 8) return false;
  std::vector<const u8*> records[4];
  for (u32 t = 0; t < 4; ++t) {
    const u32 count = FxCountOf(body, static_cast<EBodyTable>(t));
    // The offset of an empty table is never followed, so it is not checked; the span list below
    // skips it in the same way.
    if (count == 0) continue;
    const u8* table = FxTableOf(body, static_cast<EBodyTable>(t));
    if (!FxInBody(body, size, table, u64{count} * 4)) return false;
    for (u32 i = 0; i < count; ++i) {
      const u8* r = FxRecordOf(body, static_cast<EBodyTable>(t), i);
      // Proves a minimum of readable, 8-byte aligned bytes, which makes the size word read next,
      // and the later view of the record as a structure, valid.
      if (!FxInBody(body, size, r, kBodyRecordMinSize) || reinterpret_cast<uintptr_t>(r) % 8) return false;
      const u32 recordSize = FxAt<u32>(r, 0);
      const u32 least = t == kTableControllers ? kControllerMinSize : kBodyRecordMinSize;
      // The first word of emitter and controller records is their own length, and it must cover at
      // least the minimum and end inside the body. Elements and free generators get their extent
      // tested by their own checks below.
      if ((t == kTableEmitters || t == kTableControllers) && (recordSize < least || !FxInBody(body, size, r, recordSize)))
        return false;
      records[t].push_back(r);
    }
  }
  // Elements: the element model's own check, with no overlaps.
  std::vector<const S_EFFECT_ELEMENT*> elements;
  for (const u8* r : records[kTableElements]) elements.push_back(reinterpret_cast<const S_EFFECT_ELEMENT*>(r));
  if (!elements.empty() && !CheckElementRecords(body, size, elements.data(), static_cast<u32>(elements.size())))
    return false;
  for (const S_EFFECT_ELEMENT* e : elements) {
    // The body link must lead here: fade and owner words are read through it.
    if (e->body != 0 && ResolveOffset<const u8>(&e->body) != body) return false;
    // GPU emission follows the link to another element of this body.
    if (e->nextGpuElement != 0 &&
        std::find(elements.begin(), elements.end(), ResolveOffset<const S_EFFECT_ELEMENT>(&e->nextGpuElement)) ==
            elements.end())
      return false;
  }
  for (const u8* r : records[kTableFreeGenerators]) {
    if (!FreeGeneratorFits(body, size, r, records[kTableElements].data(),
                           static_cast<u32>(records[kTableElements].size())))
      return false;
  }
  for (const u8* r : records[kTableEmitters]) {
    if (!EmitterRecordFits(body, size, r, records[kTableElements].data(),
                           static_cast<u32>(records[kTableElements].size())))
      return false;
  }
  // Records written while the effect runs overlap nothing else: a partial
  // overlap would let one record's run-time words rewrite another's
  // offsets or counts. Records of one category may be shared whole.
  std::vector<S_RECORD_SPAN> spans;
  // The head takes part as a span too, so no table or record may lie over the counts and offsets.
  spans.push_back({body, kBodyMinSize, kSpanHead});
  for (u32 t = 0; t < 4; ++t) {
    const u32 count = FxCountOf(body, static_cast<EBodyTable>(t));
    if (count) spans.push_back({FxTableOf(body, static_cast<EBodyTable>(t)), u64{count} * 4, kSpanTable});
  }
  for (const S_EFFECT_ELEMENT* e : elements) {
    // Kinds with a particle layout occupy the standard size, the others only the common part, so a
    // smaller element may be followed closely by another record.
    const u64 bytes = ParticleLayoutOf(e->kind) ? kElementStandardSize : kElementCommonSize;
    spans.push_back({reinterpret_cast<const u8*>(e), bytes, kSpanElement});
  }
  for (const u8* r : records[kTableFreeGenerators]) spans.push_back({r, sizeof(S_EMIT_TARGET), kSpanGenerator});
  for (const u8* r : records[kTableControllers]) spans.push_back({r, FxAt<u32>(r, 0), kSpanRecord});
  for (const u8* r : records[kTableEmitters]) EmitterRecordSpans(r, &spans);
  // Sorting by start lets the loop below compare neighbours only. If a span reaches into any later
  // one, it also reaches into its direct successor, because that one starts no later.
  std::sort(spans.begin(), spans.end(), [](const S_RECORD_SPAN& a, const S_RECORD_SPAN& b) {
    return a.begin != b.begin ? a.begin < b.begin : a.bytes < b.bytes;
  });
  for (size_t i = 1; i < spans.size(); ++i) {
    const S_RECORD_SPAN& a = spans[i - 1];
    const S_RECORD_SPAN& b = spans[i];
    // Two entries naming the same record give identical spans and pass. [0, 64) followed by [32,
    // 96) fails since 32 < 64, while [0, 64) followed by [64, 96) passes. The same range under two
    // categories fails as well.
    const bool same = a.begin == b.begin && a.bytes == b.bytes && a.category == b.category;
    if (!same && b.begin < a.begin + a.bytes) return false;
  }
  return true;
}

// Rebuilds the 80-byte record that `ReadFromMemory` takes: the 64-byte header block, then state A,
// state B, state C and the flags at 64, 68, 72 and 76. The body is only stored, not read, because
// `Place` constructs the object before the body has been filled.
CParticleEffect::CParticleEffect(const CEffect& header, CEffectContainer* owner, IMemoryAllocator* allocator, u8* body)
    : CEffect(kEffectKindParticle, owner), m_body(body) {
  u8 record[80];
  std::memcpy(record, header.GetHeaderBlock(), 64);
  const u32 a = header.GetStateA(), b = header.GetStateB(), f = header.GetFlags();
  const f32 c = header.GetStateC();
  std::memcpy(record + 64, &a, 4);
  std::memcpy(record + 68, &b, 4);
  std::memcpy(record + 72, &c, 4);
  std::memcpy(record + 76, &f, 4);
  ReadFromMemory(record, allocator);
}

// Walks the body's tables, so it may run only on a body that passed `CheckBody`. This is why the
// early exits of `Load` free the block without coming here.
CParticleEffect::~CParticleEffect() {
  for (u32 i = 0; i < Count(kTableElements); ++i) {
    S_EFFECT_ELEMENT* e = Element(i);
    ReleaseCollision(e, true);
    OperationsOf(e).releaseResources(e, m_allocator);
    e->memory = nullptr;
  }
  for (S_EFFECT_SHAPE* shape : Shapes()) ShapeOperations(shape).releaseReferences(shape);
  // The elements' manager references go with the six of the effect.
  ReleaseGpuReferences();
}

// The list may name a shape more than once if the collector does; `Clone` and the destructor both
// go through this function, so references are added and released over the same list.
std::vector<S_EFFECT_SHAPE*> CParticleEffect::Shapes() const {
  std::vector<S_EFFECT_SHAPE*> shapes;
  for (u32 i = 0; i < Count(kTableEmitters); ++i) CollectEmitterShapes(Record(kTableEmitters, i), &shapes);
  return shapes;
}

namespace {
// A header-only effect used while reading: it carries the header block and
// state block into the real object.
class CRecordHeader final : public CEffect {
 public:
  explicit CRecordHeader(CEffectContainer* owner) : CEffect(kEffectKindParticle, owner) {}
  void SetMeshContainer(CEffectMeshContainer*) override {}
  bool IsBusy() override { return false; }
  bool IsDrawBusy() override { return false; }
  CEffect* Clone(CEffectContainer*, IMemoryAllocator*, S_PARTICLE_NODE*) override { return nullptr; }
};
}  // namespace

// Makes one allocation for both parts: the object, its size rounded up to 16 (200 would become
// 208), then `bodySize` bytes. The object sits at the start of the block, so freeing the effect's
// pointer frees the body with it. The returned effect has an unfilled body; the caller must fill
// it before using anything that reads tables or counts.
CParticleEffect* CParticleEffect::Place(const CEffect& source, CEffectContainer* owner, IMemoryAllocator* allocator,
                                        u64 bodySize) {
  constexpr u64 head = (sizeof(CParticleEffect) + kBodyAlignment - 1) / kBodyAlignment * kBodyAlignment;
  const S_ALLOCATION_INFO info = AllocInfo(kAllocTagEffect);
  void* block = allocator->AllocAligned(head + bodySize, kBodyAlignment, &info);
  if (!block) return nullptr;
  u8* body = static_cast<u8*>(block) + head;
  return new (block) CParticleEffect(source, owner, allocator, body);
}

// Returns null on any failure, with the block already given back. Up to and including `CheckBody`
// a failure only frees the block; after that it goes through `Destroy`.
CParticleEffect* CParticleEffect::Load(IInputStream* stream, IMemoryAllocator* allocator, CEffectContainer* owner,
                                       S_PARTICLE_NODE* particleHeap) {
  CRecordHeader header(owner);
  u32 size = 0;
  if (!header.ReadFromStream(stream, allocator, particleHeap) || !ReadExact(stream, &size, 4)) return nullptr;
  // Also keeps `size - 4` below from wrapping for tiny values.
  if (size < kBodyMinSize) return nullptr;
  // Read into a scratch body first: nothing runs on it until it is checked.
  CParticleEffect* fx = Place(header, owner, allocator, size);
  if (!fx) return nullptr;
  u8* body = fx->m_body;
  // The stored size counts its own four bytes, which have been consumed already: a size of 4096
  // leaves 4092 bytes to read, placed from byte 4 on.
  if (!ReadExact(stream, body + 4, size - 4)) {
    allocator->Free(fx);  // nothing constructed needs tearing down
    return nullptr;
  }
  FxPut<u32>(body, kBodySize, size);
  if (!CheckBody(body, size)) {
    allocator->Free(fx);
    return nullptr;
  }
  // Run-time words of the file are not pointers of this process.
  for (u32 i = 0; i < fx->Count(kTableElements); ++i) OperationsOf(fx->Element(i)).clearRuntime(fx->Element(i));
  // Must follow the read, which filled this word with whatever the stream held. `FadeStep` and
  // `TakePrewarm` reach the effect through it.
  FxPut<CParticleEffect*>(body, kBodyOwner, fx);
  PrepareBody(body);
  // Some elements may hold resources by now even when this fails, so the full teardown is needed
  // rather than a plain free.
  if (!fx->InitialiseElements(allocator, particleHeap)) {
    fx->Destroy();
    return nullptr;
  }
  return fx;
}

// Copies the body as it is now and then restarts it: `PrepareBody` resets elements and fade state,
// so the clone does not continue the source's particles.
CEffect* CParticleEffect::Clone(CEffectContainer* owner, IMemoryAllocator* allocator, S_PARTICLE_NODE* particleHeap) {
  const u32 size = BodySize();
  CParticleEffect* fx = Place(*this, owner, allocator, size);
  if (!fx) return nullptr;
  u8* body = fx->m_body;
  std::memcpy(body, m_body, size);
  // The source was checked at load, and no structural word (counts,
  // offsets, kinds, sizes) is written at run time.
  for (u32 i = 0; i < fx->Count(kTableElements); ++i) OperationsOf(fx->Element(i)).clearRuntime(fx->Element(i));
  // Textures a shape holds are referenced once more by the copy.
  for (S_EFFECT_SHAPE* shape : fx->Shapes()) ShapeOperations(shape).addReferences(shape);
  // The copied bytes still name the source as owner. Without this the clone's fade would clear the
  // active flag of the source. The shape references are taken before anything can fail, so the
  // `Destroy` below releases only what was added.
  FxPut<CParticleEffect*>(body, kBodyOwner, fx);
  PrepareBody(body);
  if (!fx->InitialiseElements(allocator, particleHeap)) {
    fx->Destroy();
    return nullptr;
  }
  return fx;
}

// Stops at the first element that fails and leaves the earlier ones with their resources. Both
// callers answer false with `Destroy`, which visits every element, including those not reached
// here.
bool CParticleEffect::InitialiseElements(IMemoryAllocator* allocator, S_PARTICLE_NODE* particleHeap) {
  for (u32 i = 0; i < Count(kTableElements); ++i) {
    S_EFFECT_ELEMENT* e = Element(i);
    e->memory = particleHeap;
    if (!OperationsOf(e).createResources(e, allocator)) return false;
  }
  return true;
}

// Brings a checked body to its starting state. It runs after a load, after a clone and on each
// `Reset`, so it must work on a body that has already been running, not just on a fresh one.
void CParticleEffect::PrepareBody(u8* body) {
  // A zero flag word is turned into 1; other values are kept.
  if (FxAt<u32>(body, kBodyFlagWord) == 0) FxPut<u32>(body, kBodyFlagWord, 1);
  FxBodyScope scope(body);
  for (u32 i = 0; i < FxCountOf(body, kTableEmitters); ++i) PrepareEmitter(FxRecordOf(body, kTableEmitters, i), i);
  for (u32 i = 0; i < FxCountOf(body, kTableFreeGenerators); ++i)
    InitFreeGenerator(reinterpret_cast<S_EMIT_TARGET*>(FxRecordOf(body, kTableFreeGenerators, i)));
  for (u32 i = 0; i < FxCountOf(body, kTableElements); ++i) FxPrepareElement(FxElementOf(body, i));
  for (u32 i = 0; i < FxCountOf(body, kTableControllers); ++i) InitController(FxRecordOf(body, kTableControllers, i));
  // The starting fade state: not fading, nothing elapsed, full level.
  FxPut<u16>(body, kBodyFading, 0);
  FxPut<f32>(body, kBodyFadeElapsed, 0.0f);
  FxPut<f32>(body, kBodyFadeLevel, 1.0f);
}

void CParticleEffect::Reset() {
  CEffect::Reset();
  PrepareBody(m_body);
  FxPut<CParticleEffect*>(m_body, kBodyOwner, this);
  m_gpuCount = kGpuCountAfterReset;
  m_gpuCountdown = 0;
  m_prewarmDue = true;
}

// Runs whole updates in a row, without looking at `m_prewarmDue`; that flag is handled by
// `TakePrewarm`. A count of 60 with a step of 0.05 moves the effect ahead by 3.0, and a count of 0
// does nothing.
void CParticleEffect::Prewarm() {
  const u32 n = FxAt<u32>(m_body, kBodyPrewarmCount);
  const f32 step = FxAt<f32>(m_body, kBodyPrewarmStep);
  for (u32 i = 0; i < n; ++i) Advance(step);
}

void CParticleEffect::SetMeshContainer(CEffectMeshContainer* meshContainer) {
  for (u32 i = 0; i < Count(kTableElements); ++i)
    OperationsOf(Element(i)).setMeshContainer(Element(i), reinterpret_cast<uintptr_t>(meshContainer));
}

void CParticleEffect::RegisterDraw(IEffectEngine* engine, CCamera* camera) {
  // The cast gives null both for a null camera and for one that is not an effect camera; in either
  // case nothing is registered.
  const auto* effectCamera = dynamic_cast<const CEffectCamera*>(camera);
  if (!engine || !effectCamera) return;
  for (u32 i = 0; i < Count(kTableElements); ++i) OperationsOf(Element(i)).registerDraw(Element(i), engine, effectCamera);
}

void CParticleEffect::Destroy() {
  // Read before the destructor runs, since the member may not be used afterwards. The object must
  // not be touched once this returns.
  IMemoryAllocator* allocator = m_allocator;
  this->~CParticleEffect();
  allocator->Free(this);
}

u32 CParticleEffect::BodySize() const { return FxAt<u32>(m_body, kBodySize); }
u32 CParticleEffect::Count(EBodyTable table) const { return FxCountOf(m_body, table); }
// `index` must be below the table's count; only the assert tests it.
u8* CParticleEffect::Record(EBodyTable table, u32 index) const {
  assert(index < Count(table));
  return FxRecordOf(m_body, table, index);
}
S_EFFECT_ELEMENT* CParticleEffect::Element(u32 index) const { return FxElementOf(m_body, index); }
f32 CParticleEffect::FadeLevel() const { return FxAt<f32>(m_body, kBodyFadeLevel); }

// With `askElements`, elements and then emitters can keep the body busy. Without it, elements are
// left out and emitters answer only for their GPU work.
bool CParticleEffect::BodyBusy(u8* body, bool askElements) {
  if (askElements) {
    for (u32 i = 0; i < FxCountOf(body, kTableElements); ++i)
      if (OperationsOf(FxElementOf(body, i)).isBusy(FxElementOf(body, i))) return true;
  }
  // Below this level emitters no longer count, so a faded effect can end although its emitters
  // would go on. Elements were asked first and still hold it busy.
  if (FxAt<f32>(body, kBodyFadeLevel) < kFadeBusyLevel) return false;
  for (u32 i = 0; i < FxCountOf(body, kTableEmitters); ++i) {
    const u8* e = FxRecordOf(body, kTableEmitters, i);
    if (askElements ? IsEmitterBusy(e) : IsGpuEmitterBusy(e)) return true;
  }
  return false;
}

// Advances a running fade and ends it once the level is low and nothing is busy. Until both hold,
// the fading word stays set and the test is repeated on the next step.
void CParticleEffect::FadeStep(u8* body, f32 step) {
  if (FxAt<u16>(body, kBodyFading) == 0) return;
  const f32 duration = FxAt<f32>(body, kBodyFadeDuration);
  const f32 elapsed = FxAt<f32>(body, kBodyFadeElapsed) + step;
  FxPut<f32>(body, kBodyFadeElapsed, elapsed);
  f32 level = FxAt<f32>(body, kBodyFadeLevel);
  if (FxAt<u16>(body, kBodyFadeMode) == 1) {
    // Mode 1 is linear and computed from the elapsed time: duration 2 and elapsed 0.5 give 0.75.
    // At or past the duration the level is 0 and no division takes place.
    level = duration > elapsed ? (duration - elapsed) / duration : 0.0f;
  } else {
    // Other modes lower the level in proportion to itself: from 1.0, a step of 0.1 with duration 2
    // gives 0.85, the next about 0.72. The elapsed time plays no part in this.
    level -= level * 3.0f * step / duration;
  }
  FxPut<f32>(body, kBodyFadeLevel, level);
  if (level < kFadeDoneLevel && !BodyBusy(body, true)) {
    // Ends the effect: elements are reset, the owner loses its active flag and the fade stops. The
    // level is left low, and `PrepareBody` sets it back to 1. A body without an owner skips only
    // the flag.
    for (u32 i = 0; i < FxCountOf(body, kTableElements); ++i) ResetElement(FxElementOf(body, i));
    if (CParticleEffect* fx = FxAt<CParticleEffect*>(body, kBodyOwner)) fx->SetFlags(fx->GetFlags() & ~kEffectActive);
    FxPut<u16>(body, kBodyFading, 0);
  }
}

// First half of a split update. The fade comes first, so emitters, controllers and regions see
// this step's level. `PhaseTwoUpdate` must follow with the same step to move the particles.
void CParticleEffect::PhaseOneUpdate(u8* body, f32 step) {
  FxBodyScope scope(body);
  FadeStep(body, step);
  for (u32 i = 0; i < FxCountOf(body, kTableEmitters); ++i) EmitterPhaseOne(FxRecordOf(body, kTableEmitters, i), step);
  for (u32 i = 0; i < FxCountOf(body, kTableControllers); ++i)
    AdvanceController(FxRecordOf(body, kTableControllers, i), step);
  for (u32 i = 0; i < FxCountOf(body, kTableElements); ++i)
    OperationsOf(FxElementOf(body, i)).updateRegion(FxElementOf(body, i), step);
}

// Particles are advanced before the emitters' second phase, the same order as in `Advance`.
void CParticleEffect::PhaseTwoUpdate(u8* body, f32 step) {
  FxBodyScope scope(body);
  for (u32 i = 0; i < FxCountOf(body, kTableElements); ++i) FxAdvanceElementParticles(FxElementOf(body, i), step, false);
  for (u32 i = 0; i < FxCountOf(body, kTableEmitters); ++i) EmitterPhaseTwo(FxRecordOf(body, kTableEmitters, i), step);
}

// The whole update in one call, used by `Prewarm`. It differs from the two phases in passing `own`
// as true to the elements and in not calling their `updateRegion`.
void CParticleEffect::Advance(f32 step) {
  FxBodyScope scope(m_body);
  FadeStep(m_body, step);
  for (u32 i = 0; i < Count(kTableEmitters); ++i) EmitterPhaseOne(Record(kTableEmitters, i), step);
  for (u32 i = 0; i < Count(kTableControllers); ++i) AdvanceController(Record(kTableControllers, i), step);
  for (u32 i = 0; i < Count(kTableElements); ++i) FxAdvanceElementParticles(Element(i), step, true);
  for (u32 i = 0; i < Count(kTableEmitters); ++i) EmitterPhaseTwo(Record(kTableEmitters, i), step);
}

// Tests and clears the flag in one go, so a second call returns false until the flag is set again,
// as `Reset` does. The flag is cleared even when the prewarm count is 0. The steps themselves are
// left to `Prewarm`.
bool CParticleEffect::TakePrewarm(u8* body) {
  CParticleEffect* fx = FxAt<CParticleEffect*>(body, kBodyOwner);
  if (!fx || !fx->m_prewarmDue) return false;
  fx->m_prewarmDue = false;
  return FxAt<u32>(body, kBodyPrewarmCount) != 0;
}

bool CParticleEffect::NeedsGpuPass(u8* body) {
  for (u32 i = 0; i < FxCountOf(body, kTableElements); ++i)
    if (OperationsOf(FxElementOf(body, i)).hasCollision(FxElementOf(body, i))) return true;
  return false;
}

// Splits the word into a code (bits 0-7), a group (bits 8-15) and an index (bits 24-31). The group
// picks the table; an unknown group is ignored, and the effect's own group goes to the base class.
void CParticleEffect::SetParameter(u32 word, const void* argument) {
  u64 copy = 0;
  // Eight bytes are read whatever the command, so `argument` must point to that many even for a
  // smaller value. The copy also frees it from any alignment need.
  std::memcpy(&copy, argument, sizeof copy);
  const u32 group = (word >> 8) & 0xFF;
  if (group == kCommandEffect) {
    CEffect::SetParameter(word, &copy);
    return;
  }
  EBodyTable table;
  switch (group) {
    case kCommandEmitters: table = kTableEmitters; break;
    case kCommandFreeGenerators: table = kTableFreeGenerators; break;
    case kCommandElements:
    case kCommandElementsB: table = kTableElements; break;
    case kCommandControllers: table = kTableControllers; break;
    default: return;
  }
  const u32 index = word >> 24;
  const u32 count = Count(table);
  u32 first = 0, last = count;
  // Index 255 addresses the entire table; any other value one entry. With 3 entries, index 2 gives
  // the range [2, 3), index 3 is ignored and 255 gives [0, 3). Entries from 255 on can be reached
  // only by the entire-table form.
  if (index != 255) {
    if (index >= count) return;  // a single target past the table: ignored
    first = index, last = index + 1;
  }
  // What an element's handler takes: codes 8-10 read their record itself
  // (16 bytes), the others the 8-byte word, which for codes 6, 16 and 17
  // points to their record. A posted id's word is the pointer to its record.
  const u32 code = word & 0xFF;
  const void* elementValue = &copy;
  if (code == kMessageParticleCallback || code == kMessagePointers || code == kMessageCollision)
    elementValue = reinterpret_cast<const void*>(static_cast<uintptr_t>(copy));
  FxBodyScope scope(m_body);
  for (u32 i = first; i < last; ++i) {
    switch (table) {
      case kTableEmitters:
        EmitterCommand(Record(table, i), word & 0xFF, &copy);
        break;
      case kTableElements: {
        // Elements receive the full word and the address of their own table entry, the slot whose
        // offset leads to the record. The other tables' handlers get just the code byte.
        u8* slot = const_cast<u8*>(FxTableOf(m_body, kTableElements)) + u64{i} * 4;
        OperationsOf(Element(i)).handleMessage(Element(i), word, elementValue, slot);
        break;
      }
      case kTableFreeGenerators:
        FreeGeneratorCommand(reinterpret_cast<S_EMIT_TARGET*>(Record(table, i)), word & 0xFF, &copy);
        break;
      case kTableControllers:
        ControllerCommand(Record(table, i), word & 0xFF, &copy);
        break;
    }
  }
}

// The 64-bit value carries a pointer to the request; 0 becomes null, which the callee ignores.
void CParticleEffect::OnParameter5(u64 request) {
  SpawnFromFreeGenerators(reinterpret_cast<const S_SPAWN_REQUEST*>(request));
}

void CParticleEffect::SpawnFromFreeGenerators(const S_SPAWN_REQUEST* request) {
  if (!request) return;
  FxBodyScope scope(m_body);
  for (u32 i = 0; i < Count(kTableFreeGenerators); ++i)
    SpawnFromGenerator(reinterpret_cast<S_EMIT_TARGET*>(Record(kTableFreeGenerators, i)), request);
}

void CParticleEffect::EmitCount(f32 count) {
  // Written as a negation so that NaN is turned away together with zero and negative counts.
  if (!(count > 0.0f)) return;
  // The fraction is dropped, not carried over to a later call: 2.7 emits as 2, and 0.4 reaches the
  // emitters as 0.
  const f32 whole = std::trunc(count);
  FxBodyScope scope(m_body);
  for (u32 i = 0; i < Count(kTableEmitters); ++i) Emit(Record(kTableEmitters, i), whole, 0.0f);
}

// Does nothing when the body has no fade mode or a fade is already running, so repeated calls do
// not restart it.
void CParticleEffect::BeginFadeOut() {
  if (FxAt<u16>(m_body, kBodyFadeMode) == 0 || FxAt<u16>(m_body, kBodyFading) != 0) return;
  FxPut<u16>(m_body, kBodyFading, 1);
  const f32 duration = FxAt<f32>(m_body, kBodyFadeDuration);
  // For the linear mode the elapsed time is worked back from the present level, so the fade goes
  // on from there without a jump. Duration 2 at level 0.75 starts at 0.5, from which `FadeStep`
  // would again compute (2 - 0.5) / 2 = 0.75.
  FxPut<f32>(m_body, kBodyFadeElapsed,
           FxAt<u16>(m_body, kBodyFadeMode) == 1 ? duration - duration * FadeLevel() : 0.0f);
}

// During a linear fade the elapsed time has to be moved as well, or the next `FadeStep` would
// overwrite the new level. The other modes continue from the stored level, and when no fade runs
// `BeginFadeOut` picks it up later.
void CParticleEffect::SetFadeFactor(f32 level) {
  FxPut<f32>(m_body, kBodyFadeLevel, level);
  if (FxAt<u16>(m_body, kBodyFading) != 0 && FxAt<u16>(m_body, kBodyFadeMode) == 1) {
    const f32 duration = FxAt<f32>(m_body, kBodyFadeDuration);
    FxPut<f32>(m_body, kBodyFadeElapsed, duration - duration * level);
  }
}

bool CParticleEffect::IsBusy() {
  // A GPU count of -1 or -2 means busy just as a positive one does; 0 and values below -2 do not.
  return BodyBusy(m_body, true) || m_gpuCount > 0 || m_gpuCountdown > 0 || m_gpuCount == -2 || m_gpuCount == -1;
}

// Same GPU conditions as `IsBusy`, but elements are not asked and emitters report only GPU work.
bool CParticleEffect::IsDrawBusy() {
  return BodyBusy(m_body, false) || m_gpuCount > 0 || m_gpuCountdown > 0 || m_gpuCount == -2 || m_gpuCount == -1;
}

u32 CParticleEffect::GetRemainingCount() { return GetGpuParticleCount(); }

void CParticleEffect::CountDrawItems(u32* used, u32* capacity) {
  for (u32 i = 0; i < Count(kTableElements); ++i) GetParticleCounts(Element(i), used, capacity);
}

// Adds up the word at byte 12 of the elements whose word at byte 4 equals `kind`, and gives 0 when
// none match. The offsets are written out here, so they must follow any change to the element
// layout.
u32 CParticleEffect::CapacityOfKind(u32 kind) const {
  u32 sum = 0;
  for (u32 i = 0; i < Count(kTableElements); ++i) {
    const u8* e = reinterpret_cast<const u8*>(Element(i));
    if (FxAt<u32>(e, 4) == kind) sum += FxAt<u32>(e, 12);
  }
  return sum;
}

IModelAttachment* CParticleEffect::GetOwnerAttachment(const u8* body, i32 index) {
  return GetEffectAttachment(body, index);
}

namespace {

class CParticleEffectLoader final : public IParticleEffectLoader {
 public:
  CEffect* Load(IInputStream* stream, IMemoryAllocator* allocator, CEffectContainer* owner,
                S_PARTICLE_NODE* particleHeap) const override {
    return CParticleEffect::Load(stream, allocator, owner, particleHeap);
  }
  // The cast is unchecked here and in the two functions below: the effect handed in must be a
  // `CParticleEffect`.
  bool UsesCollision(CEffect* effect) const override {
    auto* fx = static_cast<CParticleEffect*>(effect);
    for (u32 i = 0; i < fx->Count(kTableElements); ++i)
      if (HasCollision(fx->Element(i))) return true;
    return false;
  }
  bool HasGPUElements(CEffect* effect) const override {
    auto* fx = static_cast<CParticleEffect*>(effect);
    for (u32 i = 0; i < fx->Count(kTableElements); ++i)
      if (fx->Element(i)->flags & kElementOnGPU) return true;
    return false;
  }
  S_EFFECT_ELEMENT* GetElement(CEffect* effect, u32 index, u32* kind) const override {
    auto* fx = static_cast<CParticleEffect*>(effect);
    // An index past the table returns null and leaves `*kind` unwritten, so callers must test the
    // pointer before using the kind.
    if (index >= fx->Count(kTableElements)) return nullptr;
    S_EFFECT_ELEMENT* e = fx->Element(index);
    *kind = e->kind;
    return e;
  }
};

// Holds no state, so one constant object serves all callers.
const CParticleEffectLoader g_loader;

}  // namespace

const IParticleEffectLoader& ParticleEffectLoader() { return g_loader; }

}  // namespace orgl
