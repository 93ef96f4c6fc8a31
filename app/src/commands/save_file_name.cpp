#include "save_file_name.hpp"

#include <nlohmann/json.hpp>
#include <string>

namespace lumvo {

framework::Result<void> check_bare_file_name(std::string_view name) {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos) {
        // Quoted as a JSON string, so an empty name or one with control characters is
        // still visible in the text.
        const std::string shown =
            nlohmann::json(std::string(name))
                .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        return framework::Error{"not a bare file name: " + shown};
    }
    return framework::ok();
}

} // namespace lumvo
