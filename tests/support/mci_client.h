// Playing through mciSendCommand as the player does, to a window of the program that keeps the
// completion notices it gets.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/constants.h"
#include "platform/dispatch.h"
#include "platform/mci.h"
#include "platform/window_core.h"
#include "platform/wnd.h"

class NoticeWindow : public CWnd {
 public:
  NoticeWindow() {
    pom::RegisterWindow(&m_record);
    Attach(&m_record);
  }
  // The handle is let go while m_record still exists: members are destroyed before the CWnd base
  // is.
  ~NoticeWindow() override {
    Detach();
    pom::UnregisterWindow(&m_record);
  }
  // Answers 0 to every message and passes none on to CWnd. In a kept pair the first value is the
  // notify flag, the second the device.
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == MM_MCINOTIFY) notices.emplace_back(wParam, lParam);
    return 0;
  }

  std::vector<std::pair<WPARAM, LPARAM>> notices;

 private:
  HWND__ m_record;
};

struct MciClient {
  MCIERROR Open(const std::string& path, MCIDEVICEID* device) const {
    MCI_OPEN_PARMS open{};
    open.lpstrElementName = path.c_str();
    const MCIERROR error = mciSendCommand(0, MCI_OPEN, MCI_OPEN_ELEMENT, reinterpret_cast<DWORD_PTR>(&open));
    *device = open.wDeviceID;
    return error;
  }
  MCIERROR Play(MCIDEVICEID device) const {
    MCI_PLAY_PARMS play{};
    // MCI_NOTIFY takes its target from dwCallback, so the completion goes to this client's window,
    // where PumpUntilNotice looks for it.
    play.dwCallback = reinterpret_cast<DWORD_PTR>(window.GetSafeHwnd());
    return mciSendCommand(device, MCI_PLAY, MCI_NOTIFY, reinterpret_cast<DWORD_PTR>(&play));
  }
  static MCIERROR Close(MCIDEVICEID device) { return mciSendCommand(device, MCI_CLOSE, 0, 0); }
  static std::string Text(MCIERROR error) {
    char buffer[256];
    return mciGetErrorString(error, buffer, sizeof buffer) ? buffer : "(no text)";
  }

  static void PumpPosted() {
    // Goes on until DispatchOnePosted returns false, so a message posted while another is handled
    // goes out in the same call.
    while (pom::DispatchOnePosted()) {
    }
  }
  // Delivers what is posted until the condition holds; false if it does not within the time.
  static bool PumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      // Pumping and the check come before the clock, so even a zero timeout delivers what is
      // waiting and tests the condition once.
      PumpPosted();
      if (condition()) return true;
      if (std::chrono::steady_clock::now() >= end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  // The wait removes no notice: after a first one, the next wait returns at once unless the caller
  // has cleared the list.
  bool PumpUntilNotice(std::chrono::milliseconds timeout) {
    return PumpUntil([this] { return !window.notices.empty(); }, timeout);
  }

  NoticeWindow window;
};
