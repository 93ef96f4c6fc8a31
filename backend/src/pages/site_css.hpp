/*
 * Keeps the pages' style sheet in the program as a constant, so serving it needs no file on disk.
 */
#pragma once

#include <string_view>

namespace lumvo::backend {

// The raw string ends at its closing css delimiter, so quotes and parentheses can stand in the
// rules unescaped. Canvas, CanvasText and GrayText are system colours that follow the light or
// dark scheme; fixed colours such as the button's stay the same in both.
inline constexpr std::string_view site_css =
    R"css(:root { color-scheme: light dark; font-family: system-ui, sans-serif; }
body { margin: 0; display: flex; justify-content: center; background: Canvas; color: CanvasText; }
main { width: min(26rem, 100% - 2rem); padding: 2rem 0; line-height: 1.5; }
h1 { font-size: 1.5rem; margin: 0 0 1rem; }
form { display: grid; gap: 0.75rem; }
label { display: grid; gap: 0.25rem; font-weight: 600; }
input { font: inherit; padding: 0.5rem; border: 1px solid GrayText; border-radius: 0.375rem; }
button, .button { font: inherit; padding: 0.6rem 1rem; border: 0; border-radius: 0.375rem;
  background: #2f5bd3; color: #fff; text-decoration: none; text-align: center; cursor: pointer; }
button:focus-visible, .button:focus-visible, input:focus-visible, a:focus-visible {
  outline: 3px solid #f5a623; outline-offset: 2px; }
.error { border-left: 4px solid #c62828; padding: 0.5rem 0.75rem; background: #c628281a; }
.note { color: GrayText; font-size: 0.9rem; }
code { word-break: break-all; }
)css";

} // namespace lumvo::backend
