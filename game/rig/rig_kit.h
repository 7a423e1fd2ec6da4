#pragma once
// The rig node kit's array operations. Every operation takes a signed count
// first (0 or less does nothing), then per operand a 16-byte aligned vec4
// array and a start counted in vectors (a matrix is four vectors), outputs
// before inputs, scalars last. Items run in increasing order; nothing is
// validated or reported.
#include "engine/core/maths.h"
#include "platform/types.h"

// destination[ds + i·dStride] = source[ss + i·sStride]. With both strides 1
// the block moves as a whole (overlap copies as if through a temporary).
void RigCopyVec4(i32 count, orgl::S_FLOAT_VECTOR4* destination, i32 destStart, const orgl::S_FLOAT_VECTOR4* source,
                 i32 sourceStart, i64 destStride, i64 sourceStride);
// source[ss] into count consecutive vectors.
void RigFillVec4(i32 count, orgl::S_FLOAT_VECTOR4* destination, i32 destStart, const orgl::S_FLOAT_VECTOR4* source,
                 i32 sourceStart);
// The matrix at source[ss..ss+3] into count consecutive matrices.
void RigFillMatrix(i32 count, orgl::S_FLOAT_VECTOR4* destination, i32 destStart, const orgl::S_FLOAT_VECTOR4* source,
                   i32 sourceStart);
// Rows 0-2 of each matrix with w 0 to the three axis outputs, row 3 with w 1
// to the translations; one vector per matrix in each output.
void RigSplitMatrixRows(i32 count, orgl::S_FLOAT_VECTOR4* xAxes, i32 xStart, orgl::S_FLOAT_VECTOR4* yAxes, i32 yStart,
                        orgl::S_FLOAT_VECTOR4* zAxes, i32 zStart, orgl::S_FLOAT_VECTOR4* translations,
                        i32 translationStart, const orgl::S_FLOAT_VECTOR4* matrices, i32 matrixStart);
// destination i = left i × right i (left applied first); the destination
// may be either factor's storage.
void RigMultiplyMatrices(i32 count, orgl::S_FLOAT_VECTOR4* destination, i32 destStart,
                         const orgl::S_FLOAT_VECTOR4* right, i32 rightStart, const orgl::S_FLOAT_VECTOR4* left,
                         i32 leftStart);
// Lanes x, y, z of destination i = the lengths of rows 0-2 of matrix i; w kept.
void RigExtractScales(i32 count, orgl::S_FLOAT_VECTOR4* destination, i32 destStart,
                      const orgl::S_FLOAT_VECTOR4* matrices, i32 matrixStart);

// Element-wise a op b into destination i (a and b stepped by their strides,
// the destination by one). Modes 0-3: add, subtract, multiply, guarded
// divide on all lanes; 4-6: the same on x, y, z with w copied from a; 7:
// guarded divide on x, y, z with w not written; any other mode does nothing.
// A divisor within ±1.1920929e-5 (or NaN) gives +0. Lanes are read and
// written one at a time, so the destination may be a or b.
void RigVec4Arithmetic(i32 count, orgl::S_FLOAT_VECTOR4* destination, i32 destStart, const orgl::S_FLOAT_VECTOR4* a,
                       i32 aStart, const orgl::S_FLOAT_VECTOR4* b, i32 bStart, i32 mode, i32 aStride, i32 bStride);

// Each matrix into its scale (row lengths, w 1), axis-angle rotation and
// translation (row 3 whole); null outputs are skipped. A matrix with a zero
// axis row has no rotation: (0, 0, 1, 0).
void RigDecomposeMatrices(i32 count, orgl::S_FLOAT_VECTOR4* scales, i32 scaleStart, orgl::S_FLOAT_VECTOR4* axisAngles,
                          i32 axisAngleStart, orgl::S_FLOAT_VECTOR4* translations, i32 translationStart,
                          const orgl::S_FLOAT_VECTOR4* matrices, i32 matrixStart);
// Matrices scaled, then rotated by the axis-angle (an axis of squared length
// within 1.1920929e-5, or NaN, is no rotation), then translated; each input
// read at its own stride.
void RigComposeMatrices(i32 count, orgl::S_FLOAT_VECTOR4* matrices, i32 matrixStart,
                        const orgl::S_FLOAT_VECTOR4* scales, i32 scaleStart, const orgl::S_FLOAT_VECTOR4* axisAngles,
                        i32 axisAngleStart, const orgl::S_FLOAT_VECTOR4* translations, i32 translationStart,
                        i32 scaleStride, i32 axisAngleStride, i32 translationStride);
