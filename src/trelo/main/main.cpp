#include "trelo/core/core.h"

int main(int argc, char** argv) {
  return trelo::core::Main(argc, argv);
}
