// The game's start-up: what the `trelo` executable runs.
//
//   int main(int argc, char** argv) { return trelo::core::Main(argc, argv); }
//
// Main reads the build information, parses the command line (one option,
// --cpuprofile FILE, "write cpu profile to file", also taken with one dash as
// -cpuprofile FILE), starts CPU profiling when
// asked, registers the console command "stopProf", reads "vorn.config" from
// the working folder, plugs the embedded asset archive into the engine's
// file access, fixes the aspect ratio at 1.333, installs the loading
// animation and the six-level draw stack, registers the scenes and runs the
// engine from "setup". It returns 0 once the window's life has ended (the
// profile, if any, completed), or 1 at once after printing a dated line on
// standard error when the profile file cannot be made, profiling cannot
// start, the configuration cannot be read or decoded, or the loading
// animation cannot be loaded.
#pragma once

namespace trelo::core {

int Main(int argc, char** argv);

}  // namespace trelo::core
