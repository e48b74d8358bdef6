#include <cstdio>
#include <cstdlib>

#include "trelo/core/core.h"

int main(int argc, char** argv) {
  const int status = trelo::core::Main(argc, argv);
  // The engine's tasks are never joined (the console reader may wait on
  // standard input), so the process ends without destroying the objects of
  // the libraries it links, which those tasks may still be using. The game's
  // own end (the profile, the log) is done by now.
  std::fflush(stdout);
  std::fflush(stderr);
  std::quick_exit(status);
}
