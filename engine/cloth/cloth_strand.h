#pragma once
// What holds a cloth sheet's grid together: damped springs built once from
// the rest pose (bend, shear, anchor) and strands, the sheet's rows and
// columns rebuilt as chains of edges every step, whose stretch is removed
// exactly by one tridiagonal solve per strand. `SolveTridiagonal` is shared
// with the ponytail.
#include "engine/cloth/verlet_cloth_object.h"

namespace orgl {

using ClothPointLink = ClothLinkRow;  // left, right, up, down, row rest, column rest
using ClothPointSkin = VerletSkinEntry;

struct ClothBendSpring {
  u16 a, b, middle, reserved;
  f32 k, c;
};
static_assert(sizeof(ClothBendSpring) == 16);

struct ClothShearSpring {
  u16 p[4];  // a point, its right and down neighbours, the opposite corner
  f32 ratio[4];
  f32 k, c;
};
static_assert(sizeof(ClothShearSpring) == 32);

struct ClothAnchorSpring {
  u16 fixed, partner, t0, t1;
  f32 k, c;
};
static_assert(sizeof(ClothAnchorSpring) == 16);

// Strand flags.
constexpr u32 kStrandFirstFixed = 1;
constexpr u32 kStrandLastFixed = 2;
constexpr u32 kStrandClosed = 4;

struct ClothStrandEdge {
  S_FLOAT_VECTOR4 direction;  // unit vector to the next point
  f32 stretch;                // current length minus rest length
  f32 rest;
  f32 negCos;  // -(direction . previous edge's direction)
  u32 point;
};
static_assert(sizeof(ClothStrandEdge) == 32);

// A strand header (16 bytes) followed by one edge record a point.
struct ClothStrand {
  u32 count;
  u32 flags;
  u32 reserved[2];
  ClothStrandEdge* Edges() { return reinterpret_cast<ClothStrandEdge*>(this + 1); }
  const ClothStrandEdge* Edges() const { return reinterpret_cast<const ClothStrandEdge*>(this + 1); }
  ClothStrand* Next() { return reinterpret_cast<ClothStrand*>(Edges() + count); }
  bool Closed() const { return (flags & kStrandClosed) != 0; }
};
static_assert(sizeof(ClothStrand) == 16);

// Spring set-up from the rest positions. Each returns false (and writes
// nothing) when the spring is not built; a null out only counts.
bool InitBendSpring(ClothBendSpring* out, const S_FLOAT_VECTOR4* rest, u32 a, u32 b, u32 middle, f32 s);
bool AddShearSpring(ClothShearSpring* out, const S_FLOAT_VECTOR4* rest, const ClothPointLink* links, u32 n, u32 i,
                    f32 s);
bool InitShearSpring(ClothShearSpring* out, const S_FLOAT_VECTOR4* rest, u32 p0, u32 p1, u32 p2, u32 p3, f32 s);
bool AddAnchorSpring(ClothAnchorSpring* out, const S_FLOAT_VECTOR4* rest, const ClothPointSkin* skins, u32 fixedCount,
                     u32 i, i32 a, i32 b, i32 c, i32 d, f32 s);

// Accelerations (unit mass) added by each kind on positions x, velocities v.
void BendSpringForce(const ClothBendSpring& s, S_FLOAT_VECTOR4* acc, const S_FLOAT_VECTOR4* x,
                     const S_FLOAT_VECTOR4* v);
void ShearSpringForce(const ClothShearSpring& s, S_FLOAT_VECTOR4* acc, const S_FLOAT_VECTOR4* x,
                      const S_FLOAT_VECTOR4* v);
void AnchorSpringForce(const ClothAnchorSpring& s, S_FLOAT_VECTOR4* acc, const S_FLOAT_VECTOR4* x,
                       const S_FLOAT_VECTOR4* v, const S_FLOAT_VECTOR4* normals);

// Points a strand from `start` walks through (0 for a negative start); a
// walk ends at -1, back at the start, or after n points.
u32 CountStrandPoints(const ClothPointLink* links, u32 n, i32 start, bool columns);
// Strands from each start; returns the end of what was written.
ClothStrand* BuildColumnStrands(ClothStrand* area, u32 count, u32 fixedCount, const ClothPointLink* links, u32 n,
                                const u32* starts);
ClothStrand* BuildRowStrands(ClothStrand* area, u32 count, u32 fixedCount, const ClothPointLink* links, u32 n,
                             const u32* starts);

void UpdateStrandEdges(ClothStrand* strand, const S_FLOAT_VECTOR4* positions);
// `rows` holds one row a strand point.
void SolveStrandPositions(const ClothStrand& strand, S_FLOAT_VECTOR4* x, S_FLOAT_VECTOR4* rows, f32 relaxation);
void SolveStrandVelocities(const ClothStrand& strand, S_FLOAT_VECTOR4* v, S_FLOAT_VECTOR4* rows);
void LimitStrandStretch(ClothStrand* strand, S_FLOAT_VECTOR4* positions, f32 excess);

// Rows {sub, diagonal, super, right-hand side}; the solution replaces the
// right-hand sides.
void SolveTridiagonal(S_FLOAT_VECTOR4* rows, u32 count);

}  // namespace orgl
