// The built program at the end of a countdown whose WAV file lies on a share that has stopped
// answering (the tests' FUSE file system, stalled from the file's first byte, so that its header
// cannot be read): the creature comes back and sways on, the session bus answers, the menu opens
// and Stop sound and Exit work, all while the read still waits. Printed: how long the bus took.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "tests/support/roles.h"
#include "tests/support/stalled_share.h"
#include "tests/support/wave_file.h"
#include "tests/support/x_session.h"

namespace {

using namespace std::chrono_literals;

// Calls a method of the program's on the session's bus and waits for its reply, up to a few
// seconds; whether it came.
bool CallOnBus(const XSession& s, const std::string& method) {
  const std::string line = "DBUS_SESSION_BUS_ADDRESS='" + s.BusAddress() +
                           "' dbus-send --session --print-reply --reply-timeout=5000 --dest=org.pom.Pom /org/pom/Pom "
                           "org.pom.Pom." +
                           method + " >/dev/null 2>&1";
  return std::system(line.c_str()) == 0;
}

TEST(StalledFile, TheProgramAnswersWhileTheAlarmsHeaderReadWaits) {
#ifndef POM_STALL_FS
  GTEST_SKIP() << "built without libfuse";
#else
  XSession session(XSession::Options{.sessionBus = true});
  const WaveFormat f{2, 48000, 16};
  session.Dir().Write("source.wav", WaveFile(f, Samples(f, 1)));
  StalledShare share(POM_STALL_FS, session.Dir().File("source.wav"), 0, session.Dir().File("share"));
  if (!share.Mounted()) GTEST_SKIP() << "the file system does not mount here";
  session.Dir().Write("po.x", "[ WaitTime ] =\r\n1\r\n\r\n[ WavFile ] =\r\n" + share.Path() + "\r\n");
  session.XDoTool("mousemove 5 5");
  session.StartProgram({"SDL_AUDIODRIVER=dummy"});
  ASSERT_TRUE(session.WaitForRole(kCreature, 10s));
  ASSERT_TRUE(session.ChooseFromMenuOf(kCreature, "s", kSettings));
  // The dialog opens with po.x's wait and file; Enter is OK.
  session.XDoTool("key Return");
  ASSERT_TRUE(session.WaitUntil([&] { return !session.FindRole(kCreature); }, 5s)) << "no countdown";
  EXPECT_FALSE(share.Stalled()) << "the file was read before the alarm";

  const auto creature = session.WaitForRole(kCreature, 75s);
  ASSERT_TRUE(creature) << "no alarm";
  ASSERT_TRUE(share.WaitForStall(10s)) << "the alarm did not read its file";

  EXPECT_TRUE(session.WaitUntil(
      [&] {
        const auto now = session.FindRole(kCreature);
        return now && now->rect.left != creature->rect.left;
      },
      5s))
      << "the creature stopped swaying";
  const auto call = std::chrono::steady_clock::now();
  EXPECT_TRUE(CallOnBus(session, "Show")) << "the session bus got no answer";
  std::printf("the bus answered in %.1f ms\n",
              std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - call).count());
  ASSERT_TRUE(session.OpenMenuOf(kCreature)) << "the menu did not open";
  EXPECT_TRUE(session.ChooseFromTheOpenMenu("w")) << "Stop sound";
  ASSERT_TRUE(session.OpenMenuOf(kCreature)) << "the menu did not open after Stop sound";
  EXPECT_EQ(session.ChooseExitFromTheOpenMenu(), 0) << "Exit";
  EXPECT_TRUE(share.Stalled());
#endif
}

}  // namespace
