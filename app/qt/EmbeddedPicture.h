#pragma once

#include <cstdint>
#include <span>

namespace app {

// A picture decoded when the program was built (by embed_picture, with Qt's own image reader):
// rows from the top, each pixel 0xffRRGGBB, as QImage::Format_RGB32 keeps them.
struct TEmbeddedPicture {
  int Width = 0;
  int Height = 0;
  std::span<const std::uint32_t> Pixels;
};

// The logo beside the wizard's pages, from logo.jpg: the window shows it without loading an
// image plugin or decoding a JPEG at start-up.
[[nodiscard]] TEmbeddedPicture LogoPicture();

}  // namespace app
