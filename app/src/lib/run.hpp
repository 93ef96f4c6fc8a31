#pragma once

namespace lumvo {

// Builds the application and hands the main thread to its event loop; returns the
// process exit code when the loop ends.
int run(int argc, char** argv);

} // namespace lumvo
