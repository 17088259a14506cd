/*
 * Holds one process-wide drawing factor, 1 until set and never below 1.
 */
#include "platform/display_scale.h"

namespace pom {

namespace {

int g_scale = 1;

}  // namespace

int DisplayScale() { return g_scale; }
void SetDisplayScale(int factor) { g_scale = factor < 1 ? 1 : factor; }

}  // namespace pom
