// Writer of shader containers, used by tests and for the shaders the program
// carries itself, and the constant-buffer packing of the shader compiler.
#include <algorithm>
#include <cstring>

#include "platform/dxbc/container.h"
#include "platform/dxbc/dxbc.h"
#include "platform/dxbc/program.h"

namespace plat::dxbc {

namespace {

constexpr u32 kOpRet = 0x3E;
constexpr u32 kOpHsDecls = 0x71;

// A growing chunk body whose structures point at each other by offset.
class Blob {
 public:
  u32 Size() const { return static_cast<u32>(b_.size()); }
  // Pads to a multiple of four, then adds n zero bytes and returns where they start: with 5 bytes
  // present, the block begins at 8. Fields nobody fills in later therefore read as 0. Positions
  // are offsets because the vector may reallocate as it grows.
  u32 Reserve(size_t n) {
    Align();
    u32 at = Size();
    b_.resize(b_.size() + n, 0);
    return at;
  }
  // Overwrites bytes already reserved, lowest byte first; it does not grow the blob, so all four
  // must lie inside it.
  void Put32(u32 at, u32 v) {
    for (int i = 0; i < 4; ++i) b_[at + i] = static_cast<u8>(v >> (8 * i));
  }
  void Put16(u32 at, u16 v) {
    b_[at] = static_cast<u8>(v);
    b_[at + 1] = static_cast<u8>(v >> 8);
  }
  // Strings are appended with a closing zero and without alignment; the next Reserve restores it.
  u32 String(const std::string& s) {
    u32 at = Size();
    b_.insert(b_.end(), s.begin(), s.end());
    b_.push_back(0);
    return at;
  }
  u32 Bytes(const std::vector<u8>& bytes) {
    u32 at = Reserve(bytes.size());
    if (!bytes.empty()) std::memcpy(b_.data() + at, bytes.data(), bytes.size());
    return at;
  }
  // Pads the body to whole words and moves it out, so the blob is finished after this call.
  std::vector<u8> Take() {
    Align();
    return std::move(b_);
  }

 private:
  void Align() {
    while (b_.size() % 4) b_.push_back(0);
  }
  std::vector<u8> b_;
};

// Gives the upper half of the version word in the resource definitions. The program chunk does not
// use these codes; it stores the ProgramType value directly.
u16 ResourceCode(ProgramType t) {
  switch (t) {
    case ProgramType::Pixel: return 0xFFFF;
    case ProgramType::Vertex: return 0xFFFE;
    case ProgramType::Geometry: return 0x4753;
    case ProgramType::Hull: return 0x4853;
    case ProgramType::Domain: return 0x4453;
    case ProgramType::Compute: return 0x4353;
    default: return 0;
  }
}

// Writes a type record and whatever hangs below it, and returns the record's offset for the parent
// to store. Every use gets its own copy; equal types are not shared.
u32 WriteType(Blob& b, const TypeInfo& t, bool v5) {
  u32 at = b.Reserve(v5 ? 36 : 16);
  b.Put16(at, t.cls);
  b.Put16(at + 2, t.type);
  b.Put16(at + 4, t.rows);
  b.Put16(at + 6, t.columns);
  b.Put16(at + 8, t.elements);
  b.Put16(at + 10, static_cast<u16>(t.members.size()));
  if (!t.members.empty()) {
    // The whole member table is reserved before any name or nested type is written. Those are
    // appended behind it, so the 12-byte entries stay contiguous.
    u32 members = b.Reserve(12 * t.members.size());
    b.Put32(at + 12, members);
    for (size_t i = 0; i < t.members.size(); ++i) {
      const MemberInfo& m = t.members[i];
      u32 e = members + static_cast<u32>(12 * i);
      b.Put32(e, b.String(m.name));
      b.Put32(e + 4, WriteType(b, m.type, v5));
      b.Put32(e + 8, m.offset);
    }
  }
  if (v5 && !t.name.empty()) b.Put32(at + 32, b.String(t.name));
  return at;
}

// Header, buffer table and binding table are reserved first, so their positions depend only on the
// counts. With the 60-byte header and two buffers, the buffers start at 60 and the bindings at 60
// + 2 * 24 = 108. Names, variables and types follow and are linked by offset.
std::vector<u8> ResourceDefs(const ShaderInfo& info) {
  bool v5 = info.majorVersion >= 5;
  Blob b;
  u32 head = b.Reserve(v5 ? 60 : 28);
  u32 cbs = b.Reserve(24 * info.constantBuffers.size());
  // 5.1 bindings carry a register space and an id.
  u32 bindSize = v5 && info.minorVersion >= 1 ? 40 : 32;
  u32 binds = b.Reserve(bindSize * info.bindings.size());
  b.Put32(head, static_cast<u32>(info.constantBuffers.size()));
  // Reserving zero bytes still returns a position, which would point at unrelated data, so an
  // empty table is written as offset 0.
  b.Put32(head + 4, info.constantBuffers.empty() ? 0 : cbs);
  b.Put32(head + 8, static_cast<u32>(info.bindings.size()));
  b.Put32(head + 12, info.bindings.empty() ? 0 : binds);
  // A 5.0 pixel shader gives 0xFFFF0500: type code on top, then major and minor in a byte each.
  b.Put32(head + 16, (info.minorVersion & 0xFF) | (info.majorVersion & 0xFF) << 8 |
                         static_cast<u32>(ResourceCode(info.programType)) << 16);
  b.Put32(head + 20, info.resourceFlags);
  if (v5) {
    // These eight words fill header bytes 28 to 59. The binding record size is taken from
    // bindSize, so it agrees with the stride used below.
    const u32 kSizes[8] = {FourCC('R', 'D', '1', '1'), 60, 24, bindSize, 40, 36, 12, 4};
    for (int i = 0; i < 8; ++i) b.Put32(head + 28 + 4 * i, kSizes[i]);
  }
  for (size_t i = 0; i < info.bindings.size(); ++i) {
    const BindingInfo& r = info.bindings[i];
    u32 at = binds + static_cast<u32>(bindSize * i);
    b.Put32(at, b.String(r.name));
    const u32 fields[7] = {r.type, r.returnType, r.dimension, r.numSamples, r.bindPoint, r.bindCount, r.flags};
    for (int k = 0; k < 7; ++k) b.Put32(at + 4 + 4 * k, fields[k]);
    // The seven fields end at byte 32. The word there stays 0 from Reserve, and the last word
    // takes the binding's index as its id.
    if (bindSize == 40) b.Put32(at + 36, static_cast<u32>(i));
  }
  for (size_t i = 0; i < info.constantBuffers.size(); ++i) {
    const ConstantBufferInfo& cb = info.constantBuffers[i];
    u32 at = cbs + static_cast<u32>(24 * i);
    u32 varSize = v5 ? 40 : 24;
    // As with the members, the variable table is reserved whole before the strings, types and
    // defaults it points at.
    u32 vars = b.Reserve(varSize * cb.variables.size());
    b.Put32(at, b.String(cb.name));
    b.Put32(at + 4, static_cast<u32>(cb.variables.size()));
    b.Put32(at + 8, cb.variables.empty() ? 0 : vars);
    b.Put32(at + 12, cb.size);
    b.Put32(at + 16, cb.flags);
    b.Put32(at + 20, cb.type);
    for (size_t j = 0; j < cb.variables.size(); ++j) {
      const VariableInfo& v = cb.variables[j];
      u32 va = vars + static_cast<u32>(varSize * j);
      b.Put32(va, b.String(v.name));
      b.Put32(va + 4, v.startOffset);
      b.Put32(va + 8, v.size);
      b.Put32(va + 12, v.flags);
      b.Put32(va + 16, WriteType(b, v.type, v5));
      if (!v.defaultValue.empty()) {
        std::vector<u8> value(v.defaultValue);
        // The stored default covers exactly v.size bytes: a 4-byte value for a 16-byte variable
        // gets 12 zeros, and a longer one is cut. A variable without a default keeps offset 0.
        value.resize(v.size, 0);
        b.Put32(va + 20, b.Bytes(value));
      }
      if (v5) {
        b.Put32(va + 24, v.startTexture);
        b.Put32(va + 28, v.textureSize);
        b.Put32(va + 32, v.startSampler);
        b.Put32(va + 36, v.samplerSize);
      }
    }
  }
  if (!info.creator.empty()) b.Put32(head + 24, b.String(info.creator));
  return b.Take();
}

// Writes a count, the offset of the first element (8, right after the two header words) and then
// fixed-size records, with the names behind them.
std::vector<u8> Signature(const std::vector<SignatureElement>& elements, bool withStream) {
  Blob b;
  u32 stride = withStream ? 28 : 24;
  u32 head = b.Reserve(8);
  u32 first = b.Reserve(stride * elements.size());
  b.Put32(head, static_cast<u32>(elements.size()));
  b.Put32(head + 4, 8);
  for (size_t i = 0; i < elements.size(); ++i) {
    const SignatureElement& e = elements[i];
    u32 at = first + static_cast<u32>(stride * i);
    // The stream word comes first in the longer record. Stepping over it lets both layouts share
    // the offsets below: element 1 starts at 8 + 28 = 36, with its stream at 36 and its name
    // offset at 40.
    if (withStream) {
      b.Put32(at, e.stream);
      at += 4;
    }
    b.Put32(at, b.String(e.semanticName));
    b.Put32(at + 4, e.semanticIndex);
    b.Put32(at + 8, e.systemValue);
    b.Put32(at + 12, e.componentType);
    b.Put32(at + 16, e.registerIndex);
    b.Put32(at + 20, static_cast<u32>(e.mask) | static_cast<u32>(e.readWriteMask) << 8);
  }
  return b.Take();
}

// A given body is copied as it stands and must bring its own declarations and return. With an
// empty body a minimal program is made up from the shader info instead.
std::vector<u8> Program(const ShaderInfo& info, const std::vector<u32>& body) {
  std::vector<u32> tokens = {static_cast<u32>(info.programType) << 16 | (info.majorVersion & 0xF) << 4 |
                                 (info.minorVersion & 0xF),
                             0};
  if (!body.empty()) {
    tokens.insert(tokens.end(), body.begin(), body.end());
  } else if (info.programType == ProgramType::Hull) {
    tokens.push_back(kOpHsDecls | 1u << 24);
    // The count goes into the control bits from 11 up and the length, one word, into bits 24-30.
    // Three control points give 0x93 | 0x1800 | 0x1000000 = 0x1001893. The mask keeps a large
    // count from spilling into the length.
    tokens.push_back(op::DCL_INPUT_CONTROL_POINT_COUNT | (info.inputControlPoints & 0x3F) << 11 | 1u << 24);
    tokens.push_back(op::DCL_OUTPUT_CONTROL_POINT_COUNT | (info.outputControlPoints & 0x3F) << 11 | 1u << 24);
  }
  if (body.empty() && (info.programType == ProgramType::Hull || info.programType == ProgramType::Domain)) {
    // Zero means the property is not set, and its declaration is left out.
    if (info.tessDomain) tokens.push_back(op::DCL_TESS_DOMAIN | (info.tessDomain & 0x3) << 11 | 1u << 24);
    if (info.tessPartitioning) tokens.push_back(op::DCL_TESS_PARTITIONING | (info.tessPartitioning & 0x7) << 11 | 1u << 24);
    if (info.tessOutputPrimitive)
      tokens.push_back(op::DCL_TESS_OUTPUT_PRIMITIVE | (info.tessOutputPrimitive & 0x7) << 11 | 1u << 24);
  }
  if (body.empty()) tokens.push_back(kOpRet | 1u << 24);
  // The length can be filled in only now that all tokens are present. It counts words and includes
  // the two leading ones, so a program with just a return has length 3.
  tokens[1] = static_cast<u32>(tokens.size());
  std::vector<u8> out(tokens.size() * 4);
  std::memcpy(out.data(), tokens.data(), out.size());
  return out;
}

}  // namespace

// Input and output signatures are written even when empty, whereas the patch-constant one appears
// only if it has elements. The output chunk's tag and record layout must change together, since
// only the OSG5 form carries streams.
std::vector<u8> WriteShader(const ShaderInfo& info, const WriteOptions& options) {
  std::vector<std::pair<u32, std::vector<u8>>> chunks;
  if (options.withResourceDefs) chunks.emplace_back(FourCC('R', 'D', 'E', 'F'), ResourceDefs(info));
  chunks.emplace_back(FourCC('I', 'S', 'G', 'N'), Signature(info.inputs, false));
  if (options.streamOutputSignature)
    chunks.emplace_back(FourCC('O', 'S', 'G', '5'), Signature(info.outputs, true));
  else
    chunks.emplace_back(FourCC('O', 'S', 'G', 'N'), Signature(info.outputs, false));
  if (!info.patchConstants.empty()) chunks.emplace_back(FourCC('P', 'C', 'S', 'G'), Signature(info.patchConstants, false));
  if (options.withProgram)
    chunks.emplace_back(info.majorVersion >= 5 ? FourCC('S', 'H', 'E', 'X') : FourCC('S', 'H', 'D', 'R'), Program(info, options.program));
  return WriteContainer(chunks);
}

// Size in bytes without padding after the last element. Earlier elements are rounded up to whole
// 16-byte registers: four elements of three 4-byte components take 3 * 16 + 12 = 60, not 64.
u32 PackedSize(const TypeInfo& t) {
  u32 one;  // one element
  u32 registers;  // registers one non-final element takes
  if (t.cls == CLASS_STRUCT) {
    u32 end = 0;
    // Takes the furthest member end, not the sum of sizes, so gaps count and the members may come
    // in any order. No members gives 0.
    for (const MemberInfo& m : t.members) end = std::max(end, m.offset + PackedSize(m.type));
    one = end;
    registers = (end + 15) / 16;
  } else if (t.cls == CLASS_MATRIX_COLUMNS) {
    // Each column starts a new register, but the last one counts only its rows: 3 rows by 4
    // columns take 3 * 16 + 12 = 60 bytes. Needs at least one column.
    one = (t.columns - 1u) * 16 + t.rows * 4u;
    registers = t.columns;
  } else if (t.cls == CLASS_MATRIX_ROWS) {
    one = (t.rows - 1u) * 16 + t.columns * 4u;
    registers = t.rows;
  } else {
    one = t.rows * t.columns * 4u;
    registers = (one + 15) / 16;
  }
  // Zero elements marks a plain value. An array of one has the same size, but the packer still
  // starts it on a register boundary.
  if (t.elements == 0) return one;
  return (t.elements - 1u) * registers * 16 + one;
}

ConstantBufferPacker& ConstantBufferPacker::Add(std::string name, u16 cls, u16 type, u16 rows, u16 columns,
                                                u16 elements) {
  VariableInfo v;
  v.name = std::move(name);
  v.type.cls = cls;
  v.type.type = type;
  v.type.rows = rows;
  v.type.columns = columns;
  v.type.elements = elements;
  v.size = PackedSize(v.type);
  bool wholeRegister = elements > 0 || cls == CLASS_MATRIX_COLUMNS || cls == CLASS_MATRIX_ROWS || cls == CLASS_STRUCT;
  u32 at = offset_;
  // A value may share a register but not straddle two. At offset 4, 12 bytes end exactly at 16 and
  // stay; at offset 12, 8 bytes would reach 20, so they move to 16. Arrays, matrices and
  // structures move up to a boundary regardless.
  if (wholeRegister || (at % 16) + v.size > 16) at = (at + 15) & ~15u;
  v.startOffset = at;
  // The end is not rounded, so a small value can use the tail of an array: after 60 bytes starting
  // at 0, a 4-byte value lands at 60.
  offset_ = at + v.size;
  buffer_.variables.push_back(std::move(v));
  return *this;
}

// Works on a copy, so the packer can take more variables afterwards. The total is rounded up to
// whole registers: 20 bytes become 32.
ConstantBufferInfo ConstantBufferPacker::Finish() const {
  ConstantBufferInfo out = buffer_;
  out.size = (offset_ + 15) & ~15u;
  return out;
}

}  // namespace plat::dxbc
