// SPDX-License-Identifier: Apache-2.0
// A probe of the phone's own machine that misbehaves there, as verify must tell: it crashes
// (PROBE_CRASHES), or kills every process it may, the phone's shell among them.
#include <signal.h>
#include <unistd.h>

int main(void) {
#ifdef PROBE_CRASHES
  raise(SIGSEGV);
#else
  kill(-1, SIGKILL);
#endif
  return 0;
}
