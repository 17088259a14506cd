// The run command's fallback on a machine without a display: scripts/preview.sh runs the toy on
// a virtual X server and leaves a screenshot that shows the creature and an animation of it
// swaying.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>

#include <QImage>
#include <QImageReader>

#include <gtest/gtest.h>

#include "platform/gdi.h"
#include "tests/support/temp_dir.h"
#include "tests/support/x_session.h"

namespace {

const char* kFaces[] = {"black", "red", "blue", "green", "teal", "olive", "purple"};

// Where one of the faces lies whole, cut to the creature's ellipse, near the screen's centre.
std::optional<QPoint> FindCreature(const QImage& screen) {
  const std::vector<pom::Span> spans = pom::EllipseSpans(0, 1, 57, 57);
  const QImage shot = screen.convertToFormat(QImage::Format_RGB32);
  for (const char* face : kFaces) {
    const QImage bitmap =
        QImage(QString::fromStdString(std::string(POM_SOURCE_DIR) + "/res/faces/face_" + face + ".bmp"))
            .convertToFormat(QImage::Format_RGB32);
    if (bitmap.isNull()) continue;
    // It sways 30 pixels either side of the centre and may have dodged the pointer upwards.
    for (int y = shot.height() / 2 - 80; y <= shot.height() / 2 + 10; ++y) {
      for (int x = shot.width() / 2 - 40; x <= shot.width() / 2 + 40; ++x) {
        bool same = true;
        for (const pom::Span& s : spans) {
          for (int i = s.x0; same && i < s.x1; ++i) same = shot.pixel(x + i, y + s.y) == bitmap.pixel(i, s.y);
          if (!same) break;
        }
        if (same) return QPoint(x, y);
      }
    }
  }
  return std::nullopt;
}

TEST(Preview, WithoutADisplayItSavesAScreenshotOfTheCreatureAndItsSway) {
  TempDir dir;
  const std::string out = dir.File("preview");
  const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM bash '" +
                              std::string(POM_SOURCE_DIR) + "/scripts/preview.sh' '" + ProgramPath() + "' '" + out +
                              "' >'" + dir.File("log") + "' 2>&1";
  const int status = std::system(command.c_str());
  const std::string log = dir.Read("log");
  ASSERT_EQ(status, 0) << log;
  // It says where the pictures are.
  EXPECT_NE(log.find(out + "/pom.png"), std::string::npos) << log;
  EXPECT_NE(log.find(out + "/pom-sway.gif"), std::string::npos) << log;

  const QImage shot(QString::fromStdString(out + "/pom.png"));
  ASSERT_FALSE(shot.isNull());
  EXPECT_TRUE(FindCreature(shot).has_value()) << "no face near the centre of " << out << "/pom.png";
  std::filesystem::copy_file(out + "/pom.png", ShotsDirectory() + "/preview.png",
                             std::filesystem::copy_options::overwrite_existing);

  QImageReader gif(QString::fromStdString(out + "/pom-sway.gif"));
  std::set<int> places;
  int frames = 0;
  QImage frame;
  while (gif.read(&frame)) {
    ++frames;
    if (const auto at = FindCreature(frame)) places.insert(at->x());
  }
  EXPECT_GE(frames, 10);
  // The creature shows in the frames, and at more than one place: it sways.
  EXPECT_GE(places.size(), 3u) << frames << " frames";
}

}  // namespace
