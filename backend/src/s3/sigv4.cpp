/*
 * Recomputes a request's AWS signature from what the client sent and compares it with the one in
 * its Authorization header. verify parses that header, checks key, region, service, date and
 * payload hash in turn, then joins the results of canonical_uri and canonical_query with the
 * signed headers into one text and signs it with the stored secret. The first check that fails
 * decides the refusal. The body is not looked at: an accepted request yields the payload hash it
 * declared, for the caller to hold the body to. No state is kept between calls.
 */
#include "s3/sigv4.hpp"

#include "util/aws_signature.hpp"
#include "util/crypto.hpp"
#include "util/url.hpp"

#include <algorithm>
#include <cctype>

namespace lumvo::backend::sigv4 {

namespace {

constexpr std::string_view algorithm = "AWS4-HMAC-SHA256";

// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char above 127 can be.
std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// The result is a view into the caller's buffer, so it lives no longer than that buffer.
std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// Header values: trimmed, runs of spaces collapsed to one.
std::string canonical_value(std::string_view value) {
    value = trim(value);
    std::string out;
    bool in_space = false;
    for (char c : value) {
        // A blank is only remembered here and written once another character follows, so the run
        // collapses and none trails: "a \t b" becomes "a b".
        if (c == ' ' || c == '\t') {
            in_space = true;
            continue;
        }
        if (in_space && !out.empty())
            out.push_back(' ');
        in_space = false;
        out.push_back(c);
    }
    return out;
}

Refused malformed(std::string message) {
    return {400, "AuthorizationHeaderMalformed", std::move(message)};
}

// Also the answer when a header named in SignedHeaders is absent from the request, since no
// matching signature can be computed then.
Refused mismatch() {
    return {403, "SignatureDoesNotMatch",
            "The request signature we calculated does not match the signature you provided. "
            "Check your key and signing method."};
}

struct AuthorizationHeader {
    std::string access_key, date, region, service, terminator;
    std::vector<std::string> signed_headers;
    std::string signature;
};

// Accepts Credential, SignedHeaders and Signature in any order, each exactly once. An unknown or
// repeated key, or a part without "=", gives nullopt. Only the form is checked here; verify judges
// the values.
std::optional<AuthorizationHeader> parse_authorization(std::string_view text) {
    text = trim(text);
    // The length test must come before the index: a header that is just the algorithm name would
    // otherwise be read past its end.
    if (text.substr(0, algorithm.size()) != algorithm || text.size() == algorithm.size() ||
        text[algorithm.size()] != ' ')
        return std::nullopt;
    text.remove_prefix(algorithm.size());
    AuthorizationHeader out;
    bool have_credential = false, have_signed = false, have_signature = false;
    while (!text.empty()) {
        auto comma = text.find(',');
        // Without a comma the substr runs to the end and the loop finishes after this part. A
        // doubled comma leaves an empty part, which fails for want of "=".
        std::string_view part = trim(text.substr(0, comma));
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
        auto eq = part.find('=');
        if (eq == std::string_view::npos)
            return std::nullopt;
        std::string_view key = part.substr(0, eq), value = part.substr(eq + 1);
        if (key == "Credential" && !have_credential) {
            std::vector<std::string> pieces;
            std::size_t start = 0;
            for (;;) {
                auto slash = value.find('/', start);
                // On the last piece slash is npos, and substr clamps the huge count to the end.
                // "K/D/R/s3/aws4_request" gives the five pieces wanted; an access key containing
                // "/" would give six and be refused.
                pieces.emplace_back(value.substr(start, slash - start));
                if (slash == std::string_view::npos)
                    break;
                start = slash + 1;
            }
            if (pieces.size() != 5)
                return std::nullopt;
            out.access_key = pieces[0];
            out.date = pieces[1];
            out.region = pieces[2];
            out.service = pieces[3];
            out.terminator = pieces[4];
            have_credential = true;
        } else if (key == "SignedHeaders" && !have_signed) {
            std::size_t start = 0;
            for (;;) {
                auto semi = value.find(';', start);
                std::string name(value.substr(start, semi - start));
                // header_values compares lowercased header names with this name as it stands, so
                // one with capitals could never be found. The empty test also refuses a stray ";"
                // at either end.
                if (name.empty() || name != lower(name))
                    return std::nullopt;
                out.signed_headers.push_back(std::move(name));
                if (semi == std::string_view::npos)
                    break;
                start = semi + 1;
            }
            have_signed = true;
        } else if (key == "Signature" && !have_signature) {
            out.signature = std::string(value);
            have_signature = true;
        } else {
            return std::nullopt;
        }
    }
    if (!have_credential || !have_signed || !have_signature)
        return std::nullopt;
    return out;
}

// `name` must already be lowercase. All matches come back in the order sent, which lets verify
// refuse duplicates of the headers it relies on and join the values of the others.
std::vector<std::string_view> header_values(const RequestView& request, std::string_view name) {
    std::vector<std::string_view> values;
    for (const auto& [key, value] : request.headers)
        if (lower(key) == name)
            values.push_back(value);
    return values;
}

bool is_lower_hex(std::string_view text, std::size_t length) {
    return text.size() == length && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

} // namespace

// For example "/a%2Fb/c+d" splits into "", "a/b" and "c d" and comes out as "/a%2Fb/c%20d".
// Splitting before decoding is what keeps the escaped slash apart from the real ones. A segment
// that cannot be decoded fails the whole path.
std::optional<std::string> canonical_uri(std::string_view path) {
    if (path.empty())
        return std::string("/");
    // Each segment decoded, then encoded exactly once: a client that escaped more or fewer
    // characters than AWS's rule still lands on the same canonical form, and an escaped
    // "/" stays part of its segment. A literal "+" in an S3 path stands for a space, as S3
    // and the front end's signer read it.
    std::string out;
    std::size_t start = 0;
    for (;;) {
        auto slash = path.find('/', start);
        auto segment = percent_decode(path.substr(start, slash - start), true);
        if (!segment)
            return std::nullopt;
        out += aws::uri_encode(*segment);
        if (slash == std::string_view::npos)
            return out;
        out.push_back('/');
        start = slash + 1;
    }
}

std::optional<std::string> canonical_query(std::string_view query) {
    auto decoded = parse_query(query, false);
    if (!decoded)
        return std::nullopt;
    std::vector<std::pair<std::string, std::string>> params;
    for (const auto& [name, value] : *decoded)
        params.emplace_back(aws::uri_encode(name), aws::uri_encode(value));
    // Sorted after encoding, because the order has to be that of the encoded text, by name and
    // then by value: "b=2&a=3&a=1" becomes "a=1&a=3&b=2". An empty value still gets its "=".
    std::sort(params.begin(), params.end());
    std::string out;
    for (const auto& [name, value] : params) {
        if (!out.empty())
            out.push_back('&');
        out += name + "=" + value;
    }
    return out;
}

Outcome verify(const RequestView& request, const Credentials& credentials, SystemTime now,
               std::chrono::seconds max_skew) {
    auto authorization = header_values(request, "authorization");
    if (authorization.empty())
        return Refused{403, "AccessDenied", "Access Denied"};
    if (authorization.size() != 1)
        return malformed("The authorization header is malformed.");
    auto auth = parse_authorization(authorization.front());
    if (!auth)
        return malformed("The authorization header is malformed.");
    if (!crypto::constant_time_equal(auth->access_key, credentials.access_key))
        return Refused{403, "InvalidAccessKeyId",
                       "The AWS Access Key Id you provided does not exist in our records."};
    if (auth->region != credentials.region)
        return malformed("The authorization header is malformed; the region '" + auth->region +
                         "' is wrong; expecting '" + credentials.region + "'");
    if (auth->service != credentials.service || auth->terminator != "aws4_request")
        return malformed("The authorization header is malformed; incorrect service or "
                         "terminator in the credential.");

    const auto& signed_headers = auth->signed_headers;
    auto is_signed = [&](std::string_view name) {
        return std::find(signed_headers.begin(), signed_headers.end(), name) !=
               signed_headers.end();
    };
    // The checks below rely on the date and the payload hash, so both must be covered by the
    // signature; unsigned, they could change without the signature noticing. Signing the host ties
    // the request to the server it was meant for.
    if (!is_signed("host") || !is_signed("x-amz-date") || !is_signed("x-amz-content-sha256"))
        return Refused{403, "AccessDenied",
                       "host, x-amz-date and x-amz-content-sha256 must be signed."};

    auto dates = header_values(request, "x-amz-date");
    // A repeated date header is treated like a missing one, so there is no question which value
    // was signed.
    auto date = dates.size() == 1 ? parse_amz_date(dates.front()) : std::nullopt;
    if (!date)
        return Refused{403, "AccessDenied", "X-Amz-Date is missing or malformed."};
    // The credential's day must be the first eight characters of the timestamp, as both go into
    // the signature below.
    if (auth->date != dates.front().substr(0, 8))
        return malformed("Invalid credential date. Date is not the same as X-Amz-Date.");
    // The window is open on both sides and includes its ends: with the default of 15 minutes, a
    // clock exactly 15 minutes off passes and one a second further off does not.
    if (*date > now + max_skew || *date < now - max_skew)
        return Refused{403, "RequestTimeTooSkewed",
                       "The difference between the request time and the current time is too "
                       "large."};

    auto hashes = header_values(request, "x-amz-content-sha256");
    if (hashes.size() != 1 ||
        (hashes.front() != "UNSIGNED-PAYLOAD" && !is_lower_hex(hashes.front(), 64)))
        return Refused{400, "InvalidArgument",
                       "x-amz-content-sha256 must be UNSIGNED-PAYLOAD or a SHA-256 hex digest."};

    const auto target = split_target(request.target);
    auto uri = canonical_uri(target.path);
    auto query = canonical_query(target.query);
    if (!uri || !query)
        return Refused{400, "InvalidURI", "Couldn't parse the specified URI."};

    // The text to sign is the method, path, query, one "name:value" line per signed header, a
    // blank line, the header list and the payload hash. Any difference in a single byte from the
    // client's text changes the signature.
    std::string canonical = std::string(request.method) + "\n" + *uri + "\n" + *query + "\n";
    std::string header_list;
    // Lines and list keep the order in which the client named the headers.
    for (const auto& name : signed_headers) {
        auto values = header_values(request, name);
        if (values.empty())
            return mismatch();
        std::string joined;
        // A header sent several times becomes one line: the values " a  b" and "c" are signed as
        // "a b,c".
        for (auto value : values) {
            if (!joined.empty())
                joined.push_back(',');
            joined += canonical_value(value);
        }
        canonical += name + ":" + joined + "\n";
        if (!header_list.empty())
            header_list.push_back(';');
        header_list += name;
    }
    // Each header line already ends in a newline, so the one added here makes the blank line that
    // closes the header block.
    canonical += "\n" + header_list + "\n" + std::string(hashes.front());

    const std::string expected =
        aws::signature(credentials.secret_key, dates.front(),
                       {auth->date, credentials.region, credentials.service}, canonical);
    // The constant-time comparison keeps its duration from showing how many leading characters
    // agree.
    if (!crypto::constant_time_equal(expected, auth->signature))
        return mismatch();
    return Accepted{std::string(hashes.front())};
}

} // namespace lumvo::backend::sigv4
