#include "s3/sigv4.hpp"
#include "util/crypto.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace lumvo::backend;

namespace {

// The header-authentication examples of the S3 API reference ("Signature calculations
// for the Authorization header: Transferring payload in a single chunk").
const sigv4::Credentials aws_example_credentials{
    "AKIAIOSFODNN7EXAMPLE", "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY", "us-east-1", "s3"};
const std::string empty_hash = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
const std::string host = "examplebucket.s3.amazonaws.com";
const std::string date = "20130524T000000Z";

struct Example {
    std::string name;
    std::string method;
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers; // besides Authorization
    std::string signed_headers;
    std::string signature;
    // Test listings name the case instead of dumping its bytes.
    friend void PrintTo(const Example& example, std::ostream* os) { *os << example.name; }
};

std::string authorization(const Example& e) {
    return "AWS4-HMAC-SHA256 Credential=AKIAIOSFODNN7EXAMPLE/20130524/us-east-1/s3/aws4_request,"
           "SignedHeaders=" +
           e.signed_headers + ",Signature=" + e.signature;
}

sigv4::Outcome verify(const Example& e, const std::string& auth, SystemTime now) {
    sigv4::RequestView view{e.method, e.target, {}};
    for (const auto& [name, value] : e.headers)
        view.headers.emplace_back(name, value);
    view.headers.emplace_back("Authorization", auth);
    return sigv4::verify(view, aws_example_credentials, now);
}

SystemTime example_time() {
    return *parse_amz_date(date);
}

std::vector<Example> aws_examples() {
    return {
        {"GetObject",
         "GET",
         "/test.txt",
         {{"Host", host},
          {"Range", "bytes=0-9"},
          {"x-amz-content-sha256", empty_hash},
          {"x-amz-date", date}},
         "host;range;x-amz-content-sha256;x-amz-date",
         "f0e8bdb87c964420e857bd35b5d6ed310bd44f0170aba48dd91039c6036bdb41"},
        {"PutObject",
         "PUT",
         "/test%24file.text",
         {{"Host", host},
          {"Date", "Fri, 24 May 2013 00:00:00 GMT"},
          {"x-amz-date", date},
          {"x-amz-storage-class", "REDUCED_REDUNDANCY"},
          {"x-amz-content-sha256",
           "44ce7dd67c959e0d3524ffac1771dfbba87d2b6b4b4e99e42034a8b803f8b072"}},
         "date;host;x-amz-content-sha256;x-amz-date;x-amz-storage-class",
         "98ad721746da40c64f1a55b78f14c238d841ea1380cd77a1b5971af0ece108bd"},
        {"GetBucketLifecycle",
         "GET",
         "/?lifecycle",
         {{"Host", host}, {"x-amz-date", date}, {"x-amz-content-sha256", empty_hash}},
         "host;x-amz-content-sha256;x-amz-date",
         "fea454ca298b7da1c68078a5d1bdbfbbe0d65c699e0f91ac7a200a0136783543"},
        {"ListObjects",
         "GET",
         "/?max-keys=2&prefix=J",
         {{"Host", host}, {"x-amz-date", date}, {"x-amz-content-sha256", empty_hash}},
         "host;x-amz-content-sha256;x-amz-date",
         "34b48302e7b5fa45bde8084f4b7868a86f0a534bc59db6670ed5711ef69dc6f7"},
    };
}

class AwsExample : public testing::TestWithParam<Example> {};

TEST_P(AwsExample, IsAcceptedWithItsPayloadHash) {
    const Example& e = GetParam();
    auto outcome = verify(e, authorization(e), example_time());
    ASSERT_TRUE(std::holds_alternative<sigv4::Accepted>(outcome))
        << std::get<sigv4::Refused>(outcome).code << ": "
        << std::get<sigv4::Refused>(outcome).message;
    for (const auto& [name, value] : e.headers) {
        if (name == "x-amz-content-sha256") {
            EXPECT_EQ(std::get<sigv4::Accepted>(outcome).payload_hash, value);
        }
    }
}

TEST_P(AwsExample, IsRefusedWhenAnySignedPartChanges) {
    const Example& e = GetParam();
    // Every signed header value, the method, the path and the signature itself.
    std::vector<Example> variants;
    for (std::size_t i = 0; i < e.headers.size(); ++i) {
        if (e.headers[i].first == "x-amz-date" || e.headers[i].first == "x-amz-content-sha256")
            continue; // these have their own refusals below
        Example changed = e;
        changed.headers[i].second += "x";
        variants.push_back(changed);
    }
    Example method = e;
    method.method = e.method == "GET" ? "DELETE" : "GET";
    Example path = e;
    path.target.insert(1, "a");
    variants.push_back(method);
    variants.push_back(path);
    for (const auto& variant : variants) {
        auto outcome = verify(variant, authorization(e), example_time());
        ASSERT_TRUE(std::holds_alternative<sigv4::Refused>(outcome))
            << variant.method << " " << variant.target;
        EXPECT_EQ(std::get<sigv4::Refused>(outcome).code, "SignatureDoesNotMatch");
        EXPECT_EQ(std::get<sigv4::Refused>(outcome).status, 403);
    }
    Example forged = e;
    forged.signature.back() = forged.signature.back() == '0' ? '1' : '0';
    EXPECT_EQ(std::get<sigv4::Refused>(verify(e, authorization(forged), example_time())).code,
              "SignatureDoesNotMatch");
}

INSTANTIATE_TEST_SUITE_P(S3Reference, AwsExample, testing::ValuesIn(aws_examples()),
                         [](const testing::TestParamInfo<Example>& param_info) {
                             return param_info.param.name;
                         });

TEST(SigV4, RefusesStaleAndFutureSigningTimes) {
    const Example e = aws_examples().front();
    const auto at = example_time();
    struct Case {
        std::chrono::seconds offset;
        bool accepted;
    };
    for (auto [offset, accepted] :
         {Case{std::chrono::minutes(14), true}, Case{std::chrono::minutes(-14), true},
          Case{std::chrono::minutes(16), false}, Case{std::chrono::minutes(-16), false}}) {
        auto outcome = verify(e, authorization(e), at + offset);
        EXPECT_EQ(std::holds_alternative<sigv4::Accepted>(outcome), accepted) << offset.count();
        if (!accepted) {
            EXPECT_EQ(std::get<sigv4::Refused>(outcome).code, "RequestTimeTooSkewed");
        }
    }
}

TEST(SigV4, RefusesMalformedOrIncompleteAuthorization) {
    const Example e = aws_examples().front();
    const std::string good = authorization(e);
    struct Case {
        std::string authorization;
        std::string code;
    };
    const std::vector<Case> cases{
        {"", "AuthorizationHeaderMalformed"},
        {"AWS4-HMAC-SHA256", "AuthorizationHeaderMalformed"},
        {"AWS AKIAIOSFODNN7EXAMPLE:abc", "AuthorizationHeaderMalformed"},
        {"AWS4-HMAC-SHA256 Credential=AKIAIOSFODNN7EXAMPLE/20130524/us-east-1/s3/aws4_request",
         "AuthorizationHeaderMalformed"},
        {"AWS4-HMAC-SHA256 "
         "Credential=AKIAIOSFODNN7EXAMPLE/20130524/us-east-1/"
         "aws4_request,SignedHeaders=host,Signature=00",
         "AuthorizationHeaderMalformed"},
        {"AWS4-HMAC-SHA256 "
         "Credential=OTHERKEY/20130524/us-east-1/s3/"
         "aws4_request,SignedHeaders=host;x-amz-content-sha256;x-amz-date,Signature=" +
             e.signature,
         "InvalidAccessKeyId"},
        {"AWS4-HMAC-SHA256 "
         "Credential=AKIAIOSFODNN7EXAMPLE/20130524/eu-west-1/s3/"
         "aws4_request,SignedHeaders=host;x-amz-content-sha256;x-amz-date,Signature=" +
             e.signature,
         "AuthorizationHeaderMalformed"},
        {"AWS4-HMAC-SHA256 "
         "Credential=AKIAIOSFODNN7EXAMPLE/20130524/us-east-1/sqs/"
         "aws4_request,SignedHeaders=host;x-amz-content-sha256;x-amz-date,Signature=" +
             e.signature,
         "AuthorizationHeaderMalformed"},
        {"AWS4-HMAC-SHA256 "
         "Credential=AKIAIOSFODNN7EXAMPLE/20130525/us-east-1/s3/"
         "aws4_request,SignedHeaders=host;range;x-amz-content-sha256;x-amz-date,Signature=" +
             e.signature,
         "AuthorizationHeaderMalformed"},
        // Without the date or the payload hash signed, a replay could change them.
        {"AWS4-HMAC-SHA256 "
         "Credential=AKIAIOSFODNN7EXAMPLE/20130524/us-east-1/s3/"
         "aws4_request,SignedHeaders=host;range,Signature=" +
             e.signature,
         "AccessDenied"},
        {"AWS4-HMAC-SHA256 "
         "Credential=AKIAIOSFODNN7EXAMPLE/20130524/us-east-1/s3/"
         "aws4_request,SignedHeaders=Host;x-amz-content-sha256;x-amz-date,Signature=" +
             e.signature,
         "AuthorizationHeaderMalformed"},
    };
    for (const auto& c : cases) {
        auto outcome = verify(e, c.authorization, example_time());
        ASSERT_TRUE(std::holds_alternative<sigv4::Refused>(outcome)) << c.authorization;
        EXPECT_EQ(std::get<sigv4::Refused>(outcome).code, c.code) << c.authorization;
    }
    // No Authorization header at all.
    sigv4::RequestView anonymous{"GET", "/test.txt", {{"Host", host}, {"x-amz-date", date}}};
    EXPECT_EQ(
        std::get<sigv4::Refused>(sigv4::verify(anonymous, aws_example_credentials, example_time()))
            .code,
        "AccessDenied");
    // A payload hash that is neither UNSIGNED-PAYLOAD nor a digest.
    Example odd_hash = e;
    odd_hash.headers[2].second = "STREAMING-AWS4-HMAC-SHA256-PAYLOAD";
    EXPECT_EQ(std::get<sigv4::Refused>(verify(odd_hash, good, example_time())).code,
              "InvalidArgument");
}

TEST(SigV4, CanonicalFormsEncodeEachSegmentOnce) {
    struct Case {
        std::string path, canonical;
    };
    for (const auto& c : std::vector<Case>{{"/test$file.text", "/test%24file.text"},
                                           {"/test%24file.text", "/test%24file.text"},
                                           {"/a/b%2Fc", "/a/b%2Fc"},
                                           {"/it's(1)*!.enc", "/it%27s%281%29%2A%21.enc"},
                                           {"/a+b", "/a%20b"},
                                           {"/caf%C3%A9", "/caf%C3%A9"},
                                           {"", "/"}})
        EXPECT_EQ(sigv4::canonical_uri(c.path), c.canonical) << c.path;
    EXPECT_FALSE(sigv4::canonical_uri("/bad%zz").has_value());
    EXPECT_EQ(sigv4::canonical_query("prefix=J&max-keys=2"), "max-keys=2&prefix=J");
    EXPECT_EQ(sigv4::canonical_query("lifecycle"), "lifecycle=");
    EXPECT_EQ(sigv4::canonical_query("a=x y&b=%2F"), "a=x%20y&b=%2F");
}

} // namespace
