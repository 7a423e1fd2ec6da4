#pragma once
// The render system's content as tests and benchmarks write it: the 89
// shader-set files of the game shader table (pattern rows carry the
// "PatternMap" accessory, the two cluster cullers their technique words,
// tinted rows their model programs' colour, chosen rows further accessories),
// six texture sets and the two extra pixel shaders, served by a fake file
// source.
#include <array>
#include <utility>
#include <vector>

#include "game/data/fake_file_source.h"
#include "game/render/render_system.h"
#include "tools/fixtures/game_shader_files.h"
#include "tools/fixtures/shaders.h"
#include "tools/fixtures/texture_file.h"

namespace talv::fixtures {

// A two-pass culler file of 44-byte technique records: tile 64, 16 slices
// (the box culler three entries per cluster, the light culler two), both
// building the cluster bounds in their first pass.
inline ShaderFileSpec ClusterCullerSpec(u32 typeId) {
  ShaderFileSpec spec;
  spec.passCount = 2;
  spec.profiles = {0x41, 0x10041, 0, 0, 0, 0};
  spec.techniqueSize = 44;
  spec.shaders[0] = {ShaderWithConstants(plat::dxbc::ProgramType::Vertex, {})};
  spec.shaders[1] = {ShaderWithConstants(plat::dxbc::ProgramType::Pixel, {"vColour"})};
  spec.textureLists = {{0, {}}};
  ShaderFilePass pass;
  pass.shaders[0] = 0;
  pass.shaders[1] = 0;
  spec.passes = {pass, pass};
  std::vector<u8> record(44, 0);
  auto word = [&record](u32 i, u32 v) {
    for (u32 b = 0; b < 4; ++b) record[4 * i + b] = u8(v >> (8 * b));
  };
  if (typeId == 38) {
    word(0, 64), word(1, 16), word(3, 1), word(5, 1);
  } else {
    word(1, 64), word(2, 16), word(4, 1), word(5, 1);
  }
  spec.stateRecords[6] = {record};
  return spec;
}

inline std::vector<u8> TextureSetFile(u32 textures) {
  GtFile file;
  for (u32 i = 0; i < textures; ++i) file.textures.push_back(GtPlain(1, 1, 1));
  return WriteTextureFile(file);
}

struct SRenderFiles {
  bool patternSetEmpty = false;        // texture set 0 holds no texture
  bool multiAmbientSetAbsent = false;  // texture set 3 is no texture set
  i32 transmitAccessoryRow = -1;       // a row whose file names "SSSTransmit"
  // Rows whose model-class pixel program multiplies the diffuse colour by
  // a colour of their own (GameGeometryPixelProgram's tint).
  std::vector<std::pair<u32, std::array<f32, 3>>> tintedRows;
  // Accessories a row's file names after its own.
  std::vector<std::pair<u32, ShaderFileAccessory>> rowAccessories;
  // Model-class rows whose programs declare further constants (vertex,
  // pixel), with the skinned body's variants when asked (AddSkinnedBodyVariants)
  // and the scene constants their file names.
  struct SDeclared {
    u32 row;
    DeclaredVectors vertex, pixel;
    bool skinnedVariants = false;
    u64 sceneMask = 0;
  };
  std::vector<SDeclared> declaringRows;
};

inline void AddRenderSystemFiles(CFakeFileSource& source, const SRenderFiles& options = {}) {
  for (const SShaderDescriptor& d : kGameShaderDescriptors) {
    const u32 row = static_cast<u32>(&d - kGameShaderDescriptors);
    const f32* tint = nullptr;
    for (const auto& [tinted, colour] : options.tintedRows)
      if (tinted == row) tint = colour.data();
    ShaderFileSpec spec = d.typeId == 37 || d.typeId == 38 ? ClusterCullerSpec(d.typeId)
                                                           : GameShaderFileSpec(d.typeId, 24, false, tint);
    for (const SRenderFiles::SDeclared& declared : options.declaringRows)
      if (declared.row == row) {
        spec = GameShaderFileSpec(d.typeId, 24, tint, declared.vertex, declared.pixel);
        if (declared.skinnedVariants) AddSkinnedBodyVariants(&spec, declared.pixel);
        spec.sceneMask = declared.sceneMask;
      }
    if (d.flags & kShaderFlagPattern) {
      ShaderFileAccessory pattern;
      pattern.name = "PatternMap";
      pattern.nameHash = ShaderFileNameHash("PatternMap");
      pattern.options = {{ShaderFileNameHash("MapType"), 0}};
      spec.accessories.push_back(pattern);
    }
    if (i32(row) == options.transmitAccessoryRow) {
      ShaderFileAccessory transmit;
      transmit.name = "SSSTransmit";
      transmit.nameHash = ShaderFileNameHash("SSSTransmit");
      for (const char* option : {"SeparateSpec", "Transmit", "DepthInMRT", "DepthMapType"})
        transmit.options.push_back({ShaderFileNameHash(option), 0});
      spec.accessories.push_back(transmit);
    }
    for (const auto& [accessoryRow, accessory] : options.rowAccessories)
      if (accessoryRow == row) spec.accessories.push_back(accessory);
    source.Set(d.fileId, WriteShaderFile(spec));
  }
  for (u32 i = 0; i < kTextureSetCount; ++i)
    source.Set(kTextureSetFileIds[i], TextureSetFile(i == kPatternTextureSet && options.patternSetEmpty ? 0 : 1));
  if (options.multiAmbientSetAbsent) source.Set(kTextureSetFileIds[kMultiAmbientTextureSet], {1, 2, 3, 4});
  for (u32 id : kExtraPixelShaderFiles) source.Set(id, MinimalShaderBytes(plat::dxbc::ProgramType::Pixel));
}

}  // namespace talv::fixtures
