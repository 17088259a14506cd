// Resource data as the program ships it: dialog templates in dialog units, menus, images and
// the version block. The program hands its set to the layer at start, as an executable carries
// its resource section; the layer knows no program's resources of its own.
#pragma once

#include <cstddef>
#include <span>

#include "platform/types.h"

namespace pom {

struct DialogControl {
  int id;                 // -1 for controls without a number of their own
  const char* className;  // "button", "edit" or "static"
  const char* text;       // UTF-8, as resource texts are Unicode
  UINT imageId;           // icon or bitmap shown by number (SS_ICON, SS_BITMAP), else 0
  short x, y, cx, cy;     // dialog units
  DWORD style;
  DWORD exStyle;
};

struct DialogFont {
  int pointSize;
  const char* face;  // UTF-8
  int weight;
  bool italic;
  int charset;
};

struct DialogTemplate {
  UINT id;
  bool extended;
  DWORD style;
  DWORD exStyle;
  short x, y, cx, cy;  // dialog units
  const char* caption;
  DialogFont font;
  std::span<const DialogControl> controls;
  // A client size in pixels for a window whose dialog units are not converted; 0 converts them.
  int pixelWidth = 0;
  int pixelHeight = 0;
};

struct MenuItemTemplate {
  UINT id;           // command, 0 for separators and popups
  const char* text;  // UTF-8; null for a separator
  UINT flags;        // MF_SEPARATOR, MF_POPUP
  std::span<const MenuItemTemplate> popup;
};

struct MenuTemplate {
  UINT id;
  std::span<const MenuItemTemplate> items;
};

struct ImageResource {
  UINT id;
  std::span<const unsigned char> bytes;  // a whole .bmp or .ico file
};

struct VersionString {
  const char* key;
  const char* value;  // UTF-8
};

struct VersionBlock {
  WORD fileVersion[4];
  WORD productVersion[4];
  DWORD flagsMask, flags, os, fileType, fileSubtype;
  const char* stringBlockKey;
  std::span<const VersionString> strings;
  WORD language, codepage;
};

struct ResourceSet {
  std::span<const DialogTemplate* const> dialogs;
  std::span<const MenuTemplate* const> menus;
  std::span<const ImageResource> bitmaps;
  std::span<const ImageResource> icons;
  const VersionBlock* version;
};

// The program's set, handed over before anything looks a resource up; the set stays alive.
void SetProgramResources(const ResourceSet& set);
// The set handed over, or an empty one.
const ResourceSet& ProgramResources();

const DialogTemplate* FindDialogTemplate(UINT id);
const MenuTemplate* FindMenuTemplate(UINT id);
const ImageResource* FindBitmap(UINT id);
const ImageResource* FindIcon(UINT id);

}  // namespace pom
