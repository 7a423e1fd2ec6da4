#pragma once
// Golden images: a picture a test made compared with a PNG under
// tools/fixtures/golden/, channel by channel within a tolerance. When it
// differs (or the golden is missing) the picture is written beside the
// golden as "<name>.actual.png", to be looked at and, if right, renamed.
#include <gtest/gtest.h>

#include <string>

#include "platform/gpu/dxgi.h"
#include "tools/fixtures/png.h"

namespace talv::testing {

// A presented frame as RGBA (8-bit RGBA and BGRA back buffers, typeless,
// sRGB or not: the bytes as stored); empty for other formats.
fixtures::RgbaImage PictureOf(const plat::dxgi::PresentedFrame& frame);
// Rows of 8-bit RGBA or BGRA pixels, tightly packed, as RGBA; empty for
// other formats or too few bytes.
fixtures::RgbaImage PictureOf(u32 width, u32 height, plat::gpu::Format format, const std::vector<u8>& pixels);

// The golden's path for a name such as "ui_text".
std::string GoldenPath(const std::string& name);

// Passes when every channel of every pixel is within `tolerance` of the
// golden's (the count of pixels off and the worst are reported otherwise).
::testing::AssertionResult MatchesGolden(const std::string& name, const fixtures::RgbaImage& image,
                                         u32 tolerance = 2);

// Puts the Vulkan executor (validation layer on) beneath `device` and, given
// a picture, sends every presented frame into it; false with the reason when
// the machine has none (the caller skips).
[[nodiscard]] bool StartVulkanPictures(plat::gpu::Device* device, fixtures::RgbaImage* picture, std::string* why);
// Drops the present hook (it points into the fixture) and reports each
// validation message since the last call as a test failure.
void FinishVulkanPictures(plat::gpu::Device* device);

}  // namespace talv::testing
