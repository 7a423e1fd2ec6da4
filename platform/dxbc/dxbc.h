#pragma once
// Compiled-shader containers: what a container tells about its shader, the
// parser that reads it and the writer that makes one. The numeric codes are
// the documented ones, since the engine compares them.
#include <string>
#include <vector>

#include "platform/types.h"

namespace plat::dxbc {

// Program type of the program chunk ("SHDR"/"SHEX" version token).
enum class ProgramType : u16 { Pixel = 0, Vertex = 1, Geometry = 2, Hull = 3, Domain = 4, Compute = 5, Unknown = 0xFFFF };

// Version word as the reflection reports it: type << 16 | major << 4 | minor.
constexpr u32 MakeVersion(ProgramType type, u32 major, u32 minor) {
  return (static_cast<u32>(type) << 16) | ((major & 0xF) << 4) | (minor & 0xF);
}

// Variable classes and types.
enum VariableClass : u16 {
  CLASS_SCALAR = 0, CLASS_VECTOR = 1, CLASS_MATRIX_ROWS = 2, CLASS_MATRIX_COLUMNS = 3,
  CLASS_OBJECT = 4, CLASS_STRUCT = 5, CLASS_INTERFACE_CLASS = 6, CLASS_INTERFACE_POINTER = 7,
};
enum VariableType : u16 {
  TYPE_VOID = 0, TYPE_BOOL = 1, TYPE_INT = 2, TYPE_FLOAT = 3, TYPE_STRING = 4, TYPE_TEXTURE = 5,
  TYPE_TEXTURE2D = 7, TYPE_SAMPLER = 10, TYPE_UINT = 19, TYPE_UINT8 = 20, TYPE_DOUBLE = 39,
};
// Variable flag: the program reads the variable.
constexpr u32 VARIABLE_USED = 2;

// Kinds of bound resource.
enum ShaderInputType : u32 {
  INPUT_CBUFFER = 0, INPUT_TBUFFER = 1, INPUT_TEXTURE = 2, INPUT_SAMPLER = 3, INPUT_UAV_RWTYPED = 4,
  INPUT_STRUCTURED = 5, INPUT_UAV_RWSTRUCTURED = 6, INPUT_BYTEADDRESS = 7, INPUT_UAV_RWBYTEADDRESS = 8,
  INPUT_UAV_APPEND_STRUCTURED = 9, INPUT_UAV_CONSUME_STRUCTURED = 10, INPUT_UAV_RWSTRUCTURED_WITH_COUNTER = 11,
};
enum CBufferType : u32 { CBUFFER_CONSTANTS = 0, CBUFFER_TEXTURE = 1, CBUFFER_INTERFACE_POINTERS = 2, CBUFFER_RESOURCE_BIND_INFO = 3 };
enum ReturnType : u32 {
  RETURN_NONE = 0, RETURN_UNORM = 1, RETURN_SNORM = 2, RETURN_SINT = 3, RETURN_UINT = 4, RETURN_FLOAT = 5,
  RETURN_MIXED = 6, RETURN_DOUBLE = 7, RETURN_CONTINUED = 8,
};
// Resource dimensions of a binding (the shader-resource-view dimension codes).
enum BindDimension : u32 {
  DIM_UNKNOWN = 0, DIM_BUFFER = 1, DIM_TEXTURE1D = 2, DIM_TEXTURE1DARRAY = 3, DIM_TEXTURE2D = 4,
  DIM_TEXTURE2DARRAY = 5, DIM_TEXTURE2DMS = 6, DIM_TEXTURE2DMSARRAY = 7, DIM_TEXTURE3D = 8,
  DIM_TEXTURECUBE = 9, DIM_TEXTURECUBEARRAY = 10, DIM_BUFFEREX = 11,
};
// System values of signature elements.
enum SystemValue : u32 {
  SV_UNDEFINED = 0, SV_POSITION = 1, SV_CLIP_DISTANCE = 2, SV_CULL_DISTANCE = 3,
  SV_RENDER_TARGET_ARRAY_INDEX = 4, SV_VIEWPORT_ARRAY_INDEX = 5, SV_VERTEX_ID = 6, SV_PRIMITIVE_ID = 7,
  SV_INSTANCE_ID = 8, SV_IS_FRONT_FACE = 9, SV_SAMPLE_INDEX = 10, SV_TARGET = 64, SV_DEPTH = 65,
  SV_COVERAGE = 66,
};
enum ComponentType : u32 { COMPONENT_UNKNOWN = 0, COMPONENT_UINT32 = 1, COMPONENT_SINT32 = 2, COMPONENT_FLOAT32 = 3 };

struct MemberInfo;

struct TypeInfo {
  u16 cls = CLASS_SCALAR;
  u16 type = TYPE_FLOAT;
  u16 rows = 1;
  u16 columns = 1;
  u16 elements = 0;  // 0: not an array
  std::string name;  // 5.0 layout only
  std::vector<MemberInfo> members;

  bool operator==(const TypeInfo&) const;
};

struct MemberInfo {
  std::string name;
  u32 offset = 0;
  TypeInfo type;

  bool operator==(const MemberInfo& o) const { return name == o.name && offset == o.offset && type == o.type; }
};

struct VariableInfo {
  std::string name;
  u32 startOffset = 0;
  u32 size = 0;
  u32 flags = VARIABLE_USED;
  TypeInfo type;
  std::vector<u8> defaultValue;  // empty: none
  // 5.0 layout only.
  u32 startTexture = 0xFFFFFFFF;
  u32 textureSize = 0;
  u32 startSampler = 0xFFFFFFFF;
  u32 samplerSize = 0;

  bool operator==(const VariableInfo&) const = default;
};

struct ConstantBufferInfo {
  std::string name;
  u32 type = CBUFFER_CONSTANTS;
  u32 size = 0;
  u32 flags = 0;
  std::vector<VariableInfo> variables;

  bool operator==(const ConstantBufferInfo&) const = default;
};

struct BindingInfo {
  std::string name;
  u32 type = INPUT_CBUFFER;
  u32 returnType = RETURN_NONE;
  u32 dimension = DIM_UNKNOWN;
  u32 numSamples = 0;
  u32 bindPoint = 0;
  u32 bindCount = 1;
  u32 flags = 0;

  bool operator==(const BindingInfo&) const = default;
};

struct SignatureElement {
  std::string semanticName;
  u32 semanticIndex = 0;
  u32 systemValue = SV_UNDEFINED;
  u32 componentType = COMPONENT_FLOAT32;
  u32 registerIndex = 0;
  u8 mask = 0xF;
  u8 readWriteMask = 0xF;
  u32 stream = 0;  // output signatures of geometry shaders

  bool operator==(const SignatureElement&) const = default;
};

// A float signature element at register `reg`, read and written whole.
inline SignatureElement MakeSignatureElement(const char* name, u32 index, u32 reg, u8 mask,
                                             u32 systemValue = SV_UNDEFINED) {
  SignatureElement e;
  e.semanticName = name;
  e.semanticIndex = index;
  e.registerIndex = reg;
  e.mask = mask;
  e.readWriteMask = mask;
  e.systemValue = systemValue;
  return e;
}

// A binding of `type`; a texture returns four floats.
inline BindingInfo MakeBinding(const char* name, u32 type, u32 dimension) {
  BindingInfo b;
  b.name = name;
  b.type = type;
  b.dimension = dimension;
  if (type == INPUT_TEXTURE) {
    b.returnType = RETURN_FLOAT;
    b.numSamples = 0xFFFFFFFF;
    b.flags = 12;  // four components
  }
  return b;
}

// What a container says about its shader.
struct ShaderInfo {
  ProgramType programType = ProgramType::Unknown;
  u32 majorVersion = 5;
  u32 minorVersion = 0;
  bool hasProgram = false;      // a program chunk is present
  bool hasResourceDefs = false; // a resource-definition chunk is present
  std::string creator;
  u32 resourceFlags = 0;
  std::vector<ConstantBufferInfo> constantBuffers;
  std::vector<BindingInfo> bindings;
  std::vector<SignatureElement> inputs;
  std::vector<SignatureElement> outputs;
  std::vector<SignatureElement> patchConstants;
  u32 inputControlPoints = 0;   // hull shaders
  u32 outputControlPoints = 0;  // hull shaders
  // Hull and domain shaders' tessellator declarations, as their codes
  // (domain: 1 isoline, 2 triangle, 3 quad; partitioning: 1 integer, 2 pow2,
  // 3 fractional odd, 4 fractional even; output: 1 point, 2 line,
  // 3 triangle clockwise, 4 counter-clockwise); 0 when not declared.
  u32 tessDomain = 0;
  u32 tessPartitioning = 0;
  u32 tessOutputPrimitive = 0;

  bool operator==(const ShaderInfo&) const = default;
};

struct ParseOptions {
  bool verifyChecksum = true;
};

// Reads a container. Every offset, count and string is checked against the
// container's bounds; a foreign or malformed container is refused (false,
// with the reason in *error when given).
bool ParseShader(const void* data, size_t size, ShaderInfo* out, std::string* error = nullptr,
                 const ParseOptions& options = {});

struct WriteOptions {
  bool withProgram = true;         // write a program chunk ("SHEX" for 5.x, else "SHDR")
  bool withResourceDefs = true;    // write the resource definitions ("RDEF")
  bool streamOutputSignature = false;  // write the output signature as "OSG5" (with streams)
  // The program's tokens after the version and length words (empty: the
  // declarations the parser reads and a return).
  std::vector<u32> program = {};
};

// Writes a container for the shader (with its checksum). The program chunk
// holds the declarations the parser reads (control-point counts) and a return.
std::vector<u8> WriteShader(const ShaderInfo& info, const WriteOptions& options = {});

// Lays out a constant buffer by the shader compiler's packing rules: values
// never straddle a 16-byte register; arrays, matrices and structures start on
// a register; every array element but the last fills whole registers.
class ConstantBufferPacker {
 public:
  explicit ConstantBufferPacker(std::string name) { buffer_.name = std::move(name); }
  // Adds a variable; matrices are column-major unless cls is CLASS_MATRIX_ROWS.
  ConstantBufferPacker& Add(std::string name, u16 cls, u16 type, u16 rows, u16 columns, u16 elements = 0);
  ConstantBufferPacker& Scalar(std::string name, u16 type) { return Add(std::move(name), CLASS_SCALAR, type, 1, 1); }
  ConstantBufferPacker& Vector(std::string name, u16 type, u16 n) { return Add(std::move(name), CLASS_VECTOR, type, 1, n); }
  ConstantBufferPacker& Matrix(std::string name, u16 rows, u16 columns) {
    return Add(std::move(name), CLASS_MATRIX_COLUMNS, TYPE_FLOAT, rows, columns);
  }
  // The buffer with its size rounded up to whole registers.
  ConstantBufferInfo Finish() const;

 private:
  ConstantBufferInfo buffer_;
  u32 offset_ = 0;
};

// Byte size of a value of the type in a constant buffer.
u32 PackedSize(const TypeInfo& type);

}  // namespace plat::dxbc
