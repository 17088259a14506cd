// The system tests' world: the headless backend (virtual clock, scripted user) and an
// application object, as the program has one.
#pragma once

#include <gtest/gtest.h>

#include "platform/headless/headless_backend.h"
#include "platform/win_app.h"
#include "tests/support/printers.h"

class SystemTest : public ::testing::Test {
 protected:
  pom::headless::HeadlessBackend ui;
  CWinApp app;
};
