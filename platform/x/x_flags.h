// The numbers of the window-manager conventions that libxcb leaves unnamed: the ICCCM's hints
// and states, the Motif hints and the EWMH's state changes, by the names those conventions give
// them. Header only, part of the X kit (x_atoms).
#pragma once

#include <cstdint>

namespace pom::x {

// WM_HINTS: nine words, the first its flags.
inline constexpr int kWmHintsWords = 9;
inline constexpr uint32_t kInputHint = 1;
inline constexpr uint32_t kStateHint = 2;
// WM_HINTS' initial state and WM_STATE's state.
inline constexpr uint32_t kWithdrawnState = 0;
inline constexpr uint32_t kNormalState = 1;
inline constexpr uint32_t kIconicState = 3;

// WM_NORMAL_HINTS (WM_SIZE_HINTS): eighteen words, the first its flags.
inline constexpr int kSizeHintsWords = 18;
inline constexpr uint32_t kUserPosition = 1;
inline constexpr uint32_t kUserSize = 2;
inline constexpr uint32_t kProgramPosition = 4;
inline constexpr uint32_t kProgramSize = 8;
inline constexpr uint32_t kProgramMinSize = 16;
inline constexpr uint32_t kProgramMaxSize = 32;

// _MOTIF_WM_HINTS: five words (flags, functions, decorations, input mode, status).
inline constexpr int kMotifHintsWords = 5;
inline constexpr uint32_t kMotifDecorations = 2;

// _NET_WM_STATE client messages: the change, and who asks for it.
inline constexpr uint32_t kStateRemove = 0;
inline constexpr uint32_t kStateAdd = 1;
inline constexpr uint32_t kFromProgram = 1;
inline constexpr uint32_t kFromPager = 2;

}  // namespace pom::x
