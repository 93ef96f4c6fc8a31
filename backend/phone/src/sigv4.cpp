/*
 * Builds the three header lines that authenticate an S3 request, using one formatted time for the
 * scope, the signed text and the date header, which must agree.
 */
#include "sigv4.hpp"

#include "util/aws_signature.hpp"
#include "util/clock.hpp"

namespace lumvo::phone {

std::vector<std::string> sign_s3_request(std::string_view method, std::string_view host,
                                         std::string_view path, const S3Credentials& credentials,
                                         std::chrono::system_clock::time_point when) {
    const std::string amz_date = backend::amz_date(when);
    // The scope takes only the day: "20240131T101500Z" gives "20240131".
    const backend::aws::Scope scope{std::string_view(amz_date).substr(0, 8), credentials.region,
                                    "s3"};
    const std::string signed_headers = "host;x-amz-content-sha256;x-amz-date";
    // The empty line after the path stands for the empty query, and the one after the date ends
    // the header block. Headers must be in the same order here as in signed_headers, or the server
    // computes another signature.
    const std::string canonical =
        std::string(method) + "\n" + std::string(path) + "\n\n" + "host:" + std::string(host) +
        "\n" + "x-amz-content-sha256:UNSIGNED-PAYLOAD\n" + "x-amz-date:" + amz_date + "\n\n" +
        signed_headers + "\n" + "UNSIGNED-PAYLOAD";
    return {
        "Authorization: AWS4-HMAC-SHA256 Credential=" + credentials.access_key + "/" +
            scope.text() + ", SignedHeaders=" + signed_headers + ", Signature=" +
            backend::aws::signature(credentials.secret_key, amz_date, scope, canonical),
        "X-Amz-Content-Sha256: UNSIGNED-PAYLOAD",
        "X-Amz-Date: " + amz_date,
    };
}

} // namespace lumvo::phone
