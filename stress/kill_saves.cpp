// The save's atomicity seen from outside: the program is killed (SIGKILL) at random moments
// around the save of a confirmed settings dialog, again and again. After every kill po.x must
// hold exactly the settings from before the save or from after it. Kills that land inside the
// save show as the new file left beside po.x, not yet renamed over it. With "in-place", po.x
// has a second hard link, so that every save rewrites it where it is; the file must then read
// as the old settings or the new, as the program reads it: up to a zero byte, five lines.
//   pom_kill_saves [kills] [seed] [in-place]
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>

#include "stress/user.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::string SettingsText(int wait) {
  return "[ WaitTime ] =\r\n" + std::to_string(wait) + "\r\n\r\n[ WavFile ] =\r\n\r\n";
}

// Files the save writes beside po.x; one stays behind when a kill lands between write and rename.
int RemoveLeftovers(const std::string& directory) {
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator(directory)) {
    if (e.path().filename().string().rfind(".po.x.", 0) == 0) {
      std::filesystem::remove(e.path());
      ++n;
    }
  }
  return n;
}

// Starts the program, opens the settings dialog and types the wait; Return is left to the caller.
void TypeWait(StressUser& user, int wait) {
  user.StartProgram();
  // The first tick moves it off the origin; then it takes clicks.
  user.Session().WaitUntil([&] { return user.Creature() && user.Creature()->rect.left != 0; }, 5s);
  user.OpenSettings();
  user.Type(std::to_string(wait));
}

// Sends Return from a thread of its own, so that the caller can act while it is on its way.
// xdotool sleeps first: its own start-up varies by tens of milliseconds, its sleep hardly.
std::thread Confirm(StressUser& user) {
  return std::thread([&user] { user.Session().XDoTool("sleep 0.3 key Return"); });
}

// What the program reads of po.x: the text up to the first zero byte, and of that the five lines.
std::string AsTheProgramReadsIt(const std::string& bytes) {
  std::string text = bytes.substr(0, bytes.find('\0'));
  std::size_t end = 0;
  for (int line = 0; line < 5 && end != std::string::npos; ++line) {
    end = text.find("\r\n", end);
    if (end != std::string::npos) end += 2;
  }
  return end == std::string::npos ? text : text.substr(0, end);
}

}  // namespace

int main(int argc, char** argv) {
  const bool inPlace = argc > 1 && std::string(argv[argc - 1]) == "in-place";
  if (inPlace) --argc;
  const int kills = argc > 1 ? std::stoi(argv[1]) : 200;
  const unsigned seed = argc > 2 ? static_cast<unsigned>(std::stoul(argv[2])) : std::random_device{}();
  std::mt19937 random(seed);
  std::printf("kill loop: %d kills, seed %u%s\n", kills, seed, inPlace ? ", po.x rewritten in place" : "");
  std::fflush(stdout);
  try {
    XSession session(XSession::Options{.windowManager = true});
    StressUser user(session);
    const std::string poX = session.Dir().File("po.x");
    if (inPlace) {
      session.Dir().Write("po.x", SettingsText(0));
      if (::chmod(poX.c_str(), 0444) != 0 || ::link(poX.c_str(), session.Dir().File("po-link").c_str()) != 0) {
        throw std::runtime_error("cannot give po.x a second link");
      }
    }
    // Exactly the bytes replaced whole; in place, what the program reads.
    const auto seen = [&](const std::string& bytes) { return inPlace ? AsTheProgramReadsIt(bytes) : bytes; };

    // When the new settings are in place, measured without a kill.
    Clock::duration earliest = 1h, latest{};
    int wait = 1;
    for (int i = 0; i < 5; ++i, ++wait) {
      TypeWait(user, wait);
      const auto sent = Clock::now();
      std::thread confirm = Confirm(user);
      // Polled in a tight loop: the replacement is over within a millisecond or two.
      while (session.Dir().Read("po.x") != SettingsText(wait)) {
        if (Clock::now() - sent > 5s) throw std::runtime_error("a confirmed dialog saved nothing");
      }
      earliest = std::min(earliest, Clock::now() - sent);
      latest = std::max(latest, Clock::now() - sent);
      confirm.join();
      session.KillProgram(SIGKILL);
    }
    // Kills spread evenly from a little before the earliest save to a little after the latest.
    using us = std::chrono::microseconds;
    const long from = std::max<long>(0, std::chrono::duration_cast<us>(earliest).count() - 3000);
    const long to = std::chrono::duration_cast<us>(latest).count() + 3000;
    std::printf("saves in place %.1f to %.1f ms after the confirmation started; kills spread over %.1f to %.1f ms\n",
                std::chrono::duration<double, std::milli>(earliest).count(),
                std::chrono::duration<double, std::milli>(latest).count(), from / 1000.0, to / 1000.0);
    std::fflush(stdout);

    int old = 0, fresh = 0, inside = 0, writable = 0, broken = 0;
    std::uniform_int_distribution<long> delay(from, to);
    for (int k = 0; k < kills; ++k, ++wait) {
      const std::string before = session.Dir().Read("po.x");
      TypeWait(user, wait);
      std::thread confirm = Confirm(user);
      std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
      if (!session.ProgramRunning()) throw std::runtime_error("the program ended before the kill");
      session.KillProgram(SIGKILL);
      confirm.join();
      const std::string after = seen(session.Dir().Read("po.x"));
      if (inPlace && session.Dir().Read("po-link") != session.Dir().Read("po.x")) {
        ++broken;
        std::printf("kill %d: po.x is no longer the file of the other link\n", k);
      } else if (after == seen(before)) {
        ++old;
      } else if (after == SettingsText(wait)) {
        ++fresh;
        struct stat st;
        if (::stat(poX.c_str(), &st) == 0 && (st.st_mode & 0222) != 0) ++writable;
      } else {
        ++broken;
        std::printf("kill %d: po.x is neither the old nor the new settings: \"%s\"\n", k, after.c_str());
      }
      inside += RemoveLeftovers(session.Dir().Path());
    }
    std::printf(
        "kills %d: old settings %d, new settings %d (read-only not yet set %d), torn %d; "
        "kills inside the save (new file beside po.x) %d\n",
        kills, old, fresh, writable, broken, inside);
    return broken == 0 ? 0 : 1;
  } catch (const std::exception& e) {
    std::printf("kill loop stopped: %s\n", e.what());
    return 2;
  }
}
