// The media output's libraries are loaded at their first use, not at start.
// Provides: the load of a library by its name, kept loaded to the end of the process; the look-up
// of its functions by name; whether it is loaded yet. A library that does not load, or lacks a
// function, is not told here: the play or the opening that needed it fails, and its box tells the
// user, as what a box shows is not told on the standard error too.
// Leaves out unloading: what the libraries start lives in them to the end.
#pragma once

#include <dlfcn.h>

namespace pom::sdl {

// The library, or null when it does not load.
void* OpenLibrary(const char* name);
// Whether the library is loaded in this process.
bool LibraryLoaded(const char* name);

template <typename F>
bool Find(void* library, const char* name, F* function) {
  *function = reinterpret_cast<F>(dlsym(library, name));
  return *function != nullptr;
}

// Loads the library and has bind look up its functions (with Find); the functions, or null when
// the library does not load or lacks one. Called once for each set of functions.
template <typename Functions>
const Functions* LoadFunctions(const char* name, bool (*bind)(void* library, Functions* f)) {
  void* library = OpenLibrary(name);
  if (!library) return nullptr;
  static Functions f;
  return bind(library, &f) ? &f : nullptr;
}

}  // namespace pom::sdl
