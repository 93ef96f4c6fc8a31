#pragma once

#include "framework/platform/services.hpp"
#include "framework/runtime.hpp"

namespace lumvo {

// What the native commands work with. Cheap to copy: every task takes its own copy, so
// a command never depends on anything the dispatcher holds.
struct CommandEnvironment {
    framework::Runtime& runtime; // lives as long as the application
    framework::platform::Services services;
};

} // namespace lumvo
