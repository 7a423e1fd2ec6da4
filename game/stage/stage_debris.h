#pragma once
// Stage debris: the pieces a broken part bursts into. They fly, tumble,
// bounce on the terrain and fade out; they are cosmetic. The stage keeps
// one pool (200 pieces) for the battle; breaks spawn pieces into it, the
// stage's frame steps them and the draw reads the live list.
//
// Every piece has its flight body from the start: the bodies are made with
// the pool, so spawns on the character workers allocate nothing. The pool
// has no lock: spawns are serialised by the object set's hit lock, and the
// frame's update takes that lock too (UpdateStageEffectsAndDebris).
#include "engine/core/maths.h"
#include "engine/core/memory.h"
#include "platform/types.h"

class CStageObject;
struct StagePartRecord;
struct StageDebrisPiece;

// A piece definition of a part model's debris set.
struct StageDebrisPieceDef {
  orgl::S_FLOAT_VECTOR4 offset;  // position relative to the part
  orgl::S_FLOAT_VECTOR4 parameter;
  // The first bone of the piece's model, when it has bones.
  u32 hasBone;
  f32 boneScale[4];
  orgl::S_FLOAT_QUATERNION boneRotation;
  orgl::S_FLOAT_VECTOR4 bonePosition;  // model units; scaled by 100
};

// The debris set of one part model (by the part's draw model index).
struct StageDebrisSet {
  u32 pieceCount;
  const StageDebrisPieceDef* pieces;
};

struct alignas(16) StageDebrisBody {
  orgl::S_FLOAT_MATRIX44 matrix;  // the piece's orientation and position
  orgl::S_FLOAT_VECTOR4 velocity;  // per frame
  StageDebrisPiece* piece;
  const StagePartRecord* part;
  u8 mode;  // 0 stays, 1 and 2 scatter, 3 bursts outward
  f32 spin;  // radians per frame
};

struct alignas(16) StageDebrisPiece {
  StageDebrisPiece* next;
  StageDebrisBody* body;  // null: none (fades out at once)
  u32 isNew;
  u32 index;
  u16 partRecord;  // index in the set's part records
  u8 number;       // within the part's debris set
  u8 zero;
  f32 fade;
  f32 nearDistance[2];
  orgl::S_FLOAT_VECTOR4 parameter;
  orgl::S_FLOAT_MATRIX44 world;
  f32 life;  // seconds at full fade
  CStageObject* owner;
  u8 ownerCounted;
  u8 resting;  // set by a draw or physics extension; the body is then not stepped
};

inline constexpr u32 kStageDebrisCapacity = 200;
inline constexpr f32 kStageDebrisLife = 0.4f;
inline constexpr f32 kStageDebrisFadeStep = 0.03f;

class CStageDebrisPool {
 public:
  // bodies: how many pieces get a flight body (all when above the
  // capacity); the rest fly without one. Null when memory runs out.
  [[nodiscard]] static CStageDebrisPool* Create(u32 capacity, orgl::IMemoryAllocator* allocator,
                                                u32 bodies = 0xFFFFFFFFu);
  static void Destroy(CStageDebrisPool* pool);

  // The debris sets by draw model index; they must outlive their use.
  void SetDebrisSets(const StageDebrisSet* sets, u32 count) {
    m_sets = sets;
    m_setCount = count;
  }

  // Spawns the pieces of a broken part (launch mode 0-3); the last piece's
  // position goes to *position. Stops early, silently, without free pieces.
  void SpawnPartDebris(CStageObject* object, u32 part, orgl::S_FLOAT_VECTOR4* position,
                       const orgl::S_FLOAT_VECTOR4* unused, u32 mode);
  void Update(f32 step);
  void ReleaseAll();

  const StageDebrisPiece* GetLive() const { return m_live; }
  u32 GetLiveCount() const;
  u32 GetFreeCount() const;
  u32 GetCapacity() const { return m_capacity; }

 private:
  explicit CStageDebrisPool(orgl::IMemoryAllocator* allocator) : m_allocator(allocator) {}
  void ReleasePiece(StageDebrisPiece* piece);

  orgl::IMemoryAllocator* m_allocator;
  u32 m_capacity = 0;
  StageDebrisPiece* m_pieces = nullptr;
  StageDebrisBody* m_bodies = nullptr;  // one per piece (m_bodyCount first pieces)
  u32 m_bodyCount = 0;
  StageDebrisPiece* m_free = nullptr;
  StageDebrisPiece* m_live = nullptr;
  const StageDebrisSet* m_sets = nullptr;
  u32 m_setCount = 0;
};

// Sets the body's matrix, mode and launch velocity; 1.
u32 InitDebrisBody(StageDebrisBody* body, StageDebrisPiece* piece, const StagePartRecord* part,
                   const orgl::S_FLOAT_VECTOR4& origin, orgl::S_FLOAT_VECTOR4 jitter, u32 mode);
// One frame of flight; the terrain is the owning object's stage's.
void StepDebrisBody(StageDebrisBody* body, f32 step);
