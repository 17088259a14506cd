// A media layer for the system tests: it records every call, keeps its devices open until they
// are closed, and fails the next call of a kind with a code it is given. Installed while it lives.
#pragma once

#include <algorithm>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "platform/mci.h"

class FakeMedia : public pom::MediaBackend {
 public:
  enum class Op { Open, Play, Close };
  struct Call {
    Op op;
    MCIDEVICEID device;  // Open: the identifier it gave, 0 when it failed
    std::string path;
    HWND notify;
    bool operator==(const Call&) const = default;
  };

  FakeMedia() { pom::SetMediaBackend(this); }
  ~FakeMedia() override { pom::SetMediaBackend(nullptr); }

  // A later call of this kind fails with error; failures queued for one kind are used in order.
  void FailNext(Op op, MCIERROR error) { m_failures[op].push_back(error); }

  MCIERROR Open(LPCSTR path, MCIDEVICEID* device) override {
    const MCIERROR error = TakeFailure(Op::Open);
    const MCIDEVICEID id = error ? 0 : nextId++;
    calls.push_back({Op::Open, id, path, nullptr});
    if (error) return error;
    open.push_back(id);
    *device = id;
    return 0;
  }
  MCIERROR Play(MCIDEVICEID device, HWND notify) override {
    calls.push_back({Op::Play, device, {}, notify});
    if (const MCIERROR error = TakeFailure(Op::Play)) return error;
    return IsOpen(device) ? 0 : MCIERR_INVALID_DEVICE_ID;
  }
  MCIERROR Close(MCIDEVICEID device) override {
    calls.push_back({Op::Close, device, {}, nullptr});
    if (const MCIERROR error = TakeFailure(Op::Close)) return error;
    if (!IsOpen(device)) return MCIERR_INVALID_DEVICE_ID;
    std::erase(open, device);
    return 0;
  }
  bool ErrorText(MCIERROR error, std::string* text) override {
    const auto it = texts.find(error);
    if (it == texts.end()) return false;
    *text = it->second;
    return true;
  }

  bool IsOpen(MCIDEVICEID device) const { return std::find(open.begin(), open.end(), device) != open.end(); }

  std::map<MCIERROR, std::string> texts;
  std::vector<Call> calls;
  std::vector<MCIDEVICEID> open;
  MCIDEVICEID nextId = 1;

 private:
  MCIERROR TakeFailure(Op op) {
    auto& queue = m_failures[op];
    if (queue.empty()) return 0;
    const MCIERROR error = queue.front();
    queue.pop_front();
    return error;
  }

  std::map<Op, std::deque<MCIERROR>> m_failures;
};
