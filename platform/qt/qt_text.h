// Text and images at the Qt boundary: program text is bytes in its code page, Qt's is Unicode;
// resource images are whole .bmp and .ico files.
#pragma once

#include <QPixmap>
#include <QString>

#include "platform/cstring.h"
#include "platform/resources.h"

namespace pom::qt {

QString ToQt(const CString& text);
CString FromQt(const QString& text);
// Window-system text is CR LF separated where Qt wants a line feed.
QString ToQtLines(const CString& text);
QPixmap PixmapOf(const ImageResource* image);
QFont FontOf(const DialogFont& font);

}  // namespace pom::qt
