/*
 * Checks the QR code command from both ends: external programs read the symbol back, and string
 * comparisons pin the exact form of the SVG. The fixture sends text through the command and passes
 * the resulting document to a renderer and a scanner by way of temporary files. Other tests cover
 * the capacity limit and the arithmetic that picks a module size. The scanning test needs
 * rsvg-convert and zbarimg on the search path.
 */
#include "command_test_support.hpp"
#include "commands/qr_code.hpp"
#include "run_program.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>

namespace lumvo::testing {
namespace {

using nlohmann::json;

class QrCodeCommand : public ::testing::Test {
  protected:
    Answer generate(const std::string& data) {
        return call_command(m_environment, "generate_qr_code", {{"data", data}});
    }

    // Rasterises the document with librsvg and reads the symbol back with zbar, two
    // programs that share nothing with the encoder.
    std::string scan(const std::string& svg) {
        // The process id keeps test processes that run at the same time out of each other's files.
        const auto folder =
            std::filesystem::temp_directory_path() / ("lumvo-qr-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        const auto svg_file = folder / "code.svg";
        const auto png_file = folder / "code.png";
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the renderer opens it.
        std::ofstream(svg_file, std::ios::binary) << svg;
        const auto rendered = run_program(
            {"rsvg-convert", "--zoom", "4", "-o", png_file.string(), svg_file.string()});
        EXPECT_EQ(rendered.exit_status, 0);
        // Binary mode keeps zbar from converting the character set, so the output can be compared
        // byte for byte, including NUL and multi-byte text.
        const auto scanned =
            run_program({"zbarimg", "--quiet", "--raw", "-Sbinary", png_file.string()});
        // The folder goes before the exit status is checked and holds nothing that is needed
        // later, since the scanned text is already in memory.
        std::filesystem::remove_all(folder);
        EXPECT_EQ(scanned.exit_status, 0) << "zbarimg found no symbol";
        return scanned.output;
    }

    // The environment is built from the two members above it, so they must stay declared first:
    // members are initialised in order of declaration.
    ThreadRuntime m_runtime;
    RecordedServices m_recorded;
    CommandEnvironment m_environment{m_runtime, m_recorded.services()};
};

// Reads a whole-number attribute of the opening svg tag; [^>]* keeps the match inside that tag, so
// the width of the background rect is not picked up. Gives -1 when the attribute is absent.
int attribute(const std::string& svg, const std::string& name) {
    std::smatch match;
    const std::regex pattern("<svg [^>]*" + name + "=\"([0-9]+)\"");
    return std::regex_search(svg, match, pattern) ? std::stoi(match[1]) : -1;
}

TEST_F(QrCodeCommand, ScannersReadTheTextBack) {
    // The long entries are the largest that fit: 2331 letters or 5596 digits, since digits pack
    // more tightly. The last one is built with an explicit length because a NUL would otherwise
    // end the text early.
    const std::string cases[] = {
        "lumvo://p?c=8f3a1c2e-77b0-4c1e-9d51-0a6f2b9c4e11",
        "HELLO WORLD 0123456789",
        "caf\xC3\xA9 \xE2\x82\xAC 100 \xD0\xBC\xD0\xB8\xD1\x80 \xE6\xBC\xA2\xE5\xAD\x97",
        std::string(2331, 'a'),
        std::string(5596, '7'),
        std::string("nul\0inside", 11),
    };
    for (const auto& data : cases) {
        SCOPED_TRACE(data.substr(0, 40) + " (" + std::to_string(data.size()) + " bytes)");
        const Answer answer = generate(data);
        ASSERT_TRUE(answer.resolved) << answer.value;
        EXPECT_EQ(scan(answer.value.get<std::string>()), data);
    }
}

TEST_F(QrCodeCommand, RefusesTextBeyondTheLargestSymbol) {
    // One character past each limit. The command must reject the text rather than cut it short.
    for (const auto& data : {std::string(2332, 'a'), std::string(5597, '7')}) {
        const Answer answer = generate(data);
        EXPECT_FALSE(answer.resolved);
        EXPECT_EQ(answer.value, "data too long");
    }
    const Answer at_limit = generate(std::string(2331, 'a'));
    ASSERT_TRUE(at_limit.resolved);
    // The largest symbol has 177 modules a side; with a margin of 4 on both sides that is 185, and
    // at 2 pixels each 370.
    EXPECT_EQ(attribute(at_limit.value.get<std::string>(), "width"), 370);
}

TEST_F(QrCodeCommand, DocumentHasTheFixedShape) {
    const Answer empty = generate("");
    ASSERT_TRUE(empty.resolved);
    const std::string svg = empty.value.get<std::string>();
    // Empty text still gives a version 1 symbol: 21 modules plus 8 of margin make 29, times 7
    // pixels is 203. The first dark module starts after the margin, at 4 * 7 = 28. Searching
    // backwards from position 0 makes this a test of the prefix.
    EXPECT_EQ(
        svg.rfind(
            R"(<?xml version="1.0" standalone="yes"?><svg xmlns="http://www.w3.org/2000/svg" version="1.1" width="203" height="203" viewBox="0 0 203 203" shape-rendering="crispEdges"><rect x="0" y="0" width="203" height="203" fill="#ffffff"/><path fill="#000000" d="M28 28h7v7H28V28M35 28h7v7H35V28)",
            0),
        0u)
        << svg.substr(0, 400);
    EXPECT_TRUE(svg.ends_with(R"("/></svg>)"));
    EXPECT_EQ(svg.find('\n'), std::string::npos);

    // 40 letters need version 3: 6-pixel modules, 222 pixels, and the seven dark modules
    // of the finder pattern's top row, then a light separator.
    const Answer version_3 = generate(std::string(40, 'q'));
    ASSERT_TRUE(version_3.resolved);
    const std::string document = version_3.value.get<std::string>();
    EXPECT_EQ(attribute(document, "width"), 222);
    EXPECT_EQ(attribute(document, "height"), 222);
    EXPECT_NE(document.find(R"( viewBox="0 0 222 222")"), std::string::npos);
    const std::string top_row = "d=\"M24 24h6v6H24V24M30 24h6v6H30V24M36 24h6v6H36V24"
                                "M42 24h6v6H42V24M48 24h6v6H48V24M54 24h6v6H54V24"
                                "M60 24h6v6H60V24M";
    ASSERT_NE(document.find(top_row), std::string::npos);
    // The searched text ends in M, so what follows begins with the x coordinate of the next dark
    // module. The finder row covers 24 to 66 and the separator 66 to 72, hence 72 as the lowest
    // allowed value.
    const std::string after = document.substr(document.find(top_row) + top_row.size());
    EXPECT_GE(std::stoi(after), 72) << "the separator column must be light";

    // Equal input must give an identical document, so nothing random or time-dependent may enter
    // it.
    EXPECT_EQ(generate(std::string(40, 'q')).value, version_3.value);
}

// For version 3, 17 + 4 * 3 = 29 modules plus 8 of margin make 37. Five pixels each give only 185,
// so six are used and the side is 222. Version 40 already passes 200 at two pixels.
TEST(QrPicture, ModuleSizeIsTheSmallestReachingTwoHundredPixels) {
    const struct {
        int version, modules, module_size, side;
    } cases[] = {{1, 29, 7, 203}, {2, 33, 7, 231},  {3, 37, 6, 222},   {4, 41, 5, 205},
                 {7, 53, 4, 212}, {11, 69, 3, 207}, {19, 101, 2, 202}, {40, 185, 2, 370}};
    for (const auto& c : cases) {
        const QrPicture picture = qr_picture(17 + 4 * c.version);
        EXPECT_EQ(picture.modules, c.modules) << c.version;
        EXPECT_EQ(picture.module_size, c.module_size) << c.version;
        EXPECT_EQ(picture.side, c.side) << c.version;
    }
}

} // namespace
} // namespace lumvo::testing
