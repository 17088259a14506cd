// The program's images as the toolkit's: whole .bmp and .ico files read by the toolkit, with the
// icon's transparency mask applied by our own code, since the toolkit's icon reader drops it on
// some releases (6.4) and keeps it on others (6.8). Shared by the backend and the tool that makes
// the theme icons.
#pragma once

#include <span>

#include <QImage>

namespace pom::qt {

// The first picture of the file; a null image when the toolkit cannot read it.
QImage ImageOf(std::span<const unsigned char> bytes);

}  // namespace pom::qt
