/*
 * Remembers the program's one resource set and finds entries in it by number with a linear scan.
 * Before SetProgramResources is called, lookups search an empty set and return null.
 */
#include "platform/resources.h"

namespace pom {

namespace {

// Constant-initialised, so that a set handed over during the program's start is never lost.
const ResourceSet* g_set = nullptr;

template <class T>
const T* ById(std::span<const T* const> list, UINT id) {
  for (const T* item : list) {
    if (item->id == id) return item;
  }
  return nullptr;
}

// Image lists hold the entries themselves, so the result points into the program's own array.
const ImageResource* ImageById(std::span<const ImageResource> list, UINT id) {
  for (const ImageResource& item : list) {
    if (item.id == id) return &item;
  }
  return nullptr;
}

}  // namespace

// Only the address is kept, so passing a temporary would leave it dangling.
void SetProgramResources(const ResourceSet& set) { g_set = &set; }

const ResourceSet& ProgramResources() {
  static const ResourceSet kNone{};
  return g_set ? *g_set : kNone;
}

const DialogTemplate* FindDialogTemplate(UINT id) { return ById(ProgramResources().dialogs, id); }
const MenuTemplate* FindMenuTemplate(UINT id) { return ById(ProgramResources().menus, id); }
const ImageResource* FindBitmap(UINT id) { return ImageById(ProgramResources().bitmaps, id); }
const ImageResource* FindIcon(UINT id) { return ImageById(ProgramResources().icons, id); }

}  // namespace pom
