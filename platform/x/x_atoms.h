// Atoms of one X connection, each interned once by name. Header only, with the replies of
// x_reply and the names of x_flags the X kit that the backend, the tests, the stress programs and
// the bench share without the toolkit. Provides: the atom of a name (XCB_NONE when the server gives none)
// and the name of an atom. Leaves out: interning many at once.
#pragma once

#include <xcb/xcb.h>

#include <cstring>
#include <map>
#include <string>

#include "platform/x/x_reply.h"

namespace pom::x {

// The atom of a name: one round trip each time.
inline xcb_atom_t InternAtom(xcb_connection_t* c, const char* name) {
  auto reply =
      Take(xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
  return reply ? reply->atom : XCB_NONE;
}

// The name of an atom; empty when the server knows none.
inline std::string AtomName(xcb_connection_t* c, xcb_atom_t atom) {
  auto reply = Take(xcb_get_atom_name_reply(c, xcb_get_atom_name(c, atom), nullptr));
  if (!reply) return std::string();
  return std::string(xcb_get_atom_name_name(reply.get()),
                     static_cast<std::size_t>(xcb_get_atom_name_name_length(reply.get())));
}

class XAtoms {
 public:
  XAtoms() = default;
  explicit XAtoms(xcb_connection_t* c) : m_c(c) {}
  // Starts over on another connection, whose atoms may differ.
  void Connect(xcb_connection_t* c) {
    m_c = c;
    m_atoms.clear();
  }
  xcb_atom_t operator()(const char* name) {
    auto it = m_atoms.find(name);
    if (it != m_atoms.end()) return it->second;
    return m_atoms[name] = InternAtom(m_c, name);
  }

 private:
  xcb_connection_t* m_c = nullptr;
  std::map<std::string, xcb_atom_t> m_atoms;
};

}  // namespace pom::x
