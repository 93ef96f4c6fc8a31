/*
 * Turns a text into a QR symbol and draws it as SVG for the page. encode_qr has libqrencode build
 * the symbol and copies its modules into a QrSymbol, so the library's object is freed before
 * drawing starts. qr_svg then takes the scale from qr_picture and writes the dark modules into one
 * path. A failed encoding is explained through errno.
 */
#include "qr_code.hpp"

#include "command_arguments.hpp"
#include "commands.hpp"
#include "framework/os_error.hpp"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <qrencode.h>

namespace lumvo {

namespace {

// Counted in modules and added on both sides, whereas minimum_side is in pixels.
constexpr int quiet_zone = 4;
constexpr int minimum_side = 200;

struct QrcodeFree {
    void operator()(QRcode* code) const { QRcode_free(code); }
};
struct QrinputFree {
    void operator()(QRinput* input) const { QRinput_free(input); }
};

QRcode* encode_with_library(std::string_view text) {
    if (text.empty()) {
        // The string entry point refuses an empty text, but an input with no segment
        // is a valid version-1 symbol.
        std::unique_ptr<QRinput, QrinputFree> input(QRinput_new2(0, QR_ECLEVEL_M));
        return input ? QRcode_encodeInput(input.get()) : nullptr;
    }
    if (text.find('\0') != std::string_view::npos) {
        // The mode-choosing entry point reads a C string; a text with NUL bytes goes
        // whole in byte mode instead, which every scanner reads back the same.
        return QRcode_encodeData(static_cast<int>(text.size()),
                                 reinterpret_cast<const unsigned char*>(text.data()), 0,
                                 QR_ECLEVEL_M);
    }
    // A string_view need not end in NUL, which the C entry point relies on, hence the copy.
    const std::string terminated(text);
    // Mode hint 8 keeps Kanji mode out; case-sensitive keeps letters as they are.
    return QRcode_encodeString(terminated.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
}

void append_number(std::string& out, int number) {
    out += std::to_string(number);
}

} // namespace

framework::Result<QrSymbol> encode_qr(std::string_view text) {
    // Cleared first because successful calls leave errno alone: an old code would otherwise be
    // reported as the reason for this failure.
    errno = 0;
    std::unique_ptr<QRcode, QrcodeFree> code(encode_with_library(text));
    if (!code) {
        // libqrencode sets ERANGE when the input is too large for a symbol.
        if (errno == ERANGE) {
            return framework::Error{"data too long"};
        }
        if (errno == 0) {
            // Never "Success (os error 0)" for a failure.
            return framework::Error{"QR code could not be encoded"};
        }
        return framework::os_error(errno);
    }
    QrSymbol symbol;
    symbol.version = code->version;
    symbol.width = code->width;
    const std::size_t count = static_cast<std::size_t>(code->width) * code->width;
    symbol.dark.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        // The lowest bit of each library byte is the module's colour, 1 for dark; the higher bits
        // describe its role and must be masked off.
        symbol.dark[i] = (code->data[i] & 1) != 0;
    }
    return symbol;
}

QrPicture qr_picture(int symbol_width) {
    QrPicture picture;
    picture.modules = symbol_width + 2 * quiet_zone;
    // Division rounded up. A 21-module symbol has 29 modules with its border: (200 + 28) / 29
    // gives 7 pixels each and a side of 203, where 6 would give only 174.
    picture.module_size = std::max(1, (minimum_side + picture.modules - 1) / picture.modules);
    picture.side = picture.modules * picture.module_size;
    return picture;
}

std::string qr_svg(const QrSymbol& symbol) {
    const QrPicture picture = qr_picture(symbol.width);
    const std::string side = std::to_string(picture.side);
    const std::string size = std::to_string(picture.module_size);

    std::string out;
    out.reserve(256 + symbol.dark.size() * 16);
    out += R"(<?xml version="1.0" standalone="yes"?>)";
    out += R"(<svg xmlns="http://www.w3.org/2000/svg" version="1.1" width=")" + side +
           R"(" height=")" + side + R"(" viewBox="0 0 )" + side + " " + side +
           R"(" shape-rendering="crispEdges">)";
    out += R"(<rect x="0" y="0" width=")" + side + R"(" height=")" + side + R"(" fill="#ffffff"/>)";
    out += R"(<path fill="#000000" d=")";
    for (int row = 0; row < symbol.width; ++row) {
        for (int column = 0; column < symbol.width; ++column) {
            if (!symbol.dark[static_cast<std::size_t>(row) * symbol.width + column]) {
                continue;
            }
            // Lower-case h and v are relative, upper-case H and V absolute, so each square runs
            // back to its own start. With 7-pixel modules the top left one begins at 4 * 7 = 28
            // and is written "M28 28h7v7H28V28".
            const int x = (column + quiet_zone) * picture.module_size;
            const int y = (row + quiet_zone) * picture.module_size;
            out += 'M';
            append_number(out, x);
            out += ' ';
            append_number(out, y);
            out += 'h' + size + 'v' + size + 'H';
            append_number(out, x);
            out += 'V';
            append_number(out, y);
        }
    }
    out += R"("/></svg>)";
    return out;
}

namespace commands {

void generate_qr_code(framework::Invocation call) {
    auto data = CommandArguments("generate_qr_code", call).string("data");
    if (!data.has_value()) {
        return call.reject(data.error().message);
    }
    auto symbol = encode_qr(data.value());
    if (!symbol.has_value()) {
        return call.reject(symbol.error().message);
    }
    call.resolve(qr_svg(symbol.value()));
}

} // namespace commands

} // namespace lumvo
