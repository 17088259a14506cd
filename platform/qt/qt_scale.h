// The whole-number display factor as the Qt backend chooses it: from the program's own setting,
// the toolkit's scale variable, or the desktop's X font resolution. Provides the choice alone;
// applying it to the toolkit is the entry's (qt_entry.cpp).
#pragma once

namespace pom::qt {

// POM_SCALE if it holds a whole number from 1 to 8, else QT_SCALE_FACTOR rounded, else the
// X resource Xft.dpi over 96, a half rounding down (144 dpi stays 1, 192 dpi is 2). Null or
// unusable values are skipped; the result is at least 1.
int ChooseDisplayScale(const char* pomScale, const char* qtScaleFactor, int xftDpi);

// The Xft.dpi value in the text of the RESOURCE_MANAGER property, or 0.
int XftDpiFromResources(const char* resources);

}  // namespace pom::qt
