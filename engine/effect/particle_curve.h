#pragma once
// The particle curve byte code: typed expression streams of 32-bit words in
// effect data (scalar, vector, matrix, angle, store and address kinds), run
// by a recursive interpreter. Every read is bounds-checked: the stream
// position against its code span, literals against the data span, field
// operands against the context's span (outside reads give 0). A stream that
// runs off its span or names an unknown opcode faults: the cursor is parked
// at the span's end and the results are zeros. `VerifyCurveStream` walks a
// stream without side effects so loaders can reject malformed data early.
#include <cstddef>

#include "engine/core/maths.h"
#include "platform/types.h"

namespace orgl {

enum class ECurveKind : u8 { Scalar, Vector, Matrix, Angle, Store, Address };

constexpr u32 kCurveScalarOpcodes = 48, kCurveVectorOpcodes = 40, kCurveMatrixOpcodes = 20, kCurveAngleOpcodes = 4,
              kCurveStoreOpcodes = 6, kCurveAddressOpcodes = 5;
constexpr u32 kCurveMaxDepth = 64;
constexpr u32 kCurveMaxLocals = 8;  // values of S6
// Noise octaves past this add nothing an f32 can hold.
constexpr u32 kCurveMaxOctaves = 64;

struct S_CURVE_SPAN {
  const u8* begin = nullptr;
  const u8* end = nullptr;
  // True when [p, p + n) lies inside the span.
  bool Holds(const void* p, size_t n) const {
    const auto a = reinterpret_cast<uintptr_t>(p), b = reinterpret_cast<uintptr_t>(begin),
               e = reinterpret_cast<uintptr_t>(end);
    return begin && a >= b && a <= e && e - a >= n;
  }
};

// A record the stream reads fields of, and the readable bytes around it.
struct S_CURVE_CONTEXT {
  const u8* base = nullptr;
  S_CURVE_SPAN span;
};

struct S_CURVE_CURSOR {
  S_CURVE_SPAN code;   // where the position may go (a block narrows it)
  S_CURVE_SPAN data;   // where literals and followed references may lie
  S_CURVE_SPAN root;   // the caller's context span, also reachable by switches
  const u8* pc = nullptr;
  u32 depth = 0;
  bool fault = false;
  bool verify = false;  // walk every branch, touch nothing shared
};

// Cursor over `code` with literals in `data` (usually the whole body).
S_CURVE_CURSOR MakeCurveCursor(S_CURVE_SPAN data, const void* start, S_CURVE_SPAN rootContext);

// Per-thread registers: the two effect channel workers evaluate at once.
struct S_CURVE_REGISTERS {
  S_FLOAT_VECTOR4 v[4];
  S_FLOAT_MATRIX44 m[2];
};
S_CURVE_REGISTERS& CurveRegisters();

f32 EvalCurveScalar(S_CURVE_CURSOR& c, const S_CURVE_CONTEXT& ctx);
const S_FLOAT_VECTOR4* EvalCurveVector(S_CURVE_CURSOR& c, const S_CURVE_CONTEXT& ctx, S_FLOAT_VECTOR4* dst);
const S_FLOAT_MATRIX44* EvalCurveMatrix(S_CURVE_CURSOR& c, const S_CURVE_CONTEXT& ctx, S_FLOAT_MATRIX44* dst);
void EvalCurveAngle(S_CURVE_CURSOR& c, const S_CURVE_CONTEXT& ctx, f32* cosine, f32* sine);
void ExecCurveStore(S_CURVE_CURSOR& c, const S_CURVE_CONTEXT& ctx);
const u8* EvalCurveAddress(S_CURVE_CURSOR& c, const S_CURVE_CONTEXT& ctx);

// The same with the opcode already read (records keep it apart from its data).
f32 EvalCurveScalarOp(u32 op, S_CURVE_CURSOR& c, const S_CURVE_CONTEXT& ctx);
const S_FLOAT_VECTOR4* EvalCurveVectorOp(u32 op, S_CURVE_CURSOR& c, const S_CURVE_CONTEXT& ctx, S_FLOAT_VECTOR4* dst);
const S_FLOAT_MATRIX44* EvalCurveMatrixOp(u32 op, S_CURVE_CURSOR& c, const S_CURVE_CONTEXT& ctx,
                                          S_FLOAT_MATRIX44* dst);

// Checks one expression of `kind` at `start` (opcode included): opcodes in
// range, S6 counts 1-8, S30/S31/S46 counts >= 1, blocks and literals inside
// `data`, nesting <= kCurveMaxDepth. Returns the position behind it, or null.
[[nodiscard]] const u8* VerifyCurveStream(ECurveKind kind, S_CURVE_SPAN data, const void* start);
// The same for an expression whose opcode is kept apart from its operands.
[[nodiscard]] const u8* VerifyCurveOperands(ECurveKind kind, u32 op, S_CURVE_SPAN data, const void* operands);

// A vector source object (V38): its second 64-bit word points to a table
// whose third entry fills a vector. Only tables registered here are called;
// an unknown table leaves the destination as it was.
using CurveVectorSourceFill = void (*)(const void* object, S_FLOAT_VECTOR4* dst);
void RegisterCurveVectorSourceTable(const void* table);
void ClearCurveVectorSourceTables();

// The span the byte-code curves of the calling thread run inside: set by the
// particle effect around its updates so the modules' curve tables (see
// effect_curves.h) evaluate whole streams. Scopes nest; the inner one holds.
class CCurveScope {
 public:
  CCurveScope(S_CURVE_SPAN data, S_CURVE_SPAN records = {});
  ~CCurveScope();
  CCurveScope(const CCurveScope&) = delete;
  CCurveScope& operator=(const CCurveScope&) = delete;

  S_CURVE_SPAN data;     // body: streams, literals, records
  S_CURVE_SPAN records;  // further readable records (a particle pool)
 private:
  const CCurveScope* outer_;
};
const CCurveScope* CurrentCurveScope();

}  // namespace orgl
