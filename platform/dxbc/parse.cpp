// Reader of the container's chunks: resource definitions ("RDEF", plain and
// 5.0 layouts), signatures ("ISGN", "OSGN", "OSG5", "PCSG") and the program
// header ("SHDR"/"SHEX"). Every read goes through a bounds-checked view.
#include <cstring>
#include <span>

#include "platform/dxbc/container.h"
#include "platform/dxbc/dxbc.h"
#include "platform/dxbc/program.h"

namespace plat::dxbc {

// Written out: a defaulted comparison through the member list trips some compilers.
bool TypeInfo::operator==(const TypeInfo& o) const {
  // The member counts must be compared before the loop, which indexes both lists with one counter.
  // Nested types are compared through their members, so the cost grows with the size of the tree.
  if (cls != o.cls || type != o.type || rows != o.rows || columns != o.columns || elements != o.elements ||
      name != o.name || members.size() != o.members.size())
    return false;
  for (size_t i = 0; i < members.size(); ++i)
    if (!(members[i] == o.members[i])) return false;
  return true;
}

namespace {

constexpr u32 kRdef = FourCC('R', 'D', 'E', 'F');
constexpr u32 kRd11 = FourCC('R', 'D', '1', '1');
constexpr u32 kIsgn = FourCC('I', 'S', 'G', 'N');
constexpr u32 kOsgn = FourCC('O', 'S', 'G', 'N');
constexpr u32 kOsg5 = FourCC('O', 'S', 'G', '5');
constexpr u32 kPcsg = FourCC('P', 'C', 'S', 'G');
constexpr u32 kShdr = FourCC('S', 'H', 'D', 'R');
constexpr u32 kShex = FourCC('S', 'H', 'E', 'X');

// The outermost type has depth 0, so 17 levels are accepted. This is also what ends a type that
// contains itself.
constexpr int kMaxTypeDepth = 16;
// Types may share members, so a small chunk can describe a huge tree.
constexpr u32 kMaxTypeNodes = 1 << 16;
// Includes the terminator: the longest accepted string has 4095 characters.
constexpr size_t kMaxString = 4096;

// Bounds-checked reads inside one chunk.
class View {
 public:
  explicit View(std::span<const u8> bytes) : b_(bytes) {}

  bool U32(u64 off, u32* v) const {
    // Offsets are 64-bit so that the sum cannot wrap for a value read from the container:
    // 0xFFFFFFFF + 4 would be 3 in 32 bits and pass. On failure *v keeps its old value.
    if (off + 4 > b_.size()) return false;
    *v = b_[off] | b_[off + 1] << 8 | b_[off + 2] << 16 | static_cast<u32>(b_[off + 3]) << 24;
    return true;
  }
  bool U16(u64 off, u16* v) const {
    if (off + 2 > b_.size()) return false;
    *v = static_cast<u16>(b_[off] | b_[off + 1] << 8);
    return true;
  }
  bool U8(u64 off, u8* v) const {
    if (off >= b_.size()) return false;
    *v = b_[off];
    return true;
  }
  // A NUL-terminated string that ends inside the chunk.
  bool String(u64 off, std::string* s) const {
    // Must come first: the pointer and the remaining room below are only meaningful for an offset
    // inside the chunk.
    if (off >= b_.size()) return false;
    const u8* start = b_.data() + off;
    size_t room = std::min(b_.size() - static_cast<size_t>(off), kMaxString);
    const void* nul = std::memchr(start, 0, room);
    if (!nul) return false;
    s->assign(reinterpret_cast<const char*>(start), static_cast<const u8*>(nul) - start);
    return true;
  }
  bool Bytes(u64 off, u64 n, std::vector<u8>* out) const {
    // Compares with what is left after the offset instead of adding the two, so a huge n cannot
    // wrap. An empty range at the very end is accepted.
    if (off > b_.size() || n > b_.size() - off) return false;
    out->assign(b_.begin() + static_cast<ptrdiff_t>(off), b_.begin() + static_cast<ptrdiff_t>(off + n));
    return true;
  }
  // Tells whether a table of count records lies inside the chunk. Dividing avoids an overflowing
  // product: with 960 bytes left and a stride of 24, up to 40 records fit. Callers ask before they
  // resize a vector, which keeps a forged count from causing a huge allocation.
  bool Fits(u64 off, u64 count, u64 stride) const {
    return off <= b_.size() && (stride == 0 || count <= (b_.size() - off) / stride);
  }
  size_t Size() const { return b_.size(); }

 private:
  std::span<const u8> b_;
};

// State of one container's parse, so a new one is needed for each container. The resource fields
// keep what the resource definitions say about type and version until ParseShader has seen all
// chunks and can compare them with the program.
struct Parser {
  std::string* error;
  ProgramType resourceType = ProgramType::Unknown;
  u32 resourceMajor = 0, resourceMinor = 0;
  // Runs on across all variables and buffers, so the limit holds for the container as a whole.
  u32 typeNodes = 0;

  // Returns false so that a check can report and leave in one statement. The error pointer may be
  // null.
  bool Fail(const char* why) {
    if (error) *error = why;
    return false;
  }

  ProgramType FromResourceCode(u16 code) {
    switch (code) {
      case 0xFFFF: return ProgramType::Pixel;
      case 0xFFFE: return ProgramType::Vertex;
      case 0x4753: return ProgramType::Geometry;
      case 0x4853: return ProgramType::Hull;
      case 0x4453: return ProgramType::Domain;
      case 0x4353: return ProgramType::Compute;
      // An unrecognised code is not an error here. ParseShader compares the result with the
      // program's type, if there is a program.
      default: return ProgramType::Unknown;
    }
  }

  // Reads a type record and, recursively, the types of its members. Offsets are relative to the
  // chunk. A record reached by two paths is read, copied and counted twice, which is why the node
  // count is limited as well as the depth.
  bool Type(const View& v, u32 off, bool v5, int depth, TypeInfo* t) {
    if (depth > kMaxTypeDepth) return Fail("type nesting too deep");
    if (++typeNodes > kMaxTypeNodes) return Fail("type tree too large");
    u16 memberCount = 0;
    u32 memberOff = 0;
    if (!v.U16(off, &t->cls) || !v.U16(off + 2, &t->type) || !v.U16(off + 4, &t->rows) ||
        !v.U16(off + 6, &t->columns) || !v.U16(off + 8, &t->elements) || !v.U16(off + 10, &memberCount) ||
        !v.U32(off + 12, &memberOff))
      return Fail("type out of bounds");
    if (v5) {
      u32 nameOff = 0;
      if (!v.U32(off + 32, &nameOff)) return Fail("type out of bounds");
      // Offset 0 means that the type has no name, and the name stays empty.
      if (nameOff && !v.String(nameOff, &t->name)) return Fail("type name out of bounds");
    }
    // Without members the table offset is not checked, since nothing is read through it.
    if (memberCount && !v.Fits(memberOff, memberCount, 12)) return Fail("members out of bounds");
    t->members.resize(memberCount);
    for (u32 i = 0; i < memberCount; ++i) {
      MemberInfo& m = t->members[i];
      u32 nameOff = 0, typeOff = 0;
      u64 at = u64{memberOff} + 12 * i;
      if (!v.U32(at, &nameOff) || !v.U32(at + 4, &typeOff) || !v.U32(at + 8, &m.offset))
        return Fail("member out of bounds");
      if (!v.String(nameOff, &m.name)) return Fail("member name out of bounds");
      // The nested call has already recorded its reason, so the failure is only passed on.
      if (!Type(v, typeOff, v5, depth + 1, &m.type)) return false;
    }
    return true;
  }

  bool ResourceDefs(std::span<const u8> bytes, ShaderInfo* info) {
    View v(bytes);
    u32 cbCount = 0, cbOff = 0, bindCount = 0, bindOff = 0, creatorOff = 0;
    u8 minor = 0, major = 0;
    u16 code = 0;
    if (!v.U32(0, &cbCount) || !v.U32(4, &cbOff) || !v.U32(8, &bindCount) || !v.U32(12, &bindOff) ||
        !v.U8(16, &minor) || !v.U8(17, &major) || !v.U16(18, &code) || !v.U32(20, &info->resourceFlags) ||
        !v.U32(24, &creatorOff))
      return Fail("resource definitions too short");
    bool v5 = major >= 5;
    u32 varSize = 24, bindSize = 32;
    if (v5) {
      u32 magic = 0;
      // The 5.0 layout differs in record sizes, so the marker is required before the larger sizes
      // are used.
      if (!v.U32(28, &magic) || magic != kRd11) return Fail("5.0 resource definitions without their marker");
      varSize = 40;
      // Bindings of 5.1 are 8 bytes longer. The loop below reads the first 32 bytes of each record
      // and steps over the rest.
      if (minor >= 1) bindSize = 40;
    }
    if (creatorOff && !v.String(creatorOff, &info->creator)) return Fail("creator out of bounds");
    // Both tables are checked before any vector is sized by their counts. Each buffer's variable
    // table is checked in the same way once its offset is known.
    if (!v.Fits(cbOff, cbCount, 24)) return Fail("constant buffers out of bounds");
    if (!v.Fits(bindOff, bindCount, bindSize)) return Fail("bindings out of bounds");
    info->hasResourceDefs = true;
    resourceMajor = major;
    resourceMinor = minor;
    resourceType = FromResourceCode(code);

    info->constantBuffers.resize(cbCount);
    for (u32 i = 0; i < cbCount; ++i) {
      ConstantBufferInfo& cb = info->constantBuffers[i];
      u64 at = u64{cbOff} + 24 * i;
      u32 nameOff = 0, varCount = 0, varOff = 0;
      if (!v.U32(at, &nameOff) || !v.U32(at + 4, &varCount) || !v.U32(at + 8, &varOff) || !v.U32(at + 12, &cb.size) ||
          !v.U32(at + 16, &cb.flags) || !v.U32(at + 20, &cb.type))
        return Fail("constant buffer out of bounds");
      if (!v.String(nameOff, &cb.name)) return Fail("constant buffer name out of bounds");
      if (!v.Fits(varOff, varCount, varSize)) return Fail("variables out of bounds");
      cb.variables.resize(varCount);
      for (u32 j = 0; j < varCount; ++j) {
        VariableInfo& var = cb.variables[j];
        // One factor is widened before the multiplication, so the record's position is computed in
        // 64 bits throughout.
        u64 va = u64{varOff} + u64{varSize} * j;
        u32 vName = 0, typeOff = 0, defOff = 0;
        if (!v.U32(va, &vName) || !v.U32(va + 4, &var.startOffset) || !v.U32(va + 8, &var.size) ||
            !v.U32(va + 12, &var.flags) || !v.U32(va + 16, &typeOff) || !v.U32(va + 20, &defOff))
          return Fail("variable out of bounds");
        if (v5 && (!v.U32(va + 24, &var.startTexture) || !v.U32(va + 28, &var.textureSize) ||
                   !v.U32(va + 32, &var.startSampler) || !v.U32(va + 36, &var.samplerSize)))
          return Fail("variable out of bounds");
        if (!v.String(vName, &var.name)) return Fail("variable name out of bounds");
        if (!Type(v, typeOff, v5, 0, &var.type)) return false;
        // Offset 0 means no default value. Otherwise the value takes exactly the variable's size
        // in bytes, so size must have been read first.
        if (defOff && !v.Bytes(defOff, var.size, &var.defaultValue)) return Fail("default value out of bounds");
      }
    }

    info->bindings.resize(bindCount);
    for (u32 i = 0; i < bindCount; ++i) {
      BindingInfo& b = info->bindings[i];
      u64 at = u64{bindOff} + u64{bindSize} * i;
      u32 nameOff = 0;
      if (!v.U32(at, &nameOff) || !v.U32(at + 4, &b.type) || !v.U32(at + 8, &b.returnType) ||
          !v.U32(at + 12, &b.dimension) || !v.U32(at + 16, &b.numSamples) || !v.U32(at + 20, &b.bindPoint) ||
          !v.U32(at + 24, &b.bindCount) || !v.U32(at + 28, &b.flags))
        return Fail("binding out of bounds");
      if (!v.String(nameOff, &b.name)) return Fail("binding name out of bounds");
    }
    return true;
  }

  bool Signature(std::span<const u8> bytes, bool withStream, std::vector<SignatureElement>* out) {
    View v(bytes);
    u32 count = 0, first = 0;
    if (!v.U32(0, &count) || !v.U32(4, &first)) return Fail("signature too short");
    u32 stride = withStream ? 28 : 24;
    if (!v.Fits(first, count, stride)) return Fail("signature elements out of bounds");
    out->resize(count);
    for (u32 i = 0; i < count; ++i) {
      SignatureElement& e = (*out)[i];
      u64 at = u64{first} + u64{stride} * i;
      // The stream form puts a stream number in front of the fields of the plain form. Moving on
      // by 4 lets both share the reads below. With the table at 8, element 2 starts at 8 + 2 * 28
      // = 64 and its name offset is at 68.
      if (withStream) {
        if (!v.U32(at, &e.stream)) return Fail("signature element out of bounds");
        at += 4;
      }
      u32 nameOff = 0;
      if (!v.U32(at, &nameOff) || !v.U32(at + 4, &e.semanticIndex) || !v.U32(at + 8, &e.systemValue) ||
          !v.U32(at + 12, &e.componentType) || !v.U32(at + 16, &e.registerIndex) || !v.U8(at + 20, &e.mask) ||
          !v.U8(at + 21, &e.readWriteMask))
        return Fail("signature element out of bounds");
      if (!v.String(nameOff, &e.semanticName)) return Fail("semantic name out of bounds");
    }
    return true;
  }

  bool Program(std::span<const u8> bytes, ShaderInfo* info) {
    View v(bytes);
    u32 version = 0, length = 0;
    if (!v.U32(0, &version) || !v.U32(4, &length)) return Fail("program too short");
    // The length counts 32-bit words and includes the two header words, so anything below 2 is
    // impossible. The upper check also guarantees that the scan below stays inside the chunk.
    if (length < 2 || length > v.Size() / 4) return Fail("program length out of bounds");
    u32 type = version >> 16;
    if (type > static_cast<u32>(ProgramType::Compute)) return Fail("unknown program type");
    info->programType = static_cast<ProgramType>(type);
    // For the version word 0x10050 this gives type 1, major version 5 and minor version 0.
    info->majorVersion = (version >> 4) & 0xF;
    info->minorVersion = version & 0xF;
    info->hasProgram = true;
    // Declarations come first; a token the scan cannot size ends it.
    u32 at = 2;
    while (at < length) {
      u32 token = 0;
      // The result needs no check: at is below length, which was checked against the chunk size.
      v.U32(u64{at} * 4, &token);
      const u32 opcode = token & 0x7FF;
      u32 len = (token >> 24) & 0x7F;
      // Custom data can be longer than the 7-bit length field allows, so its length is in the next
      // word.
      if (opcode == op::CUSTOMDATA) {
        if (at + 1 >= length || !v.U32(u64{at + 1} * 4, &len)) break;
      }
      // A length of 0 would keep the scan on the same token forever.
      if (len == 0) break;
      if (opcode == op::DCL_INPUT_CONTROL_POINT_COUNT) info->inputControlPoints = (token >> 11) & 0x3F;
      if (opcode == op::DCL_OUTPUT_CONTROL_POINT_COUNT) info->outputControlPoints = (token >> 11) & 0x3F;
      if (opcode == op::DCL_TESS_DOMAIN) info->tessDomain = (token >> 11) & 0x3;
      if (opcode == op::DCL_TESS_PARTITIONING) info->tessPartitioning = (token >> 11) & 0x7;
      if (opcode == op::DCL_TESS_OUTPUT_PRIMITIVE) info->tessOutputPrimitive = (token >> 11) & 0x7;
      // Ends the scan without failing, so a program with an unreadable tail still parses and keeps
      // the values found so far.
      if (len > length - at) break;
      at += len;
    }
    return true;
  }
};

}  // namespace

bool ParseShader(const void* data, size_t size, ShaderInfo* out, std::string* error, const ParseOptions& options) {
  *out = ShaderInfo{};
  std::vector<Chunk> chunks;
  if (!ReadContainer(data, size, options.verifyChecksum, &chunks, error)) return false;
  Parser p{error};
  // Everything is collected here and moved to *out only at the end, so a caller sees an empty
  // ShaderInfo after any failure.
  ShaderInfo info;
  // The first chunk of each kind counts and later ones are ignored. The two output signature forms
  // share a flag, as do the two program forms.
  bool rdef = false, isgn = false, osgn = false, pcsg = false, prog = false;
  for (const Chunk& c : chunks) {
    if (c.fourcc == kRdef && !rdef) {
      rdef = true;
      if (!p.ResourceDefs(c.data, &info)) return false;
    } else if (c.fourcc == kIsgn && !isgn) {
      isgn = true;
      if (!p.Signature(c.data, false, &info.inputs)) return false;
    } else if ((c.fourcc == kOsgn || c.fourcc == kOsg5) && !osgn) {
      osgn = true;
      if (!p.Signature(c.data, c.fourcc == kOsg5, &info.outputs)) return false;
    } else if (c.fourcc == kPcsg && !pcsg) {
      pcsg = true;
      if (!p.Signature(c.data, false, &info.patchConstants)) return false;
    } else if ((c.fourcc == kShdr || c.fourcc == kShex) && !prog) {
      prog = true;
      if (!p.Program(c.data, &info)) return false;
    }
  }
  if (!rdef && !isgn && !osgn && !pcsg && !prog) return p.Fail("container holds no shader chunk");
  // Compared after the loop, because the chunks may come in any order.
  if (prog && rdef && p.resourceType != info.programType)
    return p.Fail("program type disagrees with resource definitions");
  if (!prog && rdef) {
    info.programType = p.resourceType;
    info.majorVersion = p.resourceMajor;
    info.minorVersion = p.resourceMinor;
  }
  *out = std::move(info);
  return true;
}

}  // namespace plat::dxbc
