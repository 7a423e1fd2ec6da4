#pragma once
// Test helpers for the movie classes: a graphics device on the engine
// system (GfxTest), the manual clock, a folder for the clips and video
// stream sets naming them.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/stream.h"
#include "engine/gfx/stream_test_support.h"
#include "engine/gfx/texture.h"
#include "game/audio/video_streamset.h"
#include "platform/file.h"
#include "platform/text.h"
#include "platform/time.h"
#include "platform/video.h"
#include "tools/fixtures/video_streamset.h"
#include "tools/testing/temp_dir.h"
#include "tools/testing/wait.h"

namespace talv::testing {

// Eight frames at 10 a second, one colour each.
inline const std::vector<u32> kMovieColours = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00,
                                               0xFF00FFFF, 0xFFFF00FF, 0xFF808080, 0xFF102030};

class MovieTest : public OneListStreamTest {
 protected:
  void SetUp() override {
    OneListStreamTest::SetUp();
    plat::test::UseManualClock(true);
  }
  void TearDown() override {
    OneListStreamTest::TearDown();
    plat::test::UseManualClock(false);
  }

  // Writes a clip under the folder (sub-folders made) and returns its host path.
  std::string Clip(const std::string& name, const plat::video::test::TestMovie& movie) {
    const std::string path = folder.File(name);
    const size_t slash = path.rfind('/');
    std::filesystem::create_directories(path.substr(0, slash));
    EXPECT_TRUE(plat::video::test::EncodeTestMovie(path, movie));
    return path;
  }
  std::string Clip(const std::string& name) {
    plat::video::test::TestMovie movie;
    movie.colours = kMovieColours;
    return Clip(name, movie);
  }
  // A one-movie set naming the host path.
  orgl::CVideoStreamset* Set(const std::string& hostPath) {
    fixtures::VideoStreamsetHead head;
    head.entries = {0};
    m_setBytes = fixtures::MakeVideoStreamset(head);
    orgl::CByteArrayInputStream stream;
    stream.Open(m_setBytes.data(), 0, m_setBytes.size());
    return orgl::CVideoStreamset::CreateFromFile(&stream, plat::HostPathToWindows(hostPath).c_str(), Heap());
  }
  // The centre pixel of a texture's bytes (BGRA in memory, read as 0xAARRGGBB).
  static u32 CentrePixel(orgl::CDX11Texture* texture) {
    const std::vector<u8> bytes = Bytes(texture->m_binding.resource.get(), 0);
    const u32 width = texture->m_binding.width, height = texture->m_binding.height;
    u32 pixel = 0;
    std::memcpy(&pixel, bytes.data() + (u64{height / 2} * width + width / 2) * 4, 4);
    return pixel;
  }

  TempDir folder;

 private:
  std::vector<u8> m_setBytes;
};

}  // namespace talv::testing
