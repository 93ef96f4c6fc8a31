/*
 * Declares the factory that hands out the GTK back end as a plain Backend.
 */
#pragma once

#include "platform/backend.hpp"

#include <memory>

namespace framework::platform {

std::unique_ptr<Backend> make_gtk_backend();

} // namespace framework::platform
