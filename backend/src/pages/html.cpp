/*
 * Wraps markup in the site's common page frame and escapes plain text for it.
 */
#include "pages/html.hpp"

#include "util/markup.hpp"

namespace lumvo::backend::html {

std::string escape(std::string_view text) {
    return escape_markup(text);
}

std::string page(std::string_view title, std::string_view body) {
    // The title is escaped here but the body goes in as it is, so callers escape the values they
    // put into it.
    return "<!doctype html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
           escape(title) +
           " · Lumvo</title>\n<link rel=\"stylesheet\" href=\"/assets/site.css\">\n</head>\n"
           "<body>\n<main>\n" +
           std::string(body) + "\n</main>\n</body>\n</html>\n";
}

} // namespace lumvo::backend::html
