/*
 * Turns a custom character record into per-bone scale, offset and rotation, and hands out the bone
 * sets that hold them. BuildBodyShape starts from a body record in the shared tables, multiplies
 * in the body, head, arm, height and bust factors, then applies the face sliders and copies their
 * result to mirrored bones. The tables get built-in values at start-up and can be replaced as a
 * whole, which affects shapes built afterwards. Bone sets come from one fixed block threaded on a
 * free and a used list; the calls run Create, Init, Acquire and Release, Term, Destroy.
 */
#include "game/render/body_shape.h"

#include <array>
#include <cmath>
#include <cstring>
#include <iterator>

#include "game/data/game_data_files.h"

// Null until CreateBoneSetPool succeeds, and again after DestroyBoneSetPool.
CBoneSetPool* g_pBoneSetPool = nullptr;

namespace {

using orgl::S_FLOAT_VECTOR4;

SBodyShapeTables s_bodyShapeTables;

constexpr f32 kBodyHeightFactors[kBodyRecords] = {1.0f,  1.0f,  0.955f, 0.925f, 1.0f,  1.04f,
                                                  0.92f, 0.92f, 0.92f,  0.92f,  0.92f, 0.96f};

// Head size -1..3: bone 11's triple, then bone 12's and 96-119's.
constexpr f32 kHeadSize[5][2][3] = {
    {{0.98f, 0.98f, 0.98f}, {0.96f, 0.96f, 0.96f}},  {{1, 1, 1}, {1, 1, 1}},
    {{1.015f, 1, 1}, {1.065f, 1.065f, 1.065f}},      {{1.06f, 1.03f, 1.03f}, {1.13f, 1.13f, 1.13f}},
    {{1.09f, 1.06f, 1.06f}, {1.14f, 1.14f, 1.14f}},
};
constexpr f32 kArmLength[5] = {0.98f, 1.0f, 1.02f, 1.04f, 1.06f};
// Both sides are listed (15 and 16, 17 and 18, 64 and 69), because only the face sliders copy to
// mirrored bones.
constexpr u8 kArmBones[] = {15, 17, 64, 16, 18, 69};
// Height -4..0 by gender group: a, b and the height factor h.
constexpr f32 kHeight[2][5][3] = {
    {{0.9f, 0.86f, 0.9f}, {0.925f, 0.895f, 0.925f}, {0.95f, 0.93f, 0.95f}, {0.975f, 0.965f, 0.975f}, {1, 1, 1}},
    {{0.94f, 0.92f, 0.94f}, {0.955f, 0.94f, 0.955f}, {0.97f, 0.96f, 0.97f}, {0.985f, 0.98f, 0.985f}, {1, 1, 1}},
};
constexpr u8 kHeightBonesA[] = {3, 5, 4, 6};
constexpr u8 kHeightBonesB[] = {2, 80, 81, 82, 83, 84, 85, 86, 87};
// Bust -2..2: scale triple c and offset triple o.
constexpr f32 kBust[5][2][3] = {
    {{0.9f, 0.6f, 0.8f}, {0.3f, 0, -0.4f}},   {{0.95f, 0.8f, 0.9f}, {0.15f, 0, -0.2f}}, {{1, 1, 1}, {0, 0, 0}},
    {{1.2f, 1.3f, 1.15f}, {0.3f, 0, 0.5f}}, {{1.4f, 1.6f, 1.4f}, {0.3f, 0, 1.0f}},
};

// One slider's slice of kSliderBones, with the record values at which it reaches full effect in
// each direction.
struct SFaceSlider {
  u8 first;  // into kSliderBones
  u8 count;
  i8 negativeRange;
  i8 positiveRange;
};
constexpr u8 kSliderBones[50] = {12,  117, 99,  119, 119, 97,  119, 117, 117, 117, 112, 114, 99,
                                 109, 110, 111, 112, 114, 99,  109, 110, 111, 112, 114, 99,  99,
                                 99,  111, 110, 110, 118, 118, 100, 108, 118, 118, 118, 118, 100,
                                 108, 113, 115, 116, 100, 108, 113, 115, 116, 100, 108};
// The slices follow one another without gaps and end at 50. Table entries are found from `first`,
// so a changed count shifts the entries of the sliders after it.
constexpr SFaceSlider kSliders[kFaceSliders] = {
    {0, 3, -5, 5},   {3, 1, -5, 5},   {4, 1, -5, 5},   {5, 2, -5, 5},   {7, 1, -3, 7},   {8, 1, -3, 3},
    {9, 1, -3, 3},   {10, 1, -3, 7},  {11, 1, -3, 7},  {12, 6, -5, 3},  {18, 6, -6, 1},  {24, 1, -5, 5},
    {25, 1, -10, 8}, {26, 1, -6, 6},  {27, 1, -5, 3},  {28, 1, -2, 2},  {29, 1, -2, 2},  {30, 1, -5, 3},
    {31, 3, -5, 5},  {34, 1, -5, 5},  {35, 1, -5, 5},  {36, 1, -5, 5},  {37, 5, -5, 5},  {42, 5, -5, 5},
    {47, 2, -5, 5},  {49, 1, -5, 5},
};

// Builds a two-way lookup at compile time, with -1 for bones that have no partner. The largest
// index stored is 115, which fits in an i8.
constexpr std::array<i8, kBodyBones> MakeMirrors() {
  std::array<i8, kBodyBones> m{};
  for (auto& v : m) v = -1;
  auto pair = [&m](u32 a, u32 b) {
    m[a] = static_cast<i8>(b);
    m[b] = static_cast<i8>(a);
  };
  pair(3, 4);
  pair(5, 6);
  pair(7, 8);
  for (u32 b = 13; b < 60; b += 2) pair(b, b + 1);
  for (u32 b = 62; b <= 66; ++b) pair(b, b + 5);
  pair(72, 73);
  pair(76, 78);
  pair(77, 79);
  for (u32 b = 80; b <= 82; ++b) pair(b, b + 3);
  for (u32 b = 88; b <= 94; b += 2) pair(b, b + 1);
  pair(98, 99);
  for (u32 b = 101; b <= 107; ++b) pair(b, b + 8);
  return m;
}
constexpr std::array<i8, kBodyBones> kMirrors = MakeMirrors();

void SetFace(SFaceAdjustment& a, const f32 scale[3], const f32 offset[3]) {
  std::memcpy(a.scale, scale, sizeof(a.scale));
  std::memcpy(a.offset, offset, sizeof(a.offset));
}

// Scales must be raised to 1 after the memset, since a factor of 0 would collapse the bones it
// multiplies; offsets and rotations are neutral at 0. Sliders 0 to 3 then get real effects, and
// the entries of the others stay neutral.
void FillBuiltInTables(SBodyShapeTables& t) {
  std::memset(&t, 0, sizeof(t));
  for (u32 r = 0; r < kBodyRecords; ++r) {
    for (S_FLOAT_VECTOR4& s : t.body[r].scale) s = {1, 1, 1, 1};
    t.body[r].extra[1] = kBodyHeightFactors[r];
  }
  for (auto& row : t.proportion)
    for (auto& triple : row) triple[0] = triple[1] = triple[2] = 1;
  for (SFaceAdjustment& a : t.face) a.scale[0] = a.scale[1] = a.scale[2] = 1;
  constexpr f32 kOne[3] = {1, 1, 1}, kZero[3] = {0, 0, 0};
  // Slider 0 (bones 12, 117, 99): entries 0-2 positive, 3-5 negative.
  const f32 s12p[3] = {1, 1, 1.04f}, s12n[3] = {1, 1, 0.96f};
  const f32 o99p[3] = {-0.06f, 0, 0}, o99n[3] = {0.06f, 0, 0};
  SetFace(t.face[0], s12p, kZero);
  SetFace(t.face[3], s12n, kZero);
  SetFace(t.face[2], kOne, o99p);
  SetFace(t.face[5], kOne, o99n);
  // Sliders 1-3 on bone 119.
  const f32 s1p[3] = {1.4f, 1, 1}, s1n[3] = {0.6f, 1, 1};
  // With one bone, the positive entry sits at the index and the negative one right after it:
  // slider 1 starts at 2 * 3 = 6 and uses 6 and 7.
  SetFace(t.face[GetFaceAdjustmentIndex(1)], s1p, kZero);
  SetFace(t.face[GetFaceAdjustmentIndex(1) + 1], s1n, kZero);
  const f32 o2p[3] = {0, -0.4f, 0}, o2n[3] = {0, 0.4f, 0};
  SetFace(t.face[GetFaceAdjustmentIndex(2)], kOne, o2p);
  SetFace(t.face[GetFaceAdjustmentIndex(2) + 1], kOne, o2n);
  const f32 o3p[3] = {0, 0, 0.4f}, o3n[3] = {0, 0, -0.4f};
  // Two bones give the order 97, 119 positive, then 97, 119 negative. From base 10, bone 119 is at
  // 11 and 13.
  SetFace(t.face[GetFaceAdjustmentIndex(3) + 1], kOne, o3p);  // slider 3: bones 97, 119
  SetFace(t.face[GetFaceAdjustmentIndex(3) + 3], kOne, o3n);
}

// Fills the tables during static initialisation; static initialisers in other source files can't
// count on that having happened yet.
struct SBodyShapeBuiltIn {
  SBodyShapeBuiltIn() { FillBuiltInTables(s_bodyShapeTables); }
} s_bodyShapeBuiltIn;

void Scale3(S_FLOAT_VECTOR4& v, const f32 s[3]) {
  v.x *= s[0];
  v.y *= s[1];
  v.z *= s[2];
}

// Signed record values outside [lo, hi] read as 0 (the neutral row).
i32 InRangeOrNeutral(i8 v, i32 lo, i32 hi) { return v >= lo && v <= hi ? v : 0; }

// Blends each value from 1 towards a table row, weighted by its size in tenths. The row index adds
// sign, value and gender group: a bodySize of -5 in group 1 picks row 0 + 2 + 4 = 6 at weight 0.5,
// so an entry of 1.2 scales by 1.1.
void ApplyProportions(const SCustomChara& record, u32 g, SBoneSet& set) {
  const i8 values[2] = {record.bodyThickness, record.bodySize};
  for (u32 k = 0; k < 2; ++k) {
    const f32 s = static_cast<f32>(values[k]) / 10.0f;
    const f32 weight = std::fabs(s);
    if (weight <= 1.1920929e-5f) continue;
    const auto& row = s_bodyShapeTables.proportion[(s >= 0 ? 1 : 0) + 2 * k + 4 * g];
    for (u32 b = 0; b < kBodyBones; ++b) {
      const f32 f[3] = {(1 - weight) + weight * row[b][0], (1 - weight) + weight * row[b][1],
                        (1 - weight) + weight * row[b][2]};
      Scale3(set.scale[b], f);
    }
  }
}

void ApplyFaceSliders(const SCustomChara& record, SBoneSet& set) {
  for (u32 i = 0; i < kFaceSliders; ++i) {
    const SFaceSlider& slider = kSliders[i];
    const i32 v = record.face[i];
    const bool negative = v < 0;
    // Both ranges carry their sign, so t comes out positive either way: -3 on a range of -5 and 3
    // on a range of 5 both give 0.6. The direction shows only in the choice of entries below.
    const f32 t = static_cast<f32>(v) / static_cast<f32>(negative ? slider.negativeRange : slider.positiveRange);
    const u32 base = GetFaceAdjustmentIndex(i) + (negative ? slider.count : 0);
    for (u32 j = 0; j < slider.count; ++j) {
      const u32 bone = kSliderBones[slider.first + j];
      const SFaceAdjustment& a = s_bodyShapeTables.face[base + j];
      const f32 f[3] = {(1 - t) + t * a.scale[0], (1 - t) + t * a.scale[1], (1 - t) + t * a.scale[2]};
      // Sliders that share a bone build on each other: scales multiply, offsets and rotations add
      // up.
      Scale3(set.scale[bone], f);
      set.offset[bone].x += t * a.offset[0];
      set.offset[bone].y += t * a.offset[1];
      set.offset[bone].z += t * a.offset[2];
      set.rotation[bone].x += t * a.rotation[0];
      set.rotation[bone].y += t * a.rotation[1];
      set.rotation[bone].z += t * a.rotation[2];
      const i32 mirror = kMirrors[bone];
      if (mirror < 0) continue;
      // Assigned, not accumulated: the mirror takes the bone's running total and loses its own
      // values, even when t is 0. The sign changes below then reflect offset and rotation across
      // the x axis.
      set.scale[mirror] = set.scale[bone];
      set.offset[mirror] = set.offset[bone];
      set.rotation[mirror] = set.rotation[bone];
      set.offset[mirror].x = -set.offset[mirror].x;
      set.rotation[mirror].y = -set.rotation[mirror].y;
      set.rotation[mirror].z = -set.rotation[mirror].z;
    }
  }
}

const SBodyRecord& BodyRecordOf(const SCustomChara& record) {
  // An index outside the table falls back to record 0.
  return s_bodyShapeTables.body[record.bodyRecord < kBodyRecords ? record.bodyRecord : 0];
}

// Compares addresses only, so a pointer that is not from the pool is never read.
bool IsInUse(const CBoneSetPool* pool, const SBoneSet* set) {
  for (const SBoneSet* s = pool->usedHead; s; s = s->next)
    if (s == set) return true;
  return false;
}

}  // namespace

const SBodyShapeTables& GetBodyShapeTables() { return s_bodyShapeTables; }
void SetBodyShapeTables(const SBodyShapeTables& tables) { s_bodyShapeTables = tables; }
void ResetBodyShapeTables() { FillBuiltInTables(s_bodyShapeTables); }

// A slider owns two entries per bone, one for each direction, hence the doubled start. An invalid
// slider gives 0, the same as slider 0, so callers must check the range themselves.
u32 GetFaceAdjustmentIndex(u32 slider) { return slider < kFaceSliders ? 2u * kSliders[slider].first : 0; }

u32 GetFaceSliderBones(u32 slider, const u8** bones) {
  // *bones is not written in this case; look at the count before using it.
  if (slider >= kFaceSliders) return 0;
  *bones = kSliderBones + kSliders[slider].first;
  return kSliders[slider].count;
}

i32 GetMirrorBone(u32 bone) { return bone < kBodyBones ? kMirrors[bone] : -1; }

// Overwrites scale, offset and rotation completely, so a reused set needs no clearing; the list
// links are left alone.
void BuildBodyShape(const SCustomChara& record, SBoneSet& set) {
  const u32 g = GetGenderGroup(record);
  const SBodyRecord& body = BodyRecordOf(record);
  std::memcpy(set.scale, body.scale, sizeof(set.scale));
  std::memcpy(set.offset, body.offset, sizeof(set.offset));
  std::memcpy(set.rotation, body.rotation, sizeof(set.rotation));
  for (u32 b = 0; b < kBodyBones; ++b) set.offset[b].w = set.rotation[b].w = 0;

  ApplyProportions(record, g, set);

  // Adding 1 turns -1..3 into rows 0..4. An invalid size such as 4 becomes 0 and lands on the
  // neutral row 1.
  const auto& head = kHeadSize[InRangeOrNeutral(record.headSize, -1, 3) + 1];
  Scale3(set.scale[11], head[0]);
  Scale3(set.scale[12], head[1]);
  for (u32 b = 96; b < kBodyBones; ++b) Scale3(set.scale[b], head[1]);

  const f32 arm = kArmLength[InRangeOrNeutral(record.armLength, -1, 3) + 1];
  for (u8 b : kArmBones) set.scale[b].x *= arm;

  const auto& height = kHeight[g][InRangeOrNeutral(record.height, -4, 0) + 4];
  for (u8 b : kHeightBonesA) set.scale[b].x *= height[0];
  for (u8 b : kHeightBonesB) set.scale[b].x *= height[1];

  if (g != 0) {
    const auto& bust = kBust[InRangeOrNeutral(record.bust, -2, 2) + 2];
    const f32* c = bust[0];
    const f32* o = bust[1];
    // Flipped before the bust offset is added, so that the offset keeps its sign: a base z of 0.2
    // becomes -0.2, and bust 2 then brings it to 0.8.
    set.offset[59].z = -set.offset[59].z;
    set.rotation[59].x = -set.rotation[59].x;
    Scale3(set.scale[60], c);
    set.offset[60].x += o[0];
    set.offset[60].y += o[1];
    set.offset[60].z -= o[2];
    Scale3(set.scale[59], c);
    set.offset[59].x += o[0];
    set.offset[59].y += o[1];
    set.offset[59].z += o[2];
  }

  // Comes last so that the values copied to mirrored bones already include the body and head
  // factors.
  ApplyFaceSliders(record, set);
}

// With the built-in tables, height -4 in group 0 on body record 2 gives 0.9 * 0.955 = 0.8595.
f32 GetCustomCharaHeightScale(const SCustomChara& record) {
  const f32 h = kHeight[GetGenderGroup(record)][InRangeOrNeutral(record.height, -4, 0) + 4][2];
  return h * BodyRecordOf(record).extra[1];
}

// ---- pool

bool CreateBoneSetPool() {
  orgl::IMemoryAllocator* heap = GetGameDataMainHeap();
  g_pBoneSetPool = heap ? orgl::NewObject<CBoneSetPool>(heap, orgl::kAllocTagGame) : nullptr;
  if (!g_pBoneSetPool) return false;
  // Kept so that the block and the pool object go back to the heap they came from.
  g_pBoneSetPool->allocator = heap;
  return true;
}

// Takes a new block on each call, so TermBoneSetPool must run before it is called again. A failed
// allocation leaves the pool's fields as they were.
bool InitBoneSetPool() {
  CBoneSetPool* pool = g_pBoneSetPool;
  if (!pool) return false;
  const orgl::S_ALLOCATION_INFO info = orgl::AllocInfo(orgl::kAllocTagGame);
  void* memory = pool->allocator->AllocAligned(sizeof(SBoneSet) * kBoneSetPoolCapacity, 16, &info);
  if (!memory) return false;
  pool->block = static_cast<SBoneSet*>(memory);
  pool->usedHead = pool->usedTail = nullptr;
  pool->used = 0;
  pool->capacity = kBoneSetPoolCapacity;
  for (u32 i = 0; i < kBoneSetPoolCapacity; ++i) {
    pool->block[i].prev = nullptr;
    pool->block[i].next = i + 1 < kBoneSetPoolCapacity ? &pool->block[i + 1] : nullptr;
  }
  pool->freeHead = pool->block;
  return true;
}

// The pool object survives, so InitBoneSetPool may follow; until then AcquireBoneSet finds no free
// set and returns null.
void TermBoneSetPool() {
  CBoneSetPool* pool = g_pBoneSetPool;
  if (!pool) return;
  while (pool->usedHead) ReleaseBoneSet(pool, pool->usedHead);
  if (pool->block) pool->allocator->Free(pool->block);
  pool->block = pool->usedHead = pool->usedTail = pool->freeHead = nullptr;
  pool->used = pool->capacity = 0;
}

// Goes after TermBoneSetPool, which returns at once when the global is null and could no longer
// free the block.
void DestroyBoneSetPool() {
  if (!g_pBoneSetPool) return;
  orgl::DeleteObject(g_pBoneSetPool->allocator, g_pBoneSetPool);
  g_pBoneSetPool = nullptr;
}

// Moves the first free set to the tail of the used list, or returns null when none is left. The
// set still holds its last user's values until BuildBodyShape fills it.
SBoneSet* AcquireBoneSet(CBoneSetPool* pool) {
  if (!pool || !pool->freeHead) return nullptr;
  SBoneSet* set = pool->freeHead;
  pool->freeHead = set->next;
  set->next = nullptr;
  set->prev = pool->usedTail;
  if (pool->usedTail) {
    pool->usedTail->next = set;
  } else {
    pool->usedHead = set;
  }
  pool->usedTail = set;
  ++pool->used;
  return set;
}

void ReleaseBoneSet(CBoneSetPool* pool, SBoneSet* set) {
  // Without the in-use check, a second release would put the set on the free list twice and hand
  // it to two owners.
  if (!pool || !set || !IsInUse(pool, set)) return;
  if (set->prev) {
    set->prev->next = set->next;
  } else {
    pool->usedHead = set->next;
  }
  if (set->next) {
    set->next->prev = set->prev;
  } else {
    pool->usedTail = set->prev;
  }
  set->prev = nullptr;
  // Goes to the front, so the set released last is the next one handed out.
  set->next = pool->freeHead;
  pool->freeHead = set;
  --pool->used;
}
