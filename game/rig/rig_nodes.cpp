/*
 * Runs three batch placement nodes, each loop turning one item's input matrices into one output
 * matrix. An item first forms its rest placement C·A, then gets a turn as euler angles, changes
 * those angles and multiplies the rebuilt turn in front of the rest placement. The weight and
 * slide nodes share one helper, while the axis-angle node derives its turn by aiming at a point.
 * No item reads another's result, and a count of zero or less leaves the output untouched.
 */
#include "game/rig/rig_nodes.h"

#include <cmath>

#include "game/rig/rig_matrix.h"

using orgl::S_FLOAT_MATRIX44;
using orgl::S_FLOAT_VECTOR4;

namespace {

// The weighted turn shared by the euler nodes: P = D·euler⁻¹(e·W)·T with
// T = C·A; the unweighted angles go to `angles`.
S_FLOAT_MATRIX44 EulerWeightItem(const S_FLOAT_MATRIX44& a, const S_FLOAT_MATRIX44& b, const S_FLOAT_MATRIX44& c,
                                 const S_FLOAT_MATRIX44& d, const S_FLOAT_VECTOR4& w, f32 angles[3]) {
  const S_FLOAT_MATRIX44 rest = RigProduct(c, a);
  // Since B = deviation·rest, this is the driver's turn in the rest placement's own axes; a driver
  // equal to the rest placement gives zero angles.
  S_FLOAT_MATRIX44 deviation = RigProduct(b, RigInverse(rest));
  // A rest scale of 1.2 would leave rows of length 1/1.2 here, so they are brought back to unit
  // length before angles are read.
  RigNormalizeRows(&deviation);
  MatrixToEuler(angles, &deviation);
  // Scaling happens on a copy because the slide node still needs the raw angles. A weight of 0.5
  // on 0.4 radians gives 0.2; w.w is not read.
  const f32 weighted[4] = {angles[0] * w.x, angles[1] * w.y, angles[2] * w.z, 0.0f};
  S_FLOAT_MATRIX44 turn;
  EulerToMatrix(&turn, weighted);
  // The turn stands left of rest, so it pivots about the rest origin, and D's offset is turned
  // with it.
  return RigProduct(RigProduct(d, turn), rest);
}

}  // namespace

void RigEulerWeightNode(i32 count, S_FLOAT_VECTOR4* out, i32 outStart, const S_FLOAT_VECTOR4* a, i32 aStart,
                        const S_FLOAT_VECTOR4* b, i32 bStart, const S_FLOAT_VECTOR4* c, i32 cStart,
                        const S_FLOAT_VECTOR4* d, i32 dStart, const S_FLOAT_VECTOR4* weights, i32 weightStart) {
  for (i32 i = 0; i < count; ++i) {
    f32 angles[3];
    const S_FLOAT_MATRIX44 result = EulerWeightItem(RigMatrixAt(a, aStart, i), RigMatrixAt(b, bStart, i),
                                                    RigMatrixAt(c, cStart, i), RigMatrixAt(d, dStart, i),
                                                    weights[weightStart + i], angles);
    RigStoreMatrixAt(out, outStart, i, result);
  }
}

void RigEulerSlideNode(i32 count, S_FLOAT_VECTOR4* out, i32 outStart, const S_FLOAT_VECTOR4* a, i32 aStart,
                       const S_FLOAT_VECTOR4* b, i32 bStart, const S_FLOAT_VECTOR4* c, i32 cStart,
                       const S_FLOAT_VECTOR4* d, i32 dStart, const S_FLOAT_VECTOR4* weights, i32 weightStart,
                       const S_FLOAT_VECTOR4* gains, i32 gainStart) {
  for (i32 i = 0; i < count; ++i) {
    f32 e[3];
    const S_FLOAT_MATRIX44 placed = EulerWeightItem(RigMatrixAt(a, aStart, i), RigMatrixAt(b, bStart, i),
                                                    RigMatrixAt(c, cStart, i), RigMatrixAt(d, dStart, i),
                                                    weights[weightStart + i], e);
    const S_FLOAT_VECTOR4& x = gains[gainStart + i];
    // x angle → x slide, z angle → y slide, y angle → z slide.
    S_FLOAT_MATRIX44 slide = {{{1.0f, 0.0f, 0.0f, 0.0f},
                               {0.0f, 1.0f, 0.0f, 0.0f},
                               {0.0f, 0.0f, 1.0f, 0.0f},
                               {RigDegrees(e[0]) * x.x, RigDegrees(e[2]) * x.y, RigDegrees(e[1]) * x.z, 1.0f}}};
    // With the slide on the left, its offset runs along the placed matrix's rows: 10 degrees about
    // z with a y gain of 0.5 moves 5 row-1 lengths.
    RigStoreMatrixAt(out, outStart, i, RigProduct(slide, placed));
  }
}

void RigAxisAngleNode(i32 count, S_FLOAT_VECTOR4* out, i32 outStart, const S_FLOAT_VECTOR4* a, i32 aStart,
                      const S_FLOAT_VECTOR4* b, i32 bStart, const S_FLOAT_VECTOR4* c, i32 cStart,
                      const S_FLOAT_VECTOR4* d, i32 dStart, const S_FLOAT_VECTOR4* e, i32 eStart, f32 s1, f32 s2,
                      f32 s3, f32 s4, f32 s5, f32 s6) {
  for (i32 i = 0; i < count; ++i) {
    const S_FLOAT_MATRIX44 rest = RigProduct(RigMatrixAt(c, cStart, i), RigMatrixAt(a, aStart, i));
    const S_FLOAT_MATRIX44 target = RigProduct(RigMatrixAt(d, dStart, i), RigMatrixAt(b, bStart, i));
    const f32* origin = rest.m[3];
    const f32* point = target.m[3];
    const f32 dx = point[0] - origin[0], dy = point[1] - origin[1], dz = point[2] - origin[2];
    const f32 inverseLength = 1.0f / std::sqrt((dx * dx + dy * dy) + dz * dz);
    const S_FLOAT_VECTOR4 direction = {dx * inverseLength, dy * inverseLength, dz * inverseLength, 0.0f};
    const f32* x = rest.m[0];
    // Cross product of the rest x row and the direction. Its sign carries the sense of the turn,
    // since acos below yields only 0 to π.
    const S_FLOAT_VECTOR4 axis = {x[1] * direction.z - x[2] * direction.y, x[2] * direction.x - x[0] * direction.z,
                                  x[0] * direction.y - x[1] * direction.x, 0.0f};
    // The direction is already unit length, so only the rest row's length, which may include
    // scale, is divided out.
    f32 cosine = ((x[0] * direction.x + x[1] * direction.y) + x[2] * direction.z) *
                 (1.0f / std::sqrt((x[0] * x[0] + x[1] * x[1]) + x[2] * x[2]));
    // Rounding can push the cosine just past 1 or -1, where acos would return NaN.
    if (cosine >= 1.0f) {
      cosine = 1.0f;
    } else if (cosine <= -1.0f) {
      cosine = -1.0f;
    }
    S_FLOAT_MATRIX44 aim;
    Mat44FromAxisAngle(&aim, &axis, std::acos(cosine));

    // (T·Q)·inverse(E·T)·inverse(E): the aimed placement against the reference frame.
    const S_FLOAT_MATRIX44 reference = RigMatrixAt(e, eStart, i);
    S_FLOAT_MATRIX44 turn = RigProduct(RigProduct(rest, aim), RigInverse(RigProduct(reference, rest)));
    turn = RigProduct(turn, RigInverse(reference));
    RigNormalizeRows(&turn);
    f32 angles[3];
    MatrixToEuler(angles, &turn);

    const bool first = i == 0;
    const f32 ex = angles[0], ey = angles[1], ez = angles[2];
    const f32 newX = first ? ex * s1 + ez * s2 : ex * s1 - ez * s2;
    // The y angle picks its gain by sign, mirrored between item 0 and the rest. With ey = -0.4, s3
    // = 0.5 and s4 = 0.8, item 0 gets -0.2 and item 1 gets -0.32.
    const bool leading = first ? ey < 0.0f : ey > 0.0f;
    const f32 g = leading ? ey * s3 : ey * s4;
    f32 slideX = 0.0f, slideZ = 0.0f;
    // The test uses the scaled angle. For g = 0.32 and s6 = 0.01, item 0 slides by about (0.183,
    // 0, -0.183); a later item slides at g = -0.32, by +0.183 on both axes.
    if (first && g > 0.0f) {
      slideX = RigDegrees(g * s6);
      slideZ = RigDegrees(-(g * s6));
    } else if (!first && g < 0.0f) {
      slideX = slideZ = RigDegrees(-(g * s6));
    }
    const f32 remapped[4] = {newX, g, ez * s5, 0.0f};
    S_FLOAT_MATRIX44 placed;
    EulerToMatrix(&placed, remapped);
    // Row 3 is set after the turn is built, so the slide follows the rest placement's unturned
    // axes, unlike in RigEulerSlideNode.
    placed.m[3][0] = slideX;
    placed.m[3][1] = 0.0f;
    placed.m[3][2] = slideZ;
    placed.m[3][3] = 1.0f;
    RigStoreMatrixAt(out, outStart, i, RigProduct(placed, rest));
  }
}
