// Feeds arbitrary requests to the SigV4 verifier. Input: the method on the first line,
// the target on the second, then "name: value" header lines.
#include "s3/sigv4.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using namespace lumvo::backend;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string_view> lines;
    while (!input.empty()) {
        auto newline = input.find('\n');
        lines.push_back(input.substr(0, newline));
        input = newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);
    }
    if (lines.size() < 2)
        return 0;
    sigv4::RequestView request{lines[0], lines[1], {}};
    for (std::size_t i = 2; i < lines.size(); ++i) {
        auto colon = lines[i].find(':');
        if (colon == std::string_view::npos)
            continue;
        auto value = lines[i].substr(colon + 1);
        while (!value.empty() && value.front() == ' ')
            value.remove_prefix(1);
        request.headers.emplace_back(lines[i].substr(0, colon), value);
    }
    static const sigv4::Credentials credentials{
        "AKIAIOSFODNN7EXAMPLE", "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY", "us-east-1", "s3"};
    static const auto now = *parse_amz_date("20130524T000000Z");
    (void)sigv4::verify(request, credentials, now);
    (void)sigv4::canonical_uri(lines[1]);
    (void)sigv4::canonical_query(lines[1]);
    return 0;
}
