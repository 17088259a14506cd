// The platform layer's promises on the headless backend: the loops are served by ticking the
// virtual clock, and the user's Escape is a script step.
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/headless/headless_backend.h"
#include "tests/support/promises.h"

namespace {

using pom::headless::HeadlessBackend;
using pom::headless::ScriptError;

class HeadlessWorld : public PromiseWorld {
 public:
  void Run(const std::function<void()>& body, const std::function<void()>& abort) override {
    m_abort = abort;
    Pump();
    body();
    m_done = true;
  }
  void Dismiss(Nested what) override {
    if (what == Nested::Menu) ui.DismissMenu();
    if (what == Nested::Box) ui.AnswerBox(IDOK);
    if (what == Nested::FileDialog) ui.CancelFile();
  }
  void RestPointer(POINT at) override { ui.cursor = at; }
  void MovePointer(POINT at) override { ui.cursor = at; }
  bool Above(HWND a, HWND b) override {
    // A menu, box or file dialog is the newest window, above every other.
    if (!a) return ui.LoopDepth() > 0 && ui.Innermost() != pom::headless::LoopKind::Dialog;
    return ui.StacksAbove(a, b);
  }
  bool HasFocus(HWND w) override { return ui.focused == w; }
  void Later(int milliseconds, std::function<void()> f) override {
    m_later.emplace_back(ui.now + milliseconds, std::move(f));
  }

  HeadlessBackend ui;

 private:
  // One tick of 10 ms for each idle turn of the innermost loop, up to a deadline of 60 s.
  void Pump() {
    ui.Then([this] {
      if (m_done) return;
      if (++m_turns == 6000) m_abort();
      if (m_turns > 7000) throw ScriptError("the scenario's loops did not end");
      if (m_turns < 6000) ui.Tick(1);
      RunLater();
      Pump();
    });
  }

  // What is due by now, as a step of its own.
  void RunLater() {
    for (std::size_t i = 0; i < m_later.size(); ++i) {
      if (m_later[i].first > ui.now) continue;
      ui.Then(std::move(m_later[i].second));
      m_later.erase(m_later.begin() + static_cast<std::ptrdiff_t>(i--));
    }
  }

  std::vector<std::pair<std::int64_t, std::function<void()>>> m_later;
  std::function<void()> m_abort;
  int m_turns = 0;
  bool m_done = false;
};

class PromiseOnHeadless : public ::testing::TestWithParam<Promise> {};

TEST_P(PromiseOnHeadless, Holds) {
  HeadlessWorld world;
  EXPECT_EQ(GetParam().check(world), "") << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Table, PromiseOnHeadless, ::testing::ValuesIn(Promises()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
