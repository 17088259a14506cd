/*
 * Decodes a whole file held in memory into an image, as ICO when its first bytes say so and
 * otherwise as BMP. A decoded icon then gets a second pass over the same bytes, which clears the
 * pixels its mask marks. If the mask does not fit the bytes or the picture, the image stays as
 * decoded.
 */
#include "platform/qt/qt_image.h"

#include <cstdint>

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

namespace pom::qt {

namespace {

std::uint32_t Le32(std::span<const unsigned char> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
         (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

bool IsIcon(std::span<const unsigned char> bytes) { return bytes.size() >= 4 && bytes[0] == 0 && bytes[2] == 1; }

// The AND mask of a 24-bit icon's first picture says which pixels are transparent.
void ApplyIconMask(QImage& img, std::span<const unsigned char> ico) {
  if (ico.size() < 22 || !IsIcon(ico)) return;
  const std::size_t offset = Le32(ico, 18);
  if (offset + 40 > ico.size()) return;
  const auto width = static_cast<int>(Le32(ico, offset + 4));
  // The stored height counts colour and mask rows together, so 64 means a 32-row picture.
  const int height = static_cast<int>(static_cast<std::int32_t>(Le32(ico, offset + 8))) / 2;
  const int bits = ico[offset + 14] | (ico[offset + 15] << 8);
  if (bits != 24 || width != img.width() || height != img.height()) return;
  const std::size_t colourRow = ((static_cast<std::size_t>(width) * 3) + 3) / 4 * 4;
  // One bit per pixel, padded to four bytes: width 48 gives 8 bytes, against 144 for its colour
  // row.
  const std::size_t maskRow = ((static_cast<std::size_t>(width) + 31) / 32) * 4;
  const std::size_t mask = offset + 40 + colourRow * static_cast<std::size_t>(height);
  if (mask + maskRow * static_cast<std::size_t>(height) > ico.size()) return;
  // Without an alpha channel, the 0 written below would be black instead of transparent.
  img = img.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < height; ++y) {
    // Rows are stored bottom-up.
    const std::size_t row = mask + maskRow * static_cast<std::size_t>(height - 1 - y);
    for (int x = 0; x < width; ++x) {
      // The highest bit is the leftmost pixel: x = 10 tests 0x20 in byte 1.
      if (ico[row + static_cast<std::size_t>(x / 8)] & (0x80 >> (x % 8))) img.setPixel(x, y, 0);
    }
  }
}

}  // namespace

QImage ImageOf(std::span<const unsigned char> bytes) {
  // Named, and not guessed, so that the toolkit does not load every image reader to ask it.
  const bool icon = IsIcon(bytes);
  // Wraps the caller's memory without copying, so it must stay valid until the read is done.
  QByteArray data =
      QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
  QBuffer buffer(&data);
  QImageReader reader(&buffer, icon ? "ICO" : "BMP");
  reader.setAutoDetectImageFormat(false);
  QImage img = reader.read();
  if (icon && !img.isNull()) ApplyIconMask(img, bytes);
  return img;
}

}  // namespace pom::qt
