// Message tables: each window class lists the messages it handles, in order, with the member
// that handles each; dispatch walks the class's table, then its base's, and a message found in
// none gets the default handling. Entries are built by the ON_... macros below.
#pragma once

#include <type_traits>

#include "platform/constants.h"
#include "platform/geometry.h"
#include "platform/types.h"

class CCmdTarget;

namespace pom {

using MessageThunk = LRESULT (*)(CCmdTarget& target, WPARAM wParam, LPARAM lParam);

struct MessageEntry {
  UINT message;
  WORD code;  // notification code, for WM_COMMAND entries
  UINT id;    // command or control identifier, for WM_COMMAND entries
  MessageThunk call;
};

struct MessageMap {
  // A function rather than a pointer to the map, so the base's table is built when asked for and
  // static initialisation order does not matter.
  const MessageMap* (*base)();
  const MessageEntry* entries;  // ends with an entry whose call is null
};

// Left undefined, so that a handler that is not a non-const member function fails to compile.
template <class T>
struct MemberClass;
template <class C, class R, class... A>
struct MemberClass<R (C::*)(A...)> {
  using type = C;
};
// Gives the class that declares the handler: if OnTimer is inherited, &ThisClass::OnTimer has the
// base's member type, and ClassOf is that base.
template <auto F>
using ClassOf = typename MemberClass<decltype(F)>::type;

// The cast is unchecked: the target must really be an object of the handler's class, which holds
// when a table is used just for objects of its own class or a derived one.
template <auto F>
ClassOf<F>& Target(CCmdTarget& t) {
  return static_cast<ClassOf<F>&>(t);
}

inline CPoint PointOf(LPARAM l) { return CPoint(GET_X_LPARAM(l), GET_Y_LPARAM(l)); }

// F is a template argument, so the lambda captures nothing and can convert to the plain function
// pointer in MessageEntry.
template <auto F>
constexpr MessageEntry Command(UINT id, WORD code = 0) {
  return {WM_COMMAND, code, id, [](CCmdTarget& t, WPARAM, LPARAM) -> LRESULT {
            (Target<F>(t).*F)();
            return 0;
          }};
}

// The handler gets both raw parameters and its own result is returned, where Command and Void drop
// the parameters and answer 0.
template <auto F>
constexpr MessageEntry Message(UINT message) {
  return {message, 0, 0, [](CCmdTarget& t, WPARAM w, LPARAM l) -> LRESULT { return (Target<F>(t).*F)(w, l); }};
}

template <UINT Msg, auto F>
constexpr MessageEntry Void() {
  return {Msg, 0, 0, [](CCmdTarget& t, WPARAM, LPARAM) -> LRESULT {
            (Target<F>(t).*F)();
            return 0;
          }};
}

template <auto F>
constexpr MessageEntry Timer() {
  return {WM_TIMER, 0, 0, [](CCmdTarget& t, WPARAM w, LPARAM) -> LRESULT {
            (Target<F>(t).*F)(static_cast<UINT_PTR>(w));
            return 0;
          }};
}

template <auto F>
constexpr MessageEntry NcHitTest() {
  return {WM_NCHITTEST, 0, 0, [](CCmdTarget& t, WPARAM, LPARAM l) -> LRESULT {
            // Going through int keeps the sign: a UINT result of 0xFFFFFFFF becomes -1, not
            // 4294967295, where LRESULT has 64 bits.
            return static_cast<LRESULT>(static_cast<int>((Target<F>(t).*F)(PointOf(l))));
          }};
}

// Client pointer messages: key flags and the point in client coordinates.
template <UINT Msg, auto F>
constexpr MessageEntry Pointer() {
  return {Msg, 0, 0, [](CCmdTarget& t, WPARAM w, LPARAM l) -> LRESULT {
            (Target<F>(t).*F)(static_cast<UINT>(w), PointOf(l));
            return 0;
          }};
}

template <auto F>
constexpr MessageEntry QueryDragIcon() {
  return {WM_QUERYDRAGICON, 0, 0,
          [](CCmdTarget& t, WPARAM, LPARAM) -> LRESULT { return reinterpret_cast<LRESULT>((Target<F>(t).*F)()); }};
}

}  // namespace pom

// GetThisMessageMap is static so that a derived table can link to it without an object; the
// virtual GetMessageMap finds the table from the object's actual class. Members declared after the
// macro are protected until another access specifier.
#define DECLARE_MESSAGE_MAP()                          \
 protected:                                            \
  static const ::pom::MessageMap* GetThisMessageMap(); \
  const ::pom::MessageMap* GetMessageMap() const override;

// Opens a function body that END_MESSAGE_MAP has to close, with the ON_ entries between them. The
// member pointers are formed inside a member function, so the class's own handlers may be
// protected or private.
#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                             \
  const ::pom::MessageMap* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
  const ::pom::MessageMap* theClass::GetThisMessageMap() {                                 \
    using ThisClass [[maybe_unused]] = theClass;                                           \
    using TheBaseClass = baseClass;                                                        \
    static const ::pom::MessageEntry entries[] = {
// The null call marks the end of the table, which carries no length of its own.
#define END_MESSAGE_MAP()                                                           \
  { 0, 0, 0, nullptr }                                                              \
  }                                                                                 \
  ;                                                                                 \
  static const ::pom::MessageMap map = {&TheBaseClass::GetThisMessageMap, entries}; \
  return &map;                                                                      \
  }

// The trailing comma is part of each ON_ macro, so entries are written without separators.
#define ON_COMMAND(id, memberFxn) ::pom::Command<&ThisClass::memberFxn>(id),
#define ON_BN_CLICKED(id, memberFxn) ::pom::Command<&ThisClass::memberFxn>(id, BN_CLICKED),
#define ON_MESSAGE(message, memberFxn) ::pom::Message<&ThisClass::memberFxn>(message),
#define ON_WM_TIMER() ::pom::Timer<&ThisClass::OnTimer>(),
#define ON_WM_NCHITTEST() ::pom::NcHitTest<&ThisClass::OnNcHitTest>(),
#define ON_WM_DESTROY() ::pom::Void<WM_DESTROY, &ThisClass::OnDestroy>(),
#define ON_WM_PAINT() ::pom::Void<WM_PAINT, &ThisClass::OnPaint>(),
#define ON_WM_CLOSE() ::pom::Void<WM_CLOSE, &ThisClass::OnClose>(),
#define ON_WM_QUERYDRAGICON() ::pom::QueryDragIcon<&ThisClass::OnQueryDragIcon>(),
#define ON_WM_RBUTTONUP() ::pom::Pointer<WM_RBUTTONUP, &ThisClass::OnRButtonUp>(),
#define ON_WM_NCRBUTTONDOWN() ::pom::Pointer<WM_NCRBUTTONDOWN, &ThisClass::OnNcRButtonDown>(),

#define afx_msg
