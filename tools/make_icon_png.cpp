// make_icon_png <icon.ico> <theme-dir> <size>...
//
// Writes the application icon into a freedesktop icon theme folder as
// <theme-dir>/<size>x<size>/apps/pom.png for each size. Each size is a whole
// multiple of the icon's own, and every icon pixel becomes a square block
// (nearest neighbour), so the larger pictures stay as crisp as the 32x32 one.
// The icon's transparency is read as the program reads it, mask included.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <QImage>

#include "platform/qt/qt_image.h"

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: make_icon_png <icon.ico> <theme-dir> <size>...\n");
    return 2;
  }
  std::ifstream file(argv[1], std::ios::binary);
  const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  QImage icon = pom::qt::ImageOf(bytes);
  if (icon.isNull()) {
    std::fprintf(stderr, "make_icon_png: cannot read the icon %s\n", argv[1]);
    return 1;
  }
  icon = icon.convertToFormat(QImage::Format_ARGB32);
  bool ok = true;
  for (int i = 3; i < argc; ++i) {
    const int size = std::atoi(argv[i]);
    if (size <= 0 || size % icon.width() != 0 || icon.width() != icon.height()) {
      std::fprintf(stderr, "make_icon_png: %s is not a whole multiple of the %dx%d icon\n", argv[i], icon.width(),
                   icon.height());
      ok = false;
      continue;
    }
    const std::string name = std::to_string(size) + "x" + std::to_string(size);
    const std::filesystem::path dir = std::filesystem::path(argv[2]) / name / "apps";
    std::filesystem::create_directories(dir);
    const QImage scaled = icon.scaled(size, size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    if (!scaled.save(QString::fromStdString((dir / "pom.png").string()), "PNG")) {
      std::fprintf(stderr, "make_icon_png: cannot write %s\n", (dir / "pom.png").string().c_str());
      ok = false;
    }
  }
  return ok ? 0 : 1;
}
