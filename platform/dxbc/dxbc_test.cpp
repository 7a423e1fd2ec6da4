/*
 * Checks the checksum, the reader, the constant-buffer packer and the reflection against
 * containers built in memory. Most tests follow one path: WriteShader turns a ShaderInfo into
 * bytes, ParseShader or Reflect reads them back, and the result is compared with the description
 * or with fixed numbers. The malformed cases patch bytes of a good container through the helpers
 * below and then restamp its checksum, so that the damage itself has to be noticed. Some sample
 * shaders are picked by position, so the order of the fixture list matters here.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "platform/dxbc/container.h"
#include "platform/dxbc/dxbc.h"
#include "platform/dxbc/reflection.h"
#include "tools/fixtures/shaders.h"

namespace plat::dxbc {
namespace {

// Writes the high nibble first and in lower case, so the result compares directly with the digests
// in the table.
std::string Hex(const u8* p, size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += digits[p[i] >> 4];
    s += digits[p[i] & 15];
  }
  return s;
}

void PutU32(std::vector<u8>& b, size_t at, u32 v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<u8>(v >> (8 * i));
}

u32 GetU32(const std::vector<u8>& b, size_t at) {
  // The bytes promote to int, so the top one is cast first: shifted by 24 as an int, a value of
  // 0x80 or more would reach the sign bit.
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<u32>(b[at + 3]) << 24;
}

// Offset of the data of the first chunk with the fourcc.
size_t ChunkData(const std::vector<u8>& c, u32 fourcc) {
  // The header holds the chunk count at byte 28 and the table of chunk offsets from byte 32. Each
  // offset leads to a fourcc and a size of 4 bytes each, hence the 8 added to reach the data; the
  // size itself is at the returned offset minus 4.
  u32 count = GetU32(c, 28);
  for (u32 i = 0; i < count; ++i) {
    u32 off = GetU32(c, 32 + 4 * i);
    if (GetU32(c, off) == fourcc) return off + 8;
  }
  ADD_FAILURE() << "no chunk";
  return 0;
}

// Recomputes the four checksum words at bytes 4 to 19 after a patch. It has to be the last change
// made to a container, since a later patch would make the checksum stale again.
void Restamp(std::vector<u8>& c) {
  u32 sum[4];
  ComputeChecksum(c.data(), c.size(), sum);
  for (int i = 0; i < 4; ++i) PutU32(c, 4 + 4 * i, sum[i]);
}

TEST(DxbcChecksum, CompressionMatchesPlainMd5) {
  struct Case {
    const char* text;
    const char* digest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const Case& c : cases) {
    u8 d[16];
    detail::Md5(reinterpret_cast<const u8*>(c.text), std::strlen(c.text), d);
    EXPECT_EQ(Hex(d, 16), c.digest) << c.text;
  }
}

TEST(DxbcChecksum, WrittenContainersVerifyAndAnyChangeIsRefused) {
  // Both shapes of the final block: a tail below and above 56 bytes.
  for (size_t payload : {0u, 4u, 20u, 24u, 28u, 100u}) {
    // The checksum skips the first 20 bytes. With 44 bytes of headers, a payload of 100 leaves 124
    // hashed bytes and a final tail of 60, while the other payloads leave tails of 24 to 52.
    std::vector<u8> body(payload, 0x5A);
    std::vector<u8> c = WriteContainer({{FourCC('T', 'E', 'S', 'T'), body}});
    std::vector<Chunk> chunks;
    std::string error;
    ASSERT_TRUE(ReadContainer(c.data(), c.size(), true, &chunks, &error)) << error;
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(chunks[0].data.size(), payload);
    // The flipped bytes are the first and last of the stored checksum, the low byte of the total
    // size and the last byte of the container. With an empty payload that last byte belongs to the
    // chunk's size field.
    for (size_t at : {size_t{4}, size_t{19}, size_t{24}, c.size() - 1}) {
      std::vector<u8> bad(c);
      bad[at] ^= 1;
      EXPECT_FALSE(ReadContainer(bad.data(), bad.size(), true, &chunks, &error)) << payload << " " << at;
    }
  }
}

TEST(DxbcParse, RoundTripsEveryField) {
  // Each sample is taken by value because the version is rewritten below for both layouts.
  for (ShaderInfo info : talv::fixtures::SampleShaders()) {
    for (u32 major : {4u, 5u}) {
      info.majorVersion = major;
      info.minorVersion = major == 4 ? 1 : 0;
      // Only the stream form of the output signature stores a stream number per element, so
      // geometry shaders need it for their streams to survive the round trip.
      bool streams = info.programType == ProgramType::Geometry;
      std::vector<u8> bytes = WriteShader(info, {.streamOutputSignature = streams});
      ShaderInfo back;
      std::string error;
      ASSERT_TRUE(ParseShader(bytes.data(), bytes.size(), &back, &error)) << error;
      ShaderInfo expect = info;
      // The reader sets these two flags from the chunks it finds, so the expected value must carry
      // them whatever the sample says.
      expect.hasProgram = true;
      expect.hasResourceDefs = true;
      if (major == 4) {  // the plain layout has no type names and no texture ranges
        for (auto& cb : expect.constantBuffers)
          for (auto& v : cb.variables) {
            // A std::function because the lambda calls itself: structure members have types, and
            // so names, of their own at any depth.
            std::function<void(TypeInfo&)> strip = [&](TypeInfo& t) {
              t.name.clear();
              for (auto& m : t.members) strip(m.type);
            };
            strip(v.type);
            // For version 4 the reader leaves these four fields alone, so the expectation holds
            // their untouched values.
            v.startTexture = v.startSampler = 0xFFFFFFFF;
            v.textureSize = v.samplerSize = 0;
          }
      }
      EXPECT_EQ(back, expect) << static_cast<int>(info.programType) << " major " << major;
    }
  }
}

// Covers the branch of ParseShader that falls back to the type code stored in the resource
// definitions when there is no program header to read it from.
TEST(DxbcParse, ProgramTypeComesFromResourceDefinitionsWithoutAProgram) {
  ShaderInfo info = talv::fixtures::MinimalShader(ProgramType::Domain);
  std::vector<u8> bytes = WriteShader(info, {.withProgram = false});
  ShaderInfo back;
  ASSERT_TRUE(ParseShader(bytes.data(), bytes.size(), &back));
  EXPECT_EQ(back.programType, ProgramType::Domain);
  EXPECT_FALSE(back.hasProgram);
}

TEST(DxbcPack, FollowsTheRegisterRules) {
  // {name, class, rows, columns, elements} -> offset; then buffer size.
  ConstantBufferInfo cb = ConstantBufferPacker("c")
                              .Vector("a", TYPE_FLOAT, 3)    // 0..12
                              .Scalar("b", TYPE_FLOAT)       // 12
                              .Vector("c", TYPE_FLOAT, 3)    // 16..28
                              .Vector("d", TYPE_FLOAT, 2)    // 28 would straddle -> 32
                              .Add("e", CLASS_SCALAR, TYPE_FLOAT, 1, 1, 2)  // array: 48, size 20
                              .Scalar("f", TYPE_FLOAT)       // packs after the last element: 68
                              .Matrix("g", 3, 3)             // 80, size 44
                              .Scalar("h", TYPE_FLOAT)       // 124
                              .Finish();
  // Registers are 16 bytes. Array elements each start a register but the last is not padded, so
  // "e" takes 16 + 4 = 20 bytes. The matrix takes three registers, the last only 12 bytes long: 16
  // + 16 + 12 = 44. It ends at 124, which leaves room for "h" and a buffer of 128 bytes.
  const u32 offsets[] = {0, 12, 16, 32, 48, 68, 80, 124};
  const u32 sizes[] = {12, 4, 12, 8, 20, 4, 44, 4};
  ASSERT_EQ(cb.variables.size(), 8u);
  for (size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(cb.variables[i].startOffset, offsets[i]) << cb.variables[i].name;
    EXPECT_EQ(cb.variables[i].size, sizes[i]) << cb.variables[i].name;
  }
  EXPECT_EQ(cb.size, 128u);
}

TEST(DxbcReflect, FogConstantsOfTheEffectVertexShader) {
  std::vector<u8> bytes = WriteShader(talv::fixtures::FogVertexShader());
  ShaderReflection* r = nullptr;
  ASSERT_EQ(Reflect(bytes.data(), bytes.size(), &r), S_OK);
  ShaderDesc sd;
  ASSERT_EQ(r->GetDesc(&sd), S_OK);
  // The program type is in the upper half (1, vertex), the major version in bits 4 to 7 and the
  // minor version in bits 0 to 3.
  EXPECT_EQ(sd.Version, 0x10050u);
  EXPECT_EQ(sd.ConstantBuffers, 1u);
  EXPECT_EQ(sd.InputParameters, 4u);

  BufferDesc bd;
  ASSERT_EQ(r->GetConstantBufferByIndex(0)->GetDesc(&bd), S_OK);
  EXPECT_STREQ(bd.Name, "$Globals");
  // The first three variables fill one register, 4 + 4 + 8 = 16 bytes, and the matrix adds 64.
  EXPECT_EQ(bd.Size, 80u);
  EXPECT_EQ(bd.Type, CBUFFER_CONSTANTS);
  EXPECT_EQ(bd.Variables, 4u);

  struct Expect {
    const char* name;
    u32 offset, size;
    u16 cls, type;
    u32 rows, columns;
  } expect[] = {{"bFog0", 0, 4, CLASS_SCALAR, TYPE_BOOL, 1, 1},
                {"bFog1", 4, 4, CLASS_SCALAR, TYPE_BOOL, 1, 1},
                {"vFog", 8, 8, CLASS_VECTOR, TYPE_FLOAT, 1, 2},
                {"mLC", 16, 64, CLASS_MATRIX_COLUMNS, TYPE_FLOAT, 4, 4}};
  for (const Expect& e : expect) {
    VariableReflection* v = r->GetVariableByName(e.name);
    VariableDesc vd;
    ASSERT_EQ(v->GetDesc(&vd), S_OK) << e.name;
    EXPECT_EQ(vd.StartOffset, e.offset) << e.name;
    EXPECT_EQ(vd.Size, e.size) << e.name;
    TypeDesc td;
    ASSERT_EQ(v->GetType()->GetDesc(&td), S_OK);
    EXPECT_EQ(td.Class, e.cls);
    EXPECT_EQ(td.Type, e.type);
    EXPECT_EQ(td.Rows, e.rows);
    EXPECT_EQ(td.Columns, e.columns);
    EXPECT_EQ(td.Elements, 0u);
    // Compares pointers: a variable must lead back to the very buffer object that the lookup by
    // index returns.
    EXPECT_EQ(v->GetBuffer(), r->GetConstantBufferByIndex(0));
  }

  // Unknown names and indices give harmless empty objects.
  VariableDesc vd;
  TypeDesc td;
  BufferDesc none;
  EXPECT_EQ(r->GetVariableByName("clFog")->GetDesc(&vd), E_FAIL);
  EXPECT_EQ(r->GetVariableByName(nullptr)->GetType()->GetDesc(&td), E_FAIL);
  EXPECT_EQ(r->GetConstantBufferByIndex(1)->GetDesc(&none), E_FAIL);
  // The name exists in this shader, but a lookup that starts from an empty buffer must not find
  // it.
  EXPECT_EQ(r->GetConstantBufferByName("nope")->GetVariableByName("vFog")->GetDesc(&vd), E_FAIL);

  ParameterDesc pd;
  ASSERT_EQ(r->GetInputParameterDesc(2, &pd), S_OK);
  EXPECT_STREQ(pd.SemanticName, "COLOR");
  // The semantic name and its index are stored apart, so COLOR1 reads as "COLOR" and 1. Mask 0x7
  // is the components x, y and z.
  EXPECT_EQ(pd.SemanticIndex, 1u);
  EXPECT_EQ(pd.Register, 2u);
  EXPECT_EQ(pd.Mask, 0x7);
  EXPECT_EQ(pd.ComponentType, COMPONENT_FLOAT32);
  // Index 4 is the first one past the four inputs. Parameters are copied into a caller's
  // description, so a bad index is reported as an error code and not as an empty object.
  EXPECT_EQ(r->GetInputParameterDesc(4, &pd), E_INVALIDARG);
  ASSERT_EQ(r->GetOutputParameterDesc(0, &pd), S_OK);
  EXPECT_EQ(pd.SystemValueType, SV_POSITION);
  EXPECT_EQ(r->Release(), 0u);
}

TEST(DxbcReflect, BindingsStructuresAndControlPoints) {
  std::vector<ShaderInfo> samples = talv::fixtures::SampleShaders();
  // This sample must keep its position in the fixture list: the names, bind points and types below
  // are those of its contents.
  const ShaderInfo& rich = samples[7];
  std::vector<u8> bytes = WriteShader(rich);
  ShaderReflection* r = nullptr;
  ASSERT_EQ(Reflect(bytes.data(), bytes.size(), &r), S_OK);
  BindingDesc b;
  // Three parallel arrays: entry i of each describes binding i, in the order in which the
  // container lists them.
  const char* names[] = {"smp", "tex", "cb0", "Lights"};
  const u32 types[] = {INPUT_SAMPLER, INPUT_TEXTURE, INPUT_CBUFFER, INPUT_CBUFFER};
  const u32 points[] = {2, 3, 0, 5};
  for (u32 i = 0; i < 4; ++i) {
    ASSERT_EQ(r->GetResourceBindingDesc(i, &b), S_OK);
    EXPECT_STREQ(b.Name, names[i]);
    EXPECT_EQ(b.Type, types[i]);
    EXPECT_EQ(b.BindPoint, points[i]);
  }
  EXPECT_EQ(r->GetResourceBindingDesc(4, &b), E_INVALIDARG);
  ASSERT_EQ(r->GetResourceBindingDescByName("tex", &b), S_OK);
  EXPECT_EQ(b.Dimension, DIM_TEXTURE2D);
  EXPECT_EQ(b.ReturnType, RETURN_FLOAT);

  VariableReflection* dir = r->GetVariableByName("vDir");
  VariableDesc vd;
  TypeDesc td;
  ASSERT_EQ(dir->GetDesc(&vd), S_OK);
  ASSERT_EQ(dir->GetType()->GetDesc(&td), S_OK);
  EXPECT_EQ(td.Elements, 8u);
  // Eight elements of one 16-byte register each: 8 * 16 = 128.
  EXPECT_EQ(vd.Size, 128u);
  ASSERT_EQ(r->GetVariableByName("nCount")->GetDesc(&vd), S_OK);
  ASSERT_NE(vd.DefaultValue, nullptr);
  EXPECT_EQ(static_cast<const u8*>(vd.DefaultValue)[0], 1);

  TypeReflection* light = r->GetVariableByName("light")->GetType();
  ASSERT_EQ(light->GetDesc(&td), S_OK);
  EXPECT_EQ(td.Class, CLASS_STRUCT);
  EXPECT_EQ(td.Members, 2u);
  EXPECT_STREQ(td.Name, "LightT");
  EXPECT_STREQ(light->GetMemberTypeName(1), "range");
  ASSERT_EQ(light->GetMemberTypeByName("range")->GetDesc(&td), S_OK);
  // A member's offset counts from the start of its structure and not from the start of the buffer.
  EXPECT_EQ(td.Offset, 12u);
  EXPECT_EQ(light->GetMemberTypeByIndex(2)->GetDesc(&td), E_FAIL);
  r->Release();

  // The last sample must be the hull shader. The control point counts checked below come from
  // declarations in its program, not from its resource definitions.
  bytes = WriteShader(samples.back());
  ASSERT_EQ(Reflect(bytes.data(), bytes.size(), &r), S_OK);
  ShaderDesc sd;
  r->GetDesc(&sd);
  EXPECT_EQ(sd.Version >> 16, static_cast<u32>(ProgramType::Hull));
  EXPECT_EQ(sd.InputControlPoints, 16u);
  EXPECT_EQ(sd.OutputControlPoints, 4u);
  EXPECT_EQ(sd.PatchConstantParameters, 2u);
  r->Release();
  // Both reflections have been released by now, so a count above 0 means that a reference was kept
  // somewhere.
  EXPECT_EQ(test::LiveGpuObjects(gpu::ObjectKind::ShaderReflection), 0u);
}

TEST(DxbcParse, RefusesMalformedContainers) {
  const std::vector<u8> good = WriteShader(talv::fixtures::SampleShaders()[7]);
  const u32 rdef = FourCC('R', 'D', 'E', 'F');
  const u32 isgn = FourCC('I', 'S', 'G', 'N');
  const u32 shex = FourCC('S', 'H', 'E', 'X');
  // Each case damages one place of a good container. The counts and offsets are large on purpose:
  // 0x40000000 table entries of 4 bytes would wrap to 0 in 32-bit arithmetic. The version word
  // 0x10050 means vertex shader, so the sample must be of another type for that case to fail.
  struct Case {
    const char* what;
    std::function<void(std::vector<u8>&)> spoil;
  } cases[] = {
      {"foreign magic", [](std::vector<u8>& c) { c[0] = 'X'; }},
      {"total size beyond the blob", [](std::vector<u8>& c) { PutU32(c, 24, static_cast<u32>(c.size() + 4)); }},
      {"huge chunk count", [](std::vector<u8>& c) { PutU32(c, 28, 0x40000000); }},
      {"chunk offset beyond the end", [](std::vector<u8>& c) { PutU32(c, 32, static_cast<u32>(c.size())); }},
      {"chunk size beyond the end", [&](std::vector<u8>& c) { PutU32(c, ChunkData(c, rdef) - 4, 0x7FFFFFFF); }},
      {"constant buffers beyond the chunk", [&](std::vector<u8>& c) { PutU32(c, ChunkData(c, rdef), 0x10000000); }},
      {"binding table beyond the chunk", [&](std::vector<u8>& c) { PutU32(c, ChunkData(c, rdef) + 12, 0xFFFFFFF0); }},
      {"creator string beyond the chunk", [&](std::vector<u8>& c) { PutU32(c, ChunkData(c, rdef) + 24, 0xFFFF); }},
      {"5.0 layout without its marker", [&](std::vector<u8>& c) { PutU32(c, ChunkData(c, rdef) + 28, 0); }},
      {"variable type nested into itself",
       [&](std::vector<u8>& c) {
         // Follows offsets relative to the chunk data. Buffer records are 24 bytes with their
         // variable table's offset at 8, 5.0 variables are 40 bytes with their type at 16, a type
         // has its member table at 12, and a member has its type at 4. The resulting loop ends at
         // the parser's nesting limit.
         size_t d = ChunkData(c, rdef);
         u32 cbs = GetU32(c, d + 4);
         u32 vars = GetU32(c, d + cbs + 24 + 8);  // second buffer, "Lights"
         u32 light = vars + 40 * 3;               // its structure variable
         u32 type = GetU32(c, d + light + 16);
         u32 members = GetU32(c, d + type + 12);
         PutU32(c, d + members + 4, type);  // member 0's type is the structure itself
       }},
      {"unterminated name at the chunk end",
       [&](std::vector<u8>& c) {
         // The first element's name is pointed at the last byte of the chunk, and that byte is
         // made non-zero. Left at 0 it would be a valid empty name.
         size_t d = ChunkData(c, isgn);
         u32 size = GetU32(c, d - 4);
         PutU32(c, d + 8, size - 1);
         c[d + size - 1] = 'X';
       }},
      {"signature elements beyond the chunk", [&](std::vector<u8>& c) { PutU32(c, ChunkData(c, isgn), 1000); }},
      {"program length beyond the chunk", [&](std::vector<u8>& c) { PutU32(c, ChunkData(c, shex) + 4, 1000); }},
      {"program type against resource type", [&](std::vector<u8>& c) { PutU32(c, ChunkData(c, shex), 0x10050); }},
      {"no shader chunk at all", [](std::vector<u8>& c) { c = WriteContainer({{FourCC('S', 'T', 'A', 'T'), {}}}); }},
  };
  for (const Case& k : cases) {
    std::vector<u8> c(good);
    k.spoil(c);
    // Without a fresh checksum the cases could be refused for the stale one, and the bounds checks
    // they aim at would not be reached.
    Restamp(c);
    ShaderInfo info;
    std::string error;
    EXPECT_FALSE(ParseShader(c.data(), c.size(), &info, &error)) << k.what;
    EXPECT_FALSE(error.empty()) << k.what;
    // A non-null start value, never dereferenced, shows that Reflect clears the pointer itself
    // when it fails.
    ShaderReflection* r = reinterpret_cast<ShaderReflection*>(1);
    EXPECT_EQ(Reflect(c.data(), c.size(), &r), E_INVALIDARG) << k.what;
    EXPECT_EQ(r, nullptr);
  }
  ShaderInfo info;
  // Shared member types could describe a tree far larger than the container;
  // past 65536 type nodes the container is refused.
  ShaderInfo wide = talv::fixtures::MinimalShader(ProgramType::Pixel);
  TypeInfo leaf;
  TypeInfo mid;
  mid.cls = CLASS_STRUCT;
  for (int i = 0; i < 256; ++i) mid.members.push_back({"m", static_cast<u32>(4 * i), leaf});
  TypeInfo root;
  root.cls = CLASS_STRUCT;
  // Counts 1 root, 256 middle and 256 * 256 leaf nodes, 65793 in all, which is over the limit.
  for (int i = 0; i < 256; ++i) root.members.push_back({"s", static_cast<u32>(1024 * i), mid});
  wide.constantBuffers[0].variables[0].type = root;
  std::vector<u8> big = WriteShader(wide);
  std::string error;
  EXPECT_FALSE(ParseShader(big.data(), big.size(), &info, &error));
  EXPECT_EQ(error, "type tree too large");
  // Now 1 + 255 + 255 * 256 = 65536 nodes, exactly the limit and still accepted. This works only
  // while no other variable of the minimal shader adds a node.
  root.members.resize(255);
  wide.constantBuffers[0].variables[0].type = root;
  big = WriteShader(wide);
  EXPECT_TRUE(ParseShader(big.data(), big.size(), &info, &error)) << error;

  EXPECT_FALSE(ParseShader(nullptr, 0, &info));
  // One byte short of the 32-byte header.
  EXPECT_FALSE(ParseShader(good.data(), 31, &info));
  EXPECT_EQ(Reflect(good.data(), good.size(), nullptr), E_POINTER);
}

}  // namespace
}  // namespace plat::dxbc
