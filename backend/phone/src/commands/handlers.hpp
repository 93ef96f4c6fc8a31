#pragma once

#include "commands.hpp"
#include "commands/phone.hpp"

#include <lumvo_server/result.hpp>

// One function a sub-command, each file one group; commands.cpp maps the names to them.
namespace lumvo::phone::handlers {

using lumvo::Result;

// account.cpp: the account and its devices.
Result<void> signup(Phone& phone, const Arguments& args);
Result<void> signin(Phone& phone, const Arguments& args);
Result<void> register_device(Phone& phone, const Arguments& args);
Result<void> devices(Phone& phone, const Arguments& args);
Result<void> identity(Phone& phone, const Arguments& args);

// pairing.cpp
Result<void> approve(Phone& phone, const Arguments& args);

// send.cpp
Result<void> send(Phone& phone, const Arguments& args);

// receive.cpp
Result<void> receive(Phone& phone, const Arguments& args);

// presence.cpp: the account's presence channel and the device rows it stands for.
Result<void> presence(Phone& phone, const Arguments& args);
Result<void> revoke(Phone& phone, const Arguments& args);
Result<void> last_seen(Phone& phone, const Arguments& args);

// local_crypto.cpp: envelopes and file encryption on this phone alone, no service involved.
Result<void> seal(Phone& phone, const Arguments& args);
Result<void> open(Phone& phone, const Arguments& args);
Result<void> encrypt_file(Phone& phone, const Arguments& args);
Result<void> decrypt_file(Phone& phone, const Arguments& args);

} // namespace lumvo::phone::handlers
