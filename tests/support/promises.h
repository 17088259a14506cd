// The promises of the platform layer that the system relies on, as one table of scenarios run
// unchanged on every backend: each backend's world serves the loops, ends menus, boxes and file
// dialogs as a user would, and rests the pointer.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/geometry.h"

enum class Nested { Menu, Box, FileDialog };

class PromiseWorld {
 public:
  virtual ~PromiseWorld() = default;
  // Runs the body while the loops it opens are served (time passes, timers fire); past the
  // world's deadline it calls abort, which must make the body return.
  virtual void Run(const std::function<void()>& body, const std::function<void()>& abort) = 0;
  // Ends the innermost menu, message box or file dialog without a choice.
  virtual void Dismiss(Nested what) = 0;
  // Puts the pointer there and leaves it, as a program warping it does.
  virtual void RestPointer(POINT at) = 0;
  // Moves the pointer there as a pointing device does.
  virtual void MovePointer(POINT at) = 0;
  // Whether the window a stacks above b; null stands for the innermost menu, box or file dialog.
  virtual bool Above(HWND a, HWND b) = 0;
  // Whether the window (null: the innermost menu, box or file dialog) has the keyboard.
  virtual bool HasFocus(HWND w) = 0;
  // Runs f once, from no window's message, when the milliseconds have passed.
  virtual void Later(int milliseconds, std::function<void()> f) = 0;
};

struct Promise {
  const char* name;
  // What went wrong, empty when the promise held.
  std::string (*check)(PromiseWorld& world);
};

const std::vector<Promise>& Promises();

inline void PrintTo(const Promise& promise, std::ostream* os) { *os << promise.name; }
