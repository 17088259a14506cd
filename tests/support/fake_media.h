// A media layer for system tests: it records each call, plays nothing, and can be told to fail
// the next call of one kind with a given code.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/mci.h"

class FakeMedia : public pom::MediaBackend {
 public:
  enum class Call { Open, Play, Close };
  struct Record {
    Call call;
    std::string path;
    MCIDEVICEID device;
  };

  FakeMedia() { pom::SetMediaBackend(this); }
  ~FakeMedia() override { pom::SetMediaBackend(nullptr); }

  std::vector<Record> calls;
  std::map<Call, MCIERROR> failNext;
  std::map<MCIERROR, std::string> texts{{MCIERR_FILE_NOT_FOUND, "ファイルが見つかりません。"}};
  std::vector<MCIDEVICEID> open;  // devices not closed yet

  MCIERROR Open(LPCSTR path, MCIDEVICEID* device) override {
    calls.push_back({Call::Open, path, 0});
    if (MCIERROR e = Take(Call::Open)) return e;
    *device = m_next++;
    open.push_back(*device);
    return 0;
  }
  MCIERROR Play(MCIDEVICEID device, HWND) override {
    calls.push_back({Call::Play, "", device});
    return Take(Call::Play);
  }
  MCIERROR Close(MCIDEVICEID device) override {
    calls.push_back({Call::Close, "", device});
    if (MCIERROR e = Take(Call::Close)) return e;
    std::erase(open, device);
    return 0;
  }
  bool ErrorText(MCIERROR error, std::string* text) override {
    auto it = texts.find(error);
    if (it == texts.end()) return false;
    *text = it->second;
    return true;
  }

 private:
  MCIERROR Take(Call call) {
    auto it = failNext.find(call);
    if (it == failNext.end()) return 0;
    const MCIERROR e = it->second;
    failNext.erase(it);
    return e;
  }
  MCIDEVICEID m_next = 1;
};
