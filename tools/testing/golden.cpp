/*
 * Turns GPU output into tightly packed RGBA pictures and compares them with stored PNGs. Both
 * PictureOf overloads end in Convert, one with a presented frame's own row pitch, the other with
 * packed rows. MatchesGolden decodes the golden, checks its size, then its pixels; each failure
 * saves the picture beside the golden, and a pass removes one left by an earlier run.
 * StartVulkanPictures installs a hook holding a raw pointer to the caller's picture, so
 * FinishVulkanPictures must run before that picture goes away.
 */
#include "tools/testing/golden.h"

#include "platform/gpu/testing.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace talv::testing {

namespace {

fixtures::RgbaImage Convert(u32 width, u32 height, plat::gpu::Format format, const u8* pixels, size_t rowPitch) {
  using plat::gpu::Format;
  const bool bgra = format == Format::B8G8R8A8_UNORM || format == Format::B8G8R8A8_UNORM_SRGB ||
                    format == Format::B8G8R8A8_TYPELESS;
  const bool rgba = format == Format::R8G8B8A8_UNORM || format == Format::R8G8B8A8_UNORM_SRGB ||
                    format == Format::R8G8B8A8_TYPELESS;
  if (!bgra && !rgba) return {};
  // Reached only for the two four-byte layouts, so the factor 4 below holds for source and
  // destination alike.
  fixtures::RgbaImage image{width, height, std::vector<u8>(size_t{width} * height * 4)};
  for (u32 y = 0; y < height; ++y)
    for (u32 x = 0; x < width; ++x) {
      // Source rows may be padded, the result's are not. With width 3 and rowPitch 256, pixel (1,
      // 2) is read at 2 * 256 + 4 = 516 and written at (2 * 3 + 1) * 4 = 28.
      const u8* p = pixels + size_t{y} * rowPitch + size_t{x} * 4;
      u8* q = image.rgba.data() + (size_t{y} * width + x) * 4;
      q[0] = p[bgra ? 2 : 0];
      q[1] = p[1];
      q[2] = p[bgra ? 0 : 2];
      q[3] = p[3];
    }
  return image;
}

}  // namespace

fixtures::RgbaImage PictureOf(const plat::dxgi::PresentedFrame& frame) {
  return Convert(frame.width, frame.height, frame.format, frame.pixels, frame.rowPitch);
}

fixtures::RgbaImage PictureOf(u32 width, u32 height, plat::gpu::Format format, const std::vector<u8>& pixels) {
  // A 2x2 picture needs 16 bytes: 15 give an empty picture, and bytes past the 16th are ignored.
  if (pixels.size() < size_t{width} * height * 4) return {};
  return Convert(width, height, format, pixels.data(), size_t{width} * 4);
}

std::string GoldenPath(const std::string& name) {
  return std::string(TALV_SOURCE_DIR) + "/tools/fixtures/golden/" + name + ".png";
}

::testing::AssertionResult MatchesGolden(const std::string& name, const fixtures::RgbaImage& image, u32 tolerance) {
  const std::string path = GoldenPath(name);
  const std::string actualPath = GoldenPath(name + ".actual");
  auto keep = [&](std::ostringstream& why) {
    const std::vector<u8> png = fixtures::EncodePng(image);
    std::ofstream file(actualPath, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    why << "; the picture made is in " << actualPath << (file ? "" : " (could not be written)");
    return ::testing::AssertionFailure() << why.str();
  };
  std::ostringstream why;
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    why << "no golden image " << path;
    return keep(why);
  }
  const std::vector<u8> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  fixtures::RgbaImage golden;
  std::string reason;
  if (!fixtures::DecodePng(bytes.data(), bytes.size(), &golden, &reason)) {
    why << path << " does not read: " << reason;
    return keep(why);
  }
  // Must come before the pixel loop, which indexes the golden with offsets taken from the image.
  if (golden.width != image.width || golden.height != image.height) {
    why << "picture is " << image.width << "x" << image.height << ", golden " << golden.width << "x" << golden.height;
    return keep(why);
  }
  u32 off = 0, worst = 0, firstX = 0, firstY = 0;
  for (size_t pixel = 0; pixel < image.rgba.size() / 4; ++pixel) {
    u32 d = 0;
    for (size_t c = pixel * 4; c < pixel * 4 + 4; ++c) {
      const u32 a = image.rgba[c], b = golden.rgba[c];
      // Subtracts the smaller from the larger, since u32 would wrap below zero. A pixel's
      // difference is that of its worst channel, so it counts once however many channels are off.
      d = std::max(d, a > b ? a - b : b - a);
    }
    if (d <= tolerance) continue;
    // Only the first pixel off sets the position: pixel 25 of a picture 10 wide is (5, 2).
    if (off++ == 0) {
      firstX = static_cast<u32>(pixel % image.width);
      firstY = static_cast<u32>(pixel / image.width);
    }
    worst = std::max(worst, d);
  }
  if (off == 0) {
    // The error_code overload does not throw, and usually there is no such picture to remove.
    std::error_code ignored;
    std::filesystem::remove(actualPath, ignored);
    return ::testing::AssertionSuccess();
  }
  why << name << ": " << off << " pixels differ by more than " << tolerance << " (worst " << worst << ", first at ("
      << firstX << ", " << firstY << "))";
  return keep(why);
}

bool StartVulkanPictures(plat::gpu::Device* device, fixtures::RgbaImage* picture, std::string* why) {
  if (!plat::test::UseVulkanExecutor(device, /*validation=*/true, why)) return false;
  // Each frame replaces the one before, so the picture ends up as the last one presented.
  if (picture) plat::dxgi::SetPresentHook([picture](const plat::dxgi::PresentedFrame& f) { *picture = PictureOf(f); });
  return true;
}

void FinishVulkanPictures(plat::gpu::Device* device) {
  // Comes before the null check, so the hook goes even when no device was made.
  plat::dxgi::SetPresentHook(nullptr);
  if (!device) return;
  for (const std::string& m : plat::test::TakeVulkanValidationMessages(device)) ADD_FAILURE() << "validation: " << m;
}

}  // namespace talv::testing
