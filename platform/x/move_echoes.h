// Tells the reports of our own moves from the window manager's placements. A window's new
// position comes back from the server or the toolkit some time after it was asked for, and
// several moves may be on the way at once; a reported position that was not asked for is the
// window manager's placement, which the program must hear of.
#pragma once

#include <cstddef>
#include <deque>

#include "platform/geometry.h"

namespace pom::x {

class MoveEchoes {
 public:
  // A position asked for, whose report is still to come. Only the latest ones are kept, so that
  // reports that never come cannot pile up.
  void Asked(POINT at);
  // True when a reported position is the echo of one asked for: it and every older one are
  // forgotten. False for a placement by someone else: the moves still on the way were overtaken,
  // so none is awaited any more.
  bool IsEcho(POINT at);
  bool Awaiting() const { return !m_asked.empty(); }
  // Whether the position is one asked for whose report is still to come.
  bool WasAsked(POINT at) const;
  // How many asked positions have had no report yet.
  std::size_t Unanswered() const { return m_asked.size(); }

  static constexpr std::size_t kKept = 64;

 private:
  std::deque<POINT> m_asked;  // oldest first
};

}  // namespace pom::x
