#pragma once

#include "command_environment.hpp"
#include "framework/invocation.hpp"

// The seven native commands. Each runs as a task of its own on a runtime worker,
// reads its arguments, does its work and answers its call exactly once.
namespace lumvo::commands {

void copy_to_clipboard(const CommandEnvironment& environment, framework::Invocation call);
void read_clipboard(const CommandEnvironment& environment, framework::Invocation call);
void show_notification(const CommandEnvironment& environment, framework::Invocation call);
// Reads nothing of the call: only its reply channel reaches the command.
void get_device_info(framework::platform::HostInfo& host, framework::Responder& responder);
void generate_qr_code(framework::Invocation call);
void save_file(const CommandEnvironment& environment, framework::Invocation call);
void open_file(const CommandEnvironment& environment, framework::Invocation call);

} // namespace lumvo::commands
