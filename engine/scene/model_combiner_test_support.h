#pragma once
// The combiner's inputs for tests: owns the files and the arrays that the
// creation record points at, for as long as the combiner lives.
#include <vector>

#include "engine/scene/model_combiner.h"
#include "tools/fixtures/model_file.h"

namespace talv::testing {

class CombinerInputs {
 public:
  // A record over the given files; a missing or empty texture file is none.
  const orgl::S_MODEL_COMBINER_DESC* Set(std::vector<fixtures::McBytes> models,
                                         std::vector<fixtures::McBytes> textures, u32 limit, u8 atlas) {
    m_models = std::move(models);
    m_textures = std::move(textures);
    m_textures.resize(m_models.size());
    m_data.clear();
    m_sizes.clear();
    m_textureData.clear();
    m_textureSizes.clear();
    for (size_t i = 0; i < m_models.size(); ++i) {
      m_data.push_back(m_models[i].data());
      m_sizes.push_back(static_cast<u32>(m_models[i].size()));
      m_textureData.push_back(m_textures[i].empty() ? nullptr : m_textures[i].data());
      m_textureSizes.push_back(static_cast<u32>(m_textures[i].size()));
    }
    m_desc.modelFileData = m_data.data();
    m_desc.modelFileSizes = m_sizes.data();
    m_desc.textureFileData = m_textureData.data();
    m_desc.textureFileSizes = m_textureSizes.data();
    m_desc.partCount = static_cast<u32>(m_models.size());
    m_desc.paletteLimit = limit;
    m_desc.atlasFlag = atlas;
    return &m_desc;
  }

 private:
  orgl::S_MODEL_COMBINER_DESC m_desc;
  std::vector<fixtures::McBytes> m_models, m_textures;
  std::vector<const void*> m_data, m_textureData;
  std::vector<u32> m_sizes, m_textureSizes;
};

}  // namespace talv::testing
