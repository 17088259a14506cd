#include "platform/qt/qt_text.h"

#include <QByteArray>
#include <QFont>

#include "platform/dialog_units.h"
#include "platform/mbcs.h"
#include "platform/qt/qt_image.h"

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

QPixmap PixmapOf(const ImageResource* image) {
  if (!image) return QPixmap();
  return QPixmap::fromImage(ImageOf(image->bytes));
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
