// What the program's own X connection hands each event to: the window the event is about.
#pragma once

#include <xcb/xcb.h>

namespace pom::x {

class XEventTarget {
 public:
  virtual void Handle(const xcb_generic_event_t* event) = 0;

 protected:
  ~XEventTarget() = default;
};

}  // namespace pom::x
