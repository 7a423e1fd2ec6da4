/*
 * Checks the scalar, vector, matrix, quaternion and random helpers against the standard library,
 * hand-worked values and each other. Many tests rest on agreement: a fast or specialised routine
 * must match a slower or more general one, as the affine inverses must match MatrixInverse.
 * Vectors are rows, so the product a·b applies a first and the translation sits in row 3. Several
 * tests pass one object as both input and output, because callers may rely on that overlap. The
 * random test uses global state and seeds it before drawing.
 */
#include "engine/core/maths.h"
#include "engine/core/maths_test_expect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

using orgl::S_FLOAT_MATRIX44;
using orgl::S_FLOAT_QUATERNION;
using orgl::S_FLOAT_VECTOR4;

constexpr f32 kPi = 3.14159265358979f;
// Absolute error allowed for the fast sine and cosine, and for the quarter-turn results of
// Mat44RotateZ and DirectionFromYawPitch. The precise pair is held to 2e-7 instead.
constexpr f32 kFastTolerance = 1.3e-5f;

S_FLOAT_MATRIX44 Identity() { return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}}; }

// A well-conditioned general matrix, an affine one and a rigid one.
S_FLOAT_MATRIX44 General() { return {{{2, 1, 0, 1}, {0, 3, 1, 0}, {1, 0, 4, 2}, {1, 2, 0, 5}}}; }

// Rx·Ry·Rz from the precise sine and cosine, so that the axes are
// orthonormal to float precision; then the translation.
S_FLOAT_MATRIX44 Rigid(f32 x, f32 y, f32 z, S_FLOAT_VECTOR4 t) {
  const S_FLOAT_VECTOR4 ax{1, 0, 0, 0}, ay{0, 1, 0, 0}, az{0, 0, 1, 0};
  S_FLOAT_MATRIX44 rx, ry, rz, m;
  Mat44FromAxisAngle(&rx, &ax, x);
  Mat44FromAxisAngle(&ry, &ay, y);
  Mat44FromAxisAngle(&rz, &az, z);
  // The inner product is written to m and returned, and the outer one reads m while overwriting
  // it. This relies on Mat44Multiply accepting its output as an input.
  Mat44Multiply(&m, Mat44Multiply(&m, &rx, &ry), &rz);
  // Set after the products, so the translation isn't rotated; t.w is not used.
  m.m[3][0] = t.x, m.m[3][1] = t.y, m.m[3][2] = t.z;
  return m;
}

// The tolerance is absolute. With 0 the elements must be equal as numbers, so +0 matches −0, and a
// NaN fails at any tolerance.
void ExpectMatrixNear(const S_FLOAT_MATRIX44& a, const S_FLOAT_MATRIX44& b, f32 tolerance) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(a.m[r][c], b.m[r][c], tolerance) << "row " << r << " column " << c;
}

using talv::testing::ExpectVectorNear;

// ---- Trigonometry ---------------------------------------------------------

TEST(MathsTrig, ZeroIsExact) {
  EXPECT_EQ(FastSin(0.0f), 0.0f);
  EXPECT_EQ(FastCos(0.0f), 1.0f);
  // Start values that neither result can have, so an output left unwritten shows up.
  f32 s = 9, c = 9;
  SinCos(0.0f, &s, &c);
  EXPECT_EQ(s, 0.0f);
  EXPECT_EQ(c, 1.0f);
  EXPECT_NEAR(FastSin(-kPi / 6), -0.5f, kFastTolerance);
  EXPECT_NEAR(FastCos(kPi), -1.0f, kFastTolerance);
}

TEST(MathsTrig, FastAndPreciseAgreeWithTheLibraryOverFourTurns) {
  f64 fastError = 0, preciseError = 0;
  // Covers −4π..4π in steps of about 6.3e-5, with both ends and zero included.
  for (int i = -200000; i <= 200000; ++i) {
    const f32 x = 4.0f * kPi * static_cast<f32>(i) / 200000.0f;
    // The reference takes the angle after it was rounded to f32, so that rounding isn't counted as
    // an error of the function.
    const f64 sine = std::sin(static_cast<f64>(x)), cosine = std::cos(static_cast<f64>(x));
    f32 s, c;
    SinCos(x, &s, &c);
    // SinCos must give exactly the values of the single functions, so callers can swap one for the
    // other. ASSERT stops at the first mismatch instead of reporting up to 400001 of them.
    ASSERT_EQ(s, FastSin(x)) << x;
    ASSERT_EQ(c, FastCos(x)) << x;
    fastError = std::fmax(fastError, std::fmax(std::fabs(s - sine), std::fabs(c - cosine)));
    SinCosPrecise(x, &s, &c);
    preciseError = std::fmax(preciseError, std::fmax(std::fabs(s - sine), std::fabs(c - cosine)));
  }
  EXPECT_LE(fastError, kFastTolerance);
  EXPECT_LE(preciseError, 2e-7);
}

TEST(MathsTrig, NonFiniteAnglesGiveNaNAndHugeOnesReduce) {
  const f32 inf = std::numeric_limits<f32>::infinity(), nan = std::numeric_limits<f32>::quiet_NaN();
  for (f32 x : {inf, -inf, nan}) {
    EXPECT_TRUE(std::isnan(FastSin(x))) << x;
    EXPECT_TRUE(std::isnan(FastCos(x))) << x;
    f32 s = 0, c = 0;
    SinCos(x, &s, &c);
    EXPECT_TRUE(std::isnan(s) && std::isnan(c)) << x;
  }
  // At 3.0e7 neighbouring f32 values are 2 apart, yet each is an exact number with a definite
  // sine, so the range reduction can still be checked. The bound is slightly wider than
  // kFastTolerance.
  for (f32 x : {1000.0f, -12345.678f, 1.0e6f, 3.0e7f}) {
    EXPECT_NEAR(FastSin(x), std::sin(static_cast<f64>(x)), 2e-5) << x;
    EXPECT_NEAR(FastCos(x), std::cos(static_cast<f64>(x)), 2e-5) << x;
  }
  const f32 s = FastSin(3.0e38f);
  // At this size the spacing of f32 values is far more than a turn, so only the range is checked.
  // A NaN fails too, because both comparisons would be false.
  EXPECT_TRUE(s >= -1.0f && s <= 1.0f);
}

// ---- Vectors --------------------------------------------------------------

TEST(MathsVector, Vec2AngleMeasuresFromPlusY) {
  // The angle grows from +y towards +x: (1, 0) gives +π/2 and (−3, −3) gives −3π/4. Straight down
  // gives +π, not −π, and the zero vector gives 0.
  const struct {
    f32 x, y, angle;
  } cases[] = {{0, -1, kPi}, {1, 0, kPi / 2}, {-1, 0, -kPi / 2}, {0, 1, 0}, {0, 0, 0}, {2, 2, kPi / 4},
               {-3, -3, -3 * kPi / 4}};
  for (const auto& c : cases) EXPECT_NEAR(Vec2Angle(c.x, c.y), c.angle, 1e-6f) << c.x << ", " << c.y;
}

TEST(MathsVector, Vec2OperatorsWriteAndReturnTheirOutput) {
  const orgl::S_FLOAT_VECTOR2 a{3, -4}, b{0.5f, 2};
  orgl::S_FLOAT_VECTOR2 out{};
  // The returned pointer is the output itself, which lets calls be nested.
  EXPECT_EQ(Vec2Scale(&a, &out, 0.5f), &out);
  EXPECT_EQ(out.x, 1.5f);
  EXPECT_EQ(out.y, -2.0f);
  EXPECT_EQ(Vec2Add(&a, &out, &b), &out);
  EXPECT_EQ(out.x, 3.5f);
  EXPECT_EQ(out.y, -2.0f);
  EXPECT_EQ(Vec2Divide(&a, &out, 2.0f), &out);
  EXPECT_EQ(out.x, 1.5f);
  EXPECT_EQ(out.y, -2.0f);
  // Division by zero follows the floating-point rules.
  const orgl::S_FLOAT_VECTOR2 z{0, -1};
  Vec2Divide(&z, &out, 0.0f);
  // 0 / 0 is NaN and −1 / 0 is −infinity; the function has no special case that would hide either.
  EXPECT_TRUE(std::isnan(out.x));
  EXPECT_EQ(out.y, -std::numeric_limits<f32>::infinity());
  // The output may be an input.
  out = a;
  Vec2Add(&out, &out, &out);
  EXPECT_EQ(out.x, 6.0f);
}

TEST(MathsMatrix, MatrixEqualsComparesAsNumbers) {
  S_FLOAT_MATRIX44 a{}, b{};
  EXPECT_TRUE(MatrixEquals(&a, &b));
  // −0 and +0 are equal as numbers but differ in their bits, so a bytewise comparison would fail
  // here.
  b.m[3][2] = -0.0f;
  EXPECT_TRUE(MatrixEquals(&a, &b));
  b.m[1][1] = 1;
  EXPECT_FALSE(MatrixEquals(&a, &b));
  S_FLOAT_MATRIX44 n = Identity();
  n.m[2][0] = std::numeric_limits<f32>::quiet_NaN();
  // Both arguments are the same object, so a shortcut for equal pointers would give the wrong
  // answer.
  EXPECT_FALSE(MatrixEquals(&n, &n)) << "a NaN equals nothing, not even itself";
}

TEST(MathsVector, RotationsAgreeWithTheirMatrices) {
  // Rotating the identity yields the bare rotation matrix, which is what the vector versions are
  // compared with.
  const S_FLOAT_MATRIX44 id = Identity();
  const S_FLOAT_VECTOR4 v{0.3f, -1.2f, 2.5f, 7.0f};
  for (f32 angle : {0.4f, -2.1f, 3.0f}) {
    S_FLOAT_MATRIX44 m;
    S_FLOAT_VECTOR4 expected, got;
    Mat44RotateX(&m, &id, angle);
    Vec4Transform(&expected, &m, &v);
    Vec4RotateX(&got, &v, angle);
    ExpectVectorNear(got, expected, 1e-6f);
    Mat44RotateY(&m, &id, angle);
    Vec4Transform(&expected, &m, &v);
    Vec4RotateY(&got, &v, angle);
    ExpectVectorNear(got, expected, 1e-6f);

    // About an axis: Rodrigues, the axis-angle matrix and the quaternion agree.
    const S_FLOAT_VECTOR4 axis{2.0f / 7, 3.0f / 7, 6.0f / 7, 0};
    Mat44FromAxisAngle(&m, &axis, angle);
    Vec3TransformNormal(&expected, &m, &v);
    Vec3RotateAxisAngle(&got, &v, &axis, angle);
    ExpectVectorNear(got, expected, 5e-5f);
    // A quaternion stores half the angle: the axis times sin(angle/2), and cos(angle/2) as w.
    const f32 half = std::sin(angle / 2);
    const S_FLOAT_QUATERNION q{axis.x * half, axis.y * half, axis.z * half, std::cos(angle / 2)};
    QuatRotateVector(&got, &q, &v);
    ExpectVectorNear(got, expected, 5e-6f);
    S_FLOAT_MATRIX44 fromQuat;
    ExpectMatrixNear(*QuatToMatrix(&fromQuat, &q), m, 2e-6f);
  }
}

TEST(MathsVector, RotZQuarterTurnMovesXOntoY) {
  const S_FLOAT_MATRIX44 id = Identity();
  S_FLOAT_MATRIX44 rz;
  Mat44RotateZ(&rz, &id, kPi / 2);
  S_FLOAT_VECTOR4 v{1, 0, 0, 1};
  // Input and output are the same vector here. A positive angle turns +x towards +y.
  Vec4Transform(&v, &rz, &v);
  ExpectVectorNear(v, {0, 1, 0, 1}, kFastTolerance);
}

TEST(MathsVector, SmallVectorOperations) {
  S_FLOAT_VECTOR4 zero{0, 0, 0, 0};
  // A zero vector stays zero instead of becoming NaN through a division by its length.
  Vec3NormalizeSafe(&zero);
  ExpectVectorNear(zero, {0, 0, 0, 0}, 0);
  // Only x, y and z count towards the length, so this vector is also of length zero and is left
  // alone. Below, (3, 0, 4) is divided by 5 while w stays 2.
  S_FLOAT_VECTOR4 point{0, 0, 0, 1};
  Vec3NormalizeSafe(&point);
  ExpectVectorNear(point, {0, 0, 0, 1}, 0);
  S_FLOAT_VECTOR4 v{3, 0, 4, 2};
  Vec3NormalizeSafe(&v);
  ExpectVectorNear(v, {0.6f, 0, 0.8f, 2}, 1e-7f);

  const S_FLOAT_VECTOR4 a{1, 2, 3, 4}, b{4, 3, 2, 1};
  S_FLOAT_VECTOR4 out;
  // x = 2·2 − 3·3 = −5, y = 3·4 − 1·2 = 10, z = 1·3 − 2·4 = −5; w is set to 0 whatever the inputs
  // hold.
  Vec3Cross(&out, &a, &b);
  ExpectVectorNear(out, {-5, 10, -5, 0}, 0);
  Vec4Sub(&out, &a, &b);
  ExpectVectorNear(out, {-3, -1, 1, 3}, 0);
  // Both subtractions take the second input from the first. The operands are swapped here, so the
  // signs flip.
  Vec4Subtract(&out, &b, &a);
  ExpectVectorNear(out, {3, 1, -1, -3}, 0);
  const S_FLOAT_VECTOR4 lo{2, 2, 2, 2}, hi{3, 3, 3, 3};
  // 1 is raised to the lower bound 2, 4 is cut to the upper bound 3, and 2 and 3 lie on the bounds
  // and stay.
  Vec4Clamp(&out, &a, &lo, &hi);
  ExpectVectorNear(out, {2, 2, 3, 3}, 0);
  EXPECT_FALSE(Vec4HasNaN(&a));
  const S_FLOAT_VECTOR4 withNaN{1, 2, std::numeric_limits<f32>::quiet_NaN(), 4};
  EXPECT_TRUE(Vec4HasNaN(&withNaN));

  // The angles are in degrees. A yaw of 90 points along −x and a positive pitch points downwards.
  DirectionFromYawPitch(&out, 90.0f, 0.0f);
  ExpectVectorNear(out, {-1, 0, 0, 0}, kFastTolerance);
  DirectionFromYawPitch(&out, 0.0f, 90.0f);
  ExpectVectorNear(out, {0, -1, 0, 0}, kFastTolerance);
}

TEST(MathsVector, PlaneFromPoints) {
  const S_FLOAT_VECTOR4 a{0, 2, 0, 1}, b{0, 2, 1, 1}, c{1, 2, 0, 1};
  // The normal is (b − a) × (c − a) = (0, 0, 1) × (1, 0, 0) = (0, 1, 0), and d = −normal·a = −2.
  // Swapping b and c would turn the plane over.
  ExpectVectorNear(PlaneFromPoints(&a, &b, &c), {0, 1, 0, -2}, 1e-7f);
  // Collinear or equal points: the zero plane, not NaN.
  const S_FLOAT_VECTOR4 d{0, 2, 2, 1};
  ExpectVectorNear(PlaneFromPoints(&a, &b, &d), {0, 0, 0, 0}, 0);
  ExpectVectorNear(PlaneFromPoints(&a, &a, &a), {0, 0, 0, 0}, 0);
  // The edges' cross product is about 9e76, beyond the f32 range. Such an overflow shows as NaN,
  // unlike collinear points, which give zeros.
  const S_FLOAT_VECTOR4 far{3e38f, 0, 0, 1}, up{0, 3e38f, 0, 1};
  const S_FLOAT_VECTOR4 overflow = PlaneFromPoints(&a, &far, &up);
  EXPECT_TRUE(std::isnan(overflow.x) && std::isnan(overflow.w));
}

// ---- Matrices -------------------------------------------------------------

TEST(MathsMatrix, InverseTimesMatrixIsIdentity) {
  // A general matrix, a rigid one, a scale with translation, and a projection whose [3][3] is 0,
  // so a method that divides by that element without swapping rows would fail.
  const S_FLOAT_MATRIX44 cases[] = {General(), Rigid(0.3f, -1.1f, 2.0f, {4, -5, 6, 1}),
                                    {{{2, 0, 0, 0}, {0, 0.5f, 0, 0}, {0, 0, 4, 0}, {1, 2, 3, 1}}},
                                    {{{1.8f, 0, 0, 0}, {0, 2.4f, 0, 0}, {0, 0, 1.001f, 1}, {0, 0, -0.1f, 0}}}};
  for (const S_FLOAT_MATRIX44& m : cases) {
    S_FLOAT_MATRIX44 inverse, product;
    S_FLOAT_VECTOR4 det{};
    MatrixInverse(&inverse, &det, &m);
    // The determinant is repeated across the vector's components.
    EXPECT_EQ(det.x, det.y);
    EXPECT_EQ(det.x, det.w);
    ExpectMatrixNear(*Mat44Multiply(&product, &inverse, &m), Identity(), 2e-6f);
    // In place gives the same.
    S_FLOAT_MATRIX44 inPlace = m;
    // The determinant output is optional, and the inverse may overwrite its input. The result must
    // then be exactly the same.
    MatrixInverse(&inPlace, nullptr, &inPlace);
    ExpectMatrixNear(inPlace, inverse, 0);
  }
  S_FLOAT_VECTOR4 det{};
  S_FLOAT_MATRIX44 inverse;
  const S_FLOAT_MATRIX44 general = General();
  MatrixInverse(&inverse, &det, &general);
  // Expanding along row 0: 2·64 − 1·(−3) + 0 − 1·14 = 117.
  EXPECT_NEAR(det.x, 117.0f, 1e-4f);
}

TEST(MathsMatrix, InverseIfRegularLeavesASingularMatrixsOutputAlone) {
  const S_FLOAT_MATRIX44 general = General();
  S_FLOAT_MATRIX44 expected, out = Identity();
  MatrixInverse(&expected, nullptr, &general);
  ASSERT_TRUE(MatrixInverseIfRegular(&out, &general));
  ExpectMatrixNear(out, expected, 0);
  const f32 huge = 1e30f;
  // In the first matrix row 1 is twice row 0, so the determinant is 0. In the second it would be
  // 1e90, which overflows f32, and that is refused as well.
  const S_FLOAT_MATRIX44 singular[] = {{{{1, 2, 3, 4}, {2, 4, 6, 8}, {0, 0, 1, 0}, {0, 0, 0, 1}}},
                                       {{{huge, 0, 0, 0}, {0, huge, 0, 0}, {0, 0, huge, 0}, {0, 0, 0, 1}}}};
  for (const S_FLOAT_MATRIX44& m : singular) {
    EXPECT_FALSE(MatrixInverseIfRegular(&out, &m));
    // out still holds the inverse from the successful call above, so any write on failure would be
    // noticed.
    ExpectMatrixNear(out, expected, 0);
  }
}

TEST(MathsMatrix, AffineAndRigidInversesMatchTheGeneralOne) {
  const S_FLOAT_MATRIX44 rigid = Rigid(1.0f, 0.2f, -0.7f, {1, 2, 3, 1});
  S_FLOAT_MATRIX44 general, orthonormal, affine;
  MatrixInverse(&general, nullptr, &rigid);
  // For a rigid transform all three routines must agree, although only the general one accepts
  // every regular matrix.
  ExpectMatrixNear(*Mat44InverseOrthonormal(&orthonormal, &rigid), general, 2e-6f);
  ExpectMatrixNear(*InverseAffineMatrix(&affine, &rigid), general, 2e-6f);

  const f32 scale[3] = {2, 3, 0.5f};
  const f32 angles[3] = {0.1f, 0.2f, 0.3f};
  const S_FLOAT_VECTOR4 t{-1, 5, 2, 1};
  S_FLOAT_MATRIX44 scaled;
  // The axes stay perpendicular but have lengths 2, 3 and 0.5. That suits the affine and the
  // orthogonal inverse; the orthonormal one is left out because it needs unit axes.
  MatrixFromScaleEulerTranslation(&scaled, scale, angles, &t);
  MatrixInverse(&general, nullptr, &scaled);
  ExpectMatrixNear(*InverseAffineMatrix(&affine, &scaled), general, 2e-6f);
  S_FLOAT_MATRIX44 orthogonal;
  ExpectMatrixNear(*InverseOrthogonalTransform(&orthogonal, &scaled), general, 2e-6f);

  // A singular 3×3 leaves the output as it was and says so.
  const S_FLOAT_MATRIX44 flat{{{1, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 1, 0}, {1, 2, 3, 1}}};
  S_FLOAT_MATRIX44 untouched = General();
  EXPECT_EQ(InverseAffineMatrix(&untouched, &flat), nullptr);
  ExpectMatrixNear(untouched, General(), 0);
}

TEST(MathsMatrix, ProductsMayWriteOverTheirInputs) {
  const S_FLOAT_MATRIX44 a = General(), b = Rigid(0.5f, 0.6f, 0.7f, {1, 1, 1, 1});
  S_FLOAT_MATRIX44 expected;
  Mat44Multiply(&expected, &a, &b);
  // Row 1 of a is (0, 3, 1, 0), so this element is 3 times row 1 of b plus row 2. It pins down the
  // order of the product independently of the function itself.
  EXPECT_NEAR(expected.m[1][2], 3 * b.m[1][2] + b.m[2][2], 1e-6f);
  // The output is first the left input, then the right one. Writing rows before all inputs are
  // read would break one of the two.
  S_FLOAT_MATRIX44 x = a;
  ExpectMatrixNear(*Mat44Multiply(&x, &x, &b), expected, 0);
  x = b;
  ExpectMatrixNear(*Mat44Multiply(&x, &a, &x), expected, 0);
  // The reversed form takes (b, a) and still yields a·b.
  ExpectMatrixNear(*Mat44MultiplyReversed(&x, &b, &a), expected, 0);

  // Affine product: the full product of two affine transforms, column 3 forced.
  const S_FLOAT_MATRIX44 c = Rigid(-0.2f, 0.9f, 0.1f, {3, -2, 5, 1});
  Mat44Multiply(&expected, &b, &c);
  S_FLOAT_MATRIX44 dirty = b;
  // The affine product treats column 3 as (0, 0, 0, 1). If this 9 were read, row 0 would gain 9
  // times the translation of c.
  dirty.m[0][3] = 9.0f;
  ExpectMatrixNear(*MatrixMultiplyAffine(&x, &dirty, &c), expected, 1e-6f);

  Mat44Transpose(&x, &a);
  EXPECT_EQ(x.m[0][3], a.m[3][0]);
  // In place, each pair must be exchanged through a temporary, or one half of the matrix would be
  // lost. Transposing twice gives a back.
  Mat44Transpose(&x, &x);
  ExpectMatrixNear(x, a, 0);
}

TEST(MathsMatrix, EulerAndLocalRotationsComposeAsStated) {
  const S_FLOAT_MATRIX44 id = Identity();
  const f32 x = 0.7f, y = -0.4f, z = 1.9f;
  S_FLOAT_MATRIX44 rx, ry, rz, expected, got;
  Mat44RotateX(&rx, &id, x);
  Mat44RotateY(&ry, &id, y);
  Mat44RotateZ(&rz, &id, z);
  // Row vectors meet the left factor first, so the turn about x comes first, then y, then z.
  Mat44Multiply(&expected, &rx, &ry);
  Mat44Multiply(&expected, &expected, &rz);
  ExpectMatrixNear(*Mat44FromEulerXYZ(&got, &id, x, y, z), expected, 1e-6f);
  const f32 angles[3] = {x, y, z};
  const S_FLOAT_VECTOR4 t{1, 2, 3, 0};
  MatrixFromEulerTranslation(&got, angles, &t);
  // The rotation part is kept from the product above; only row 3 is added for this comparison.
  expected.m[3][0] = 1, expected.m[3][1] = 2, expected.m[3][2] = 3;
  ExpectMatrixNear(got, expected, 1e-6f);

  // Local rotations premultiply, global ones postmultiply.
  const S_FLOAT_MATRIX44 m = Rigid(0.2f, 0.3f, 0.4f, {5, 6, 7, 1});
  ExpectMatrixNear(*MatrixRotateLocalX(&got, &m, x), *Mat44Multiply(&expected, &rx, &m), 1e-6f);
  ExpectMatrixNear(*MatrixRotateLocalY(&got, &m, y), *Mat44Multiply(&expected, &ry, &m), 1e-6f);
  ExpectMatrixNear(*MatrixRotateLocalZ(&got, &m, z), *Mat44Multiply(&expected, &rz, &m), 1e-6f);
  // A local turn about z mixes rows 0 and 1 only, so rows 2 and 3 must come through exactly. This
  // has to be checked before got is overwritten below.
  EXPECT_EQ(got.m[2][0], m.m[2][0]);
  EXPECT_EQ(got.m[3][1], m.m[3][1]);
  ExpectMatrixNear(*Mat44RotateZ(&got, &m, z), *Mat44Multiply(&expected, &m, &rz), 1e-6f);

  const S_FLOAT_VECTOR4 shift{1, -1, 2, 0};
  // Translating after m simply adds the shift to row 3 and leaves the rotation rows as they are.
  MatrixPostTranslate(&got, &m, &shift);
  EXPECT_FLOAT_EQ(got.m[3][0], m.m[3][0] + 1);
  EXPECT_FLOAT_EQ(got.m[3][2], m.m[3][2] + 2);
  EXPECT_EQ(got.m[0][0], m.m[0][0]);
}

TEST(MathsMatrix, AxisAngleOfDegenerateAxes) {
  S_FLOAT_MATRIX44 m;
  // A zero or infinite axis counts as no axis, so the axis terms of the formula vanish and only
  // cos(angle) is left on the diagonal. The result is a matrix scaled by about 0.878, not a
  // rotation and not NaN.
  const f32 c = std::cos(0.5f);
  for (const S_FLOAT_VECTOR4& axis : {S_FLOAT_VECTOR4{0, 0, 0, 0}, S_FLOAT_VECTOR4{INFINITY, 0, 0, 0}}) {
    Mat44FromAxisAngle(&m, &axis, 0.5f);
    ExpectMatrixNear(m, {{{c, 0, 0, 0}, {0, c, 0, 0}, {0, 0, c, 0}, {0, 0, 0, 1}}}, 1e-7f);
  }
}

TEST(MathsMatrix, LookAtBuildsAnOrthonormalFrame) {
  // forward has length 5 and must be normalised. The position's w is 0, yet the last element of
  // row 3 must come out as 1.
  const S_FLOAT_VECTOR4 forward{0, 0, 5, 0}, up{0, 1, 0, 0}, position{1, 2, 3, 0};
  S_FLOAT_MATRIX44 m;
  MatrixLookAt(&m, &forward, &up, &position);
  ExpectMatrixNear(m, {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {1, 2, 3, 1}}}, 0);
  const S_FLOAT_VECTOR4 slanted{1, 1, 0, 0};
  MatrixLookDirection(&m, &slanted, &up);
  EXPECT_NEAR(m.m[2][0], 0.70710677f, 1e-7f);
  EXPECT_NEAR(m.m[0][2], -1.0f, 1e-7f);  // up × forward
  EXPECT_EQ(m.m[3][3], 1.0f);
}

// ---- Quaternions ----------------------------------------------------------

TEST(MathsQuaternion, MatrixToQuaternionCases) {
  // The identity has trace 3. The other three are half turns with trace −1, where w is 0 and can't
  // be used as a divisor, so the conversion must start from the largest of x, y and z.
  const struct {
    f32 diagonal[3];
    S_FLOAT_QUATERNION q;
  } cases[] = {{{1, 1, 1}, {0, 0, 0, 1}},
               {{1, -1, -1}, {1, 0, 0, 0}},
               {{-1, 1, -1}, {0, 1, 0, 0}},
               {{-1, -1, 1}, {0, 0, 1, 0}}};
  for (const auto& c : cases) {
    S_FLOAT_MATRIX44 m = Identity();
    for (int i = 0; i < 3; ++i) m.m[i][i] = c.diagonal[i];
    S_FLOAT_QUATERNION q;
    ExpectVectorNear(*MatrixToQuaternion(&q, &m), c.q, 0);
  }
  // Round trip through every branch (q and -q are the same rotation).
  const S_FLOAT_QUATERNION rotations[] = {
      {0.1f, 0.2f, 0.3f, 0.927362f}, {0.9f, 0.1f, 0.2f, 0.374166f}, {0.1f, -0.95f, 0.2f, 0.218174f},
      {0.2f, 0.1f, -0.96f, 0.173205f}};
  // The four inputs have their largest component in w, x, y and z in turn.
  for (const S_FLOAT_QUATERNION& q : rotations) {
    S_FLOAT_MATRIX44 m;
    S_FLOAT_QUATERNION back;
    MatrixToQuaternion(&back, QuatToMatrix(&m, &q));
    // Two components are enough to find the sign: for back = ±q the sum is ±(w² + x²), which isn't
    // zero for these inputs.
    const f32 sign = back.w * q.w + back.x * q.x >= 0 ? 1.0f : -1.0f;
    ExpectVectorNear({back.x * sign, back.y * sign, back.z * sign, back.w * sign}, q, 2e-6f);
  }
}

TEST(MathsQuaternion, ProductComposesRotations) {
  const S_FLOAT_QUATERNION a{0.1f, 0.2f, 0.3f, 0.927362f}, b{0.5f, -0.5f, 0.5f, 0.5f};
  S_FLOAT_QUATERNION ab;
  QuatMultiply(&ab, &a, &b);
  // a ⊗ b turns by b first: as row-vector matrices that is M(b)·M(a).
  S_FLOAT_MATRIX44 ma, mb, expected, got;
  Mat44Multiply(&expected, QuatToMatrix(&mb, &b), QuatToMatrix(&ma, &a));
  ExpectMatrixNear(*QuatToMatrix(&got, &ab), expected, 2e-6f);

  const S_FLOAT_QUATERNION identity{0, 0, 0, 1};
  // The 9 in w must not reach the matrix, whose last element stays 1.
  const S_FLOAT_VECTOR4 t{1, 2, 3, 9};
  ExpectMatrixNear(*QuaternionTranslationToMatrix(&got, &identity, &t),
                   {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {1, 2, 3, 1}}}, 0);
  const f32 scale[3] = {2, 3, 4};
  MatrixFromScaleRotTrans(&got, scale, &b, &t);
  QuaternionTranslationToMatrix(&expected, &b, &t);
  // Each row is multiplied by its own factor, which means scaling along the object's axes before
  // the rotation.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(got.m[r][c], expected.m[r][c] * scale[r]);
  EXPECT_EQ(got.m[3][3], 1.0f);
}

// The last two pairs are opposite vectors. Their cross product is zero and gives no axis, so any
// perpendicular one will do, as long as a lands on b.
TEST(MathsQuaternion, FromTwoVectors) {
  const struct {
    S_FLOAT_VECTOR4 a, b;
  } cases[] = {{{1, 0, 0, 0}, {0, 1, 0, 0}},
               {{0, 0, 1, 0}, {0.6f, 0, 0.8f, 0}},
               {{0, 1, 0, 0}, {0, -0.6f, 0.8f, 0}},
               {{1, 0, 0, 0}, {-1, 0, 0, 0}},
               {{0, 0.6f, 0.8f, 0}, {0, -0.6f, -0.8f, 0}}};
  for (const auto& c : cases) {
    S_FLOAT_QUATERNION q;
    S_FLOAT_VECTOR4 turned;
    QuatRotateVector(&turned, QuatFromTwoVectors(&q, &c.a, &c.b), &c.a);
    ExpectVectorNear(turned, c.b, 2e-6f);
  }
  S_FLOAT_QUATERNION q;
  const S_FLOAT_VECTOR4 x{1, 0, 0, 0}, minusX{-1, 0, 0, 0};
  // Here the chosen axis is fixed: turning x into −x is a half turn about y. Equal vectors give
  // the exact identity.
  ExpectVectorNear(*QuatFromTwoVectors(&q, &x, &minusX), {0, 1, 0, 0}, 0);
  ExpectVectorNear(*QuatFromTwoVectors(&q, &x, &x), {0, 0, 0, 1}, 0);
}

TEST(MathsQuaternion, Slerp) {
  const S_FLOAT_QUATERNION a{0, 0, 0, 1};
  // Dot 0.95: plain linear weights.
  const S_FLOAT_QUATERNION close{std::sqrt(1 - 0.95f * 0.95f), 0, 0, 0.95f};
  S_FLOAT_QUATERNION out;
  QuatSlerp(&out, &a, &close, 0.25f);
  // The weights are 0.75 and 0.25, so w = 0.75 + 0.2375 = 0.9875. The zero tolerance also shows
  // that the result isn't normalised again; its length is about 0.99.
  ExpectVectorNear(out, {0.25f * close.x, 0, 0, 0.75f + 0.25f * 0.95f}, 0);

  // Dot 0.5 (60°): close to the true slerp; dot -0.5 takes the short way.
  const S_FLOAT_QUATERNION b{std::sqrt(0.75f), 0, 0, 0.5f};
  const S_FLOAT_QUATERNION minusB{-b.x, -b.y, -b.z, -b.w};
  for (f32 t : {0.0f, 0.3f, 0.5f, 1.0f}) {
    QuatSlerp(&out, &a, &b, t);
    const f32 theta = kPi / 3;
    // These are the exact slerp weights; at t = 0.5 both are sin 30° / sin 60° ≈ 0.577. The
    // tolerance of 1e-3 leaves room for approximated weights.
    const f32 wa = std::sin((1 - t) * theta) / std::sin(theta), wb = std::sin(t * theta) / std::sin(theta);
    ExpectVectorNear(out, {wb * b.x, 0, 0, wa + wb * b.w}, 1e-3f);
    S_FLOAT_QUATERNION shortWay;
    // −b is the same rotation as b. With a negative dot product one input is negated, so the
    // result must equal the one for b.
    QuatSlerp(&shortWay, &a, &minusB, t);
    ExpectVectorNear(shortWay, out, 1e-6f);
  }
  // Output over the first input.
  S_FLOAT_QUATERNION inPlace = a;
  QuatSlerp(&inPlace, &inPlace, &b, 0.3f);
  QuatSlerp(&out, &a, &b, 0.3f);
  ExpectVectorNear(inPlace, out, 0);
}

// ---- Shared random generator ----------------------------------------------

TEST(MathsRandom, RandomBelowStepsTheSharedState) {
  g_sharedRandomState = 1;
  // For n of 0 or 1 the only answer is 0, and the state isn't stepped; a sequence that depends on
  // the seed stays in place.
  EXPECT_EQ(RandomBelow(1), 0u);
  EXPECT_EQ(RandomBelow(0), 0u);
  EXPECT_EQ(g_sharedRandomState.load(), 1u);
  // A step is state · 1103515245 + 12345 modulo 2³², and the result is the upper 16 bits modulo n.
  // For example 662824084 / 65536 gives 10113, and 10113 % 100 = 13.
  const struct {
    u32 n, result, state;
  } steps[] = {{65536, 16838, 1103527590u}, {65536, 38526, 2524885223u}, {100, 13, 662824084u},
               {7, 50283 % 7, 3295386429u}, {65535, 63819, 4182499122u}};
  for (const auto& s : steps) {
    EXPECT_EQ(RandomBelow(s.n), s.result);
    EXPECT_EQ(g_sharedRandomState.load(), s.state);
  }
  g_sharedRandomState = 1;
  // This returns the whole new state, not just its upper bits.
  EXPECT_EQ(StepSharedRandom(), 1103527590u);
}

TEST(Maths, ThreeByThreeInverseViewAndEuler) {
  // The values in row 3 and column 3 are there to be ignored; only the upper 3×3 is inverted.
  const S_FLOAT_MATRIX44 m = {{{2, 1, 0, 9}, {0, 3, 1, 9}, {1, 0, 4, 9}, {5, 6, 7, 9}}};
  // Filled with other numbers to show that the zeros and the 1 outside the 3×3 are written, not
  // left over.
  S_FLOAT_MATRIX44 inverse = {{{7, 7, 7, 7}, {7, 7, 7, 7}, {7, 7, 7, 7}, {8, 8, 8, 8}}};
  ASSERT_TRUE(Matrix33Inverse(&inverse, &m));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(inverse.m[i][3], 0.0f);
    EXPECT_EQ(inverse.m[3][i], 0.0f);
    for (int j = 0; j < 3; ++j) {
      f32 sum = 0;
      // Multiplies the 3×3 parts by hand, because the full product would mix in row 3 and column 3
      // of m.
      for (int k = 0; k < 3; ++k) sum += m.m[i][k] * inverse.m[k][j];
      EXPECT_NEAR(sum, i == j ? 1.0f : 0.0f, 1e-6f);
    }
  }
  EXPECT_EQ(inverse.m[3][3], 1.0f);
  const S_FLOAT_MATRIX44 flat = {{{1, 2, 3, 0}, {2, 4, 6, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
  S_FLOAT_MATRIX44 untouched = inverse;
  EXPECT_FALSE(Matrix33Inverse(&untouched, &flat));
  // On failure every byte of the output must be as before.
  EXPECT_EQ(std::memcmp(&untouched, &inverse, sizeof inverse), 0);

  // The view maps the eye to the origin and the target onto −z.
  const S_FLOAT_VECTOR4 eye = {3, 4, 5, 1}, target = {3, 4, -5, 1}, up = {0, 1, 0, 0};
  S_FLOAT_VECTOR4 direction, at;
  // The direction points from the target back to the eye, here (0, 0, 10). That makes the eye's
  // backward axis +z, so the target ends up 10 in front, at z = −10.
  Vec4Sub(&direction, &eye, &target);
  S_FLOAT_MATRIX44 view;
  MatrixViewFromDirection(&view, &eye, &direction, &up);
  Vec4Transform(&at, &view, &eye);
  EXPECT_NEAR(at.x, 0, 1e-5f);
  EXPECT_NEAR(at.z, 0, 1e-5f);
  Vec4Transform(&at, &view, &target);
  EXPECT_NEAR(at.z, -10, 1e-5f);
  EXPECT_EQ(view.m[3][3], 1.0f);

  // The middle angles −0.4 and 1.0 lie within ±π/2. Beyond that a different triple describes the
  // same rotation, and the round trip wouldn't return these numbers.
  const f32 angles[2][3] = {{0.3f, -0.4f, 1.2f}, {-2.0f, 1.0f, 0.1f}};
  for (const f32* a : angles) {
    S_FLOAT_MATRIX44 r;
    const S_FLOAT_VECTOR4 zero = {0, 0, 0, 1};
    MatrixFromEulerTranslation(&r, a, &zero);
    f32 back[3];
    MatrixToEuler(back, &r);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(back[i], a[i], 1e-4f) << i;
  }
}

}  // namespace

namespace {

// The curve runs through the inner points, its weights sum to 1 and at
// t = 0.5 it is the cubic's midpoint (-p0 + 9 p1 + 9 p2 - p3) / 16.
TEST(Maths, CatmullRomPointRunsThroughTheInnerPoints) {
  const S_FLOAT_VECTOR4 p0 = {-4, 1, 0, 1}, p1 = {0, 2, 0, 1}, p2 = {8, -2, 4, 1}, p3 = {16, 0, 4, 1};
  S_FLOAT_VECTOR4 at;
  CatmullRomPoint(&at, &p0, &p1, &p2, &p3, 0.0f);
  // At both ends the bytes must match the control point, so a rounding error or a −0 in place of 0
  // would fail.
  EXPECT_EQ(std::memcmp(&at, &p1, sizeof at), 0);
  CatmullRomPoint(&at, &p0, &p1, &p2, &p3, 1.0f);
  EXPECT_EQ(std::memcmp(&at, &p2, sizeof at), 0);
  CatmullRomPoint(&at, &p0, &p1, &p2, &p3, 0.5f);
  // x is 60 / 16 = 3.75 and y is −1 / 16. For w the weights add up to (−1 + 9 + 9 − 1) / 16 = 1,
  // so a point stays a point.
  EXPECT_FLOAT_EQ(at.x, (4.0f + 0.0f + 72.0f - 16.0f) / 16.0f);
  EXPECT_FLOAT_EQ(at.y, (-1.0f + 18.0f - 18.0f - 0.0f) / 16.0f);
  EXPECT_FLOAT_EQ(at.w, 1.0f);
}

}  // namespace
