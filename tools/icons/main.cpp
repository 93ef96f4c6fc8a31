// Draws the application mark and writes every image made from it:
//   <web public folder>/logo.png          512 x 512, the page's logo and the tray image
//   <icons folder>/32x32.png, 128x128.png, 128x128@2x.png, icon.icns, icon.ico
//   <icons folder>/window-icon-32x32.rgba 32 x 32 straight RGBA, the default window icon
// The outputs are committed; the icon test draws them again and compares byte for byte.
//
// Usage: lumvo-icon-generator <web public folder> <icons folder>

#include "containers.hpp"
#include "mark.hpp"

#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>

namespace {

constexpr std::string_view software = "lumvo-icon-generator";

// Below this size the two cuts would be narrower than a pixel and only blur the figure.
constexpr int smallest_size_with_cuts = 64;

icons::Bytes png_of_size(int size) {
    icons::Cuts cuts = size >= smallest_size_with_cuts ? icons::Cuts::Drawn : icons::Cuts::Left;
    return icons::encode_png(icons::draw_mark(size, cuts), size, software);
}

void write(const std::filesystem::path& path, const icons::Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: lumvo-icon-generator <web public folder> <icons folder>\n";
        return 1;
    }
    try {
        const std::filesystem::path public_dir = argv[1];
        const std::filesystem::path icons_dir = argv[2];
        std::filesystem::create_directories(public_dir);
        std::filesystem::create_directories(icons_dir);

        write(public_dir / "logo.png", png_of_size(512));
        write(icons_dir / "32x32.png", png_of_size(32));
        write(icons_dir / "128x128.png", png_of_size(128));
        write(icons_dir / "128x128@2x.png", png_of_size(256));
        write(icons_dir / "window-icon-32x32.rgba", icons::draw_mark(32, icons::Cuts::Left));

        write(icons_dir / "icon.ico", icons::make_ico({{16, png_of_size(16)},
                                                       {24, png_of_size(24)},
                                                       {32, png_of_size(32)},
                                                       {48, png_of_size(48)},
                                                       {64, png_of_size(64)},
                                                       {256, png_of_size(256)}}));
        write(icons_dir / "icon.icns",
              icons::make_icns({{{'i', 'c', 'p', '4'}, png_of_size(16)},
                                {{'i', 'c', 'p', '5'}, png_of_size(32)},
                                {{'i', 'c', '1', '1'}, png_of_size(32)},
                                {{'i', 'c', '1', '2'}, png_of_size(64)},
                                {{'i', 'c', '0', '7'}, png_of_size(128)},
                                {{'i', 'c', '1', '3'}, png_of_size(256)},
                                {{'i', 'c', '0', '8'}, png_of_size(256)},
                                {{'i', 'c', '1', '4'}, png_of_size(512)},
                                {{'i', 'c', '0', '9'}, png_of_size(512)},
                                {{'i', 'c', '1', '0'}, png_of_size(1024)}}));
    } catch (const std::exception& error) {
        std::cerr << "lumvo-icon-generator: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
