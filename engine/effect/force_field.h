#pragma once
// Force fields: vector fields in the effect body. A field returns a vec4 for
// a point (xyz force and a fourth component carried through the same
// arithmetic). Composite fields (kinds 0 and 10) sum child fields, optionally
// in the frame of a transform tracker; kinds 11-19 are kinds 1-9 scaled by a
// strength module. Fields refer to children by self-relative offsets, so a
// body could make a cycle: every walk stops at kMaxFieldDepth levels.
#include <cstddef>

#include "engine/core/maths.h"
#include "engine/effect/particle_module.h"
#include "platform/types.h"

namespace orgl {

struct S_TRANSFORM_TRACKER;

struct S_FORCE_FIELD {
  u32 word0;
  i32 kind;
  u32 restarted;
  u32 word12;
  f32 time;
  u32 moduleCount;  // parameter modules animating the field
  i32 modules;      // -> moduleCount self-relative offsets
  i32 strength;     // -> strength module (kinds 10-19)
  // Kind parameters from +32.
};
static_assert(sizeof(S_FORCE_FIELD) == 32);

// Composite fields (kinds 0 and 10).
constexpr u32 kFieldTracker = 32;
constexpr u32 kFieldBody = 36;
constexpr u32 kFieldEventLock = 40;
constexpr u32 kFieldChildCount = 44;
constexpr u32 kFieldChildren = 48;
constexpr u32 kCompositeFieldHead = 48;

constexpr u32 kMaxFieldDepth = 16;
// Octaves past this add nothing a float can hold; data may ask for billions.
constexpr u32 kMaxNoiseOctaves = 32;
// Field records one body check may visit (shared children count each time).
constexpr u32 kMaxFieldCheckNodes = 1024;

struct S_FORCE_FIELD_ROW {
  void (*evaluate)(S_FORCE_FIELD* field, S_FLOAT_VECTOR4* out, const S_FLOAT_VECTOR4* point);
  void (*restart)(S_FORCE_FIELD* field);
  void (*advance)(S_FORCE_FIELD* field, f32 step);
};
extern const S_FORCE_FIELD_ROW ForceFieldOperations[kForceFieldKinds];

// Bytes of the record a kind reads and writes (a composite: its head, the
// child offsets follow).
u32 ForceFieldSize(i32 kind);
// The authored copies restart takes: up to two (from, to, bytes) copies.
struct S_FIELD_COPY {
  u32 from, to, bytes;
};
u32 ForceFieldRestartCopies(i32 kind, S_FIELD_COPY* out);

// A kind outside the table gives 0.
void EvaluateField(S_FORCE_FIELD* field, S_FLOAT_VECTOR4* out, const S_FLOAT_VECTOR4* point);
// As EvaluateField of a composite placed in `frame` in place of its own
// tracker (null: no tracker); other kinds ignore the frame.
void EvaluateFieldInFrame(S_FORCE_FIELD* field, S_FLOAT_VECTOR4* out, const S_FLOAT_VECTOR4* point,
                          const S_TRANSFORM_TRACKER* frame);

// Begins the parameter modules once, binds the strength module, restores
// the authored parameters, time 0, restarted flag 1.
void RestartFieldTree(S_FORCE_FIELD* field);
// The owner's per-frame advance of a top-level field.
void AdvanceFieldTree(S_FORCE_FIELD* field, f32 step);
// Effect events: kind 1 restarts; kind 6 re-targets the tracker (codes
// 17-20) unless the event lock is set. Others are ignored.
struct S_FIELD_EVENT {
  u32 code;
  u32 value;
};
constexpr u32 kFieldEventRestart = 1;
constexpr u32 kFieldEventRetarget = 6;
void DispatchFieldEvent(S_FORCE_FIELD* field, u32 eventKind, const S_FIELD_EVENT* event);

// Strength modules scale kinds 10-19. Their evaluators belong to the curve
// system; until a table is installed only kind 0 (a constant f32 at +16)
// is known, and an unknown kind gives 1 (the field unscaled).
struct S_STRENGTH_MODULE_ROW {
  f32 (*evaluate)(void* module, const S_FLOAT_VECTOR4* point, const S_FLOAT_VECTOR4* original);
  void (*advance)(void* module, S_FORCE_FIELD* field, S_FORCE_FIELD* composite);
  void (*bind)(void* module);
  void (*unused)(void* module);
};
constexpr u32 kStrengthConstantValue = 16;
// Rows stay owned by the caller; null restores the built-in kind.
void SetStrengthModuleOperations(const S_STRENGTH_MODULE_ROW* rows, u32 count);
f32 EvaluateStrength(void* module, const S_FLOAT_VECTOR4* point, const S_FLOAT_VECTOR4* original);

// The structural part of the body check: every record of the tree lies
// inside the body, aligned, its kinds are known and it holds no cycle deeper
// than kMaxFieldDepth. Overlaps between what the tree reads and writes are
// the whole check's (CheckFieldTree in effect_element.h).
struct S_BODY_SPAN_CHECK {
  const u8* body;
  u64 size;
  [[nodiscard]] bool Inside(const void* at, u64 bytes) const {
    const auto* p = static_cast<const u8*>(at);
    return p >= body && static_cast<u64>(p - body) <= size && bytes <= size - static_cast<u64>(p - body);
  }
};
[[nodiscard]] bool ForceFieldFits(const S_BODY_SPAN_CHECK& body, const S_FORCE_FIELD* field, u32 depth = 0);

}  // namespace orgl
