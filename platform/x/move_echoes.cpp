/*
 * Matches reported window positions against a queue of requested ones, searched oldest first.
 */
#include "platform/x/move_echoes.h"

#include <algorithm>

namespace pom::x {

void MoveEchoes::Asked(POINT at) {
  m_asked.push_back(at);
  if (m_asked.size() > kKept) m_asked.pop_front();
}

bool MoveEchoes::IsEcho(POINT at) {
  for (auto it = m_asked.begin(); it != m_asked.end(); ++it) {
    if (it->x == at.x && it->y == at.y) {
      // With A, B, A waiting, a report of A drops just the first one.
      m_asked.erase(m_asked.begin(), it + 1);
      return true;
    }
  }
  m_asked.clear();
  return false;
}

// Unlike IsEcho, leaves the queue untouched.
bool MoveEchoes::WasAsked(POINT at) const {
  return std::any_of(m_asked.begin(), m_asked.end(), [at](const POINT& p) { return p.x == at.x && p.y == at.y; });
}

}  // namespace pom::x
