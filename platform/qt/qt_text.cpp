#include "platform/qt/qt_text.h"

#include <QBuffer>
#include <QByteArray>
#include <QFont>
#include <QImage>
#include <QImageReader>

#include "platform/dialog_units.h"
#include "platform/mbcs.h"

namespace pom::qt {

QString ToQt(const CString& text) {
  const std::string utf8 = MultiByteToUtf8(text.Bytes());
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

CString FromQt(const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  return CString(Utf8ToMultiByte(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size()))).c_str());
}

QString ToQtLines(const CString& text) {
  QString s = ToQt(text);
  s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return s;
}

namespace {

std::uint32_t Le32(std::span<const unsigned char> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
         (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

// Qt's icon reader keeps the pixels of a 24-bit icon opaque; its AND mask says which are not.
void ApplyIconMask(QImage& img, std::span<const unsigned char> ico) {
  if (ico.size() < 22 || ico[0] != 0 || ico[2] != 1) return;
  const std::size_t offset = Le32(ico, 18);
  if (offset + 40 > ico.size()) return;
  const auto width = static_cast<int>(Le32(ico, offset + 4));
  const int height = static_cast<int>(static_cast<std::int32_t>(Le32(ico, offset + 8))) / 2;
  const int bits = ico[offset + 14] | (ico[offset + 15] << 8);
  if (bits != 24 || width != img.width() || height != img.height()) return;
  const std::size_t colourRow = ((static_cast<std::size_t>(width) * 3) + 3) / 4 * 4;
  const std::size_t maskRow = ((static_cast<std::size_t>(width) + 31) / 32) * 4;
  const std::size_t mask = offset + 40 + colourRow * static_cast<std::size_t>(height);
  if (mask + maskRow * static_cast<std::size_t>(height) > ico.size()) return;
  img = img.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < height; ++y) {
    // Rows are stored bottom-up.
    const std::size_t row = mask + maskRow * static_cast<std::size_t>(height - 1 - y);
    for (int x = 0; x < width; ++x) {
      if (ico[row + static_cast<std::size_t>(x / 8)] & (0x80 >> (x % 8))) img.setPixel(x, y, 0);
    }
  }
}

}  // namespace

QPixmap PixmapOf(const ImageResource* image) {
  if (!image) return QPixmap();
  // Named, and not guessed, so that the toolkit does not load every image reader to ask it.
  const bool icon = image->bytes.size() >= 4 && image->bytes[0] == 0 && image->bytes[2] == 1;
  QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(image->bytes.data()),
                                             static_cast<qsizetype>(image->bytes.size()));
  QBuffer buffer(&bytes);
  QImageReader reader(&buffer, icon ? "ICO" : "BMP");
  reader.setAutoDetectImageFormat(false);
  QImage img = reader.read();
  ApplyIconMask(img, image->bytes);
  return QPixmap::fromImage(img);
}

QFont FontOf(const pom::DialogFont& font) {
  QFont f(QString::fromUtf8(font.face));
  // Points at the 96 dots per inch that dialog layouts are made for, as pixels, so the layout
  // does not follow the screen's reported resolution.
  f.setPixelSize(MulDiv(font.pointSize, 96, 72));
  f.setWeight(font.weight >= 700 ? QFont::Bold : QFont::Normal);
  f.setItalic(font.italic);
  return f;
}

}  // namespace pom::qt
