#pragma once
// The rig node kit's compound placement nodes: a frame at a rest offset from
// a base joint, turned by weighted euler angles of a driver joint (and slid
// along its own axes), or aimed at a target point. Operands follow the kit's
// convention (rig_kit.h): an array and a start in vectors, item i of every
// operand belongs to item i. Outputs must not overlap any input: each output
// matrix is the item's workspace.
#include "engine/core/maths.h"
#include "platform/types.h"

// Per item: T = C·A (rest placement), R = B·inverse(T) rows normalised,
// e = euler(R) weighted lane by lane by W.xyz, output = D·euler⁻¹(e)·T.
void RigEulerWeightNode(i32 count, orgl::S_FLOAT_VECTOR4* out, i32 outStart, const orgl::S_FLOAT_VECTOR4* a,
                        i32 aStart, const orgl::S_FLOAT_VECTOR4* b, i32 bStart, const orgl::S_FLOAT_VECTOR4* c,
                        i32 cStart, const orgl::S_FLOAT_VECTOR4* d, i32 dStart, const orgl::S_FLOAT_VECTOR4* weights,
                        i32 weightStart);
// As RigEulerWeightNode, then the result slides along its own axes by
// (deg(e.x)·X.x, deg(e.z)·X.y, deg(e.y)·X.z) of the unweighted angles.
void RigEulerSlideNode(i32 count, orgl::S_FLOAT_VECTOR4* out, i32 outStart, const orgl::S_FLOAT_VECTOR4* a,
                       i32 aStart, const orgl::S_FLOAT_VECTOR4* b, i32 bStart, const orgl::S_FLOAT_VECTOR4* c,
                       i32 cStart, const orgl::S_FLOAT_VECTOR4* d, i32 dStart, const orgl::S_FLOAT_VECTOR4* weights,
                       i32 weightStart, const orgl::S_FLOAT_VECTOR4* gains, i32 gainStart);
// Per item: the rest placement T = C·A turned so that its x axis points at
// row 3 of D·B, the turn read as euler angles against the reference frame E,
// remapped by s1-s6 (item 0 and later items mirror) with a one-sided slide,
// and output = N·T.
void RigAxisAngleNode(i32 count, orgl::S_FLOAT_VECTOR4* out, i32 outStart, const orgl::S_FLOAT_VECTOR4* a,
                      i32 aStart, const orgl::S_FLOAT_VECTOR4* b, i32 bStart, const orgl::S_FLOAT_VECTOR4* c,
                      i32 cStart, const orgl::S_FLOAT_VECTOR4* d, i32 dStart, const orgl::S_FLOAT_VECTOR4* e,
                      i32 eStart, f32 s1, f32 s2, f32 s3, f32 s4, f32 s5, f32 s6);

// deg(v) = (v·180)/π in single precision, multiplication first.
inline f32 RigDegrees(f32 radians) { return (radians * 180.0f) / 3.1415927f; }
