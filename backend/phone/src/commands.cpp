#include "commands.hpp"

#include "backend_api.hpp"
#include "envelope.hpp"
#include "phone_state.hpp"
#include "realtime_client.hpp"
#include "sigv4.hpp"

#include <chrono>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <sodium.h>
#include <thread>

namespace lumvo::phone {
namespace {

namespace fs = std::filesystem;
using lumvo::make_error;
using lumvo::Result;
using nlohmann::json;
using nlohmann::ordered_json;

constexpr const char* default_bucket = "transfers";

// The ways `send --bad` breaks a transfer on purpose, so the desktop's error paths can be
// reached. Parsed once; the send path asks for the one it was given.
enum class SendFault {
    None,
    WrongReceiver,
    EmptyContent,
    UnnamedSender,
    OtherKey,
    BadBucket,
    OutsideAccount,
    MissingBlob,
};

Result<SendFault> parse_send_fault(const std::string& text) {
    static const std::map<std::string, SendFault, std::less<>> faults{
        {"", SendFault::None},
        {"wrong-receiver", SendFault::WrongReceiver},
        {"empty-content", SendFault::EmptyContent},
        {"unnamed-sender", SendFault::UnnamedSender},
        {"other-key", SendFault::OtherKey},
        {"bad-bucket", SendFault::BadBucket},
        {"outside-account", SendFault::OutsideAccount},
        {"missing-blob", SendFault::MissingBlob},
    };
    const auto found = faults.find(text);
    if (found == faults.end()) {
        return make_error("--bad must be one of wrong-receiver, empty-content, unnamed-sender, "
                          "other-key, bad-bucket, outside-account or missing-blob");
    }
    return found->second;
}

// Whether sign-in makes the account first.
enum class Account { Create, Existing };

void print(const json& record) {
    std::cout << record.dump() << std::endl;
}

std::string uuid_v4() {
    unsigned char bytes[16];
    randombytes_buf(bytes, sizeof bytes);
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0f) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3f) | 0x80);
    char hex[33];
    sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
    const std::string h = hex;
    return h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" + h.substr(16, 4) +
           "-" + h.substr(20);
}

std::string iso_time(std::chrono::system_clock::time_point when) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count() %
        1000;
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", parts.tm_year + 1900,
                  parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec,
                  static_cast<int>((millis + 1000) % 1000));
    return text;
}

std::string trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    const auto last = text.find_last_not_of(" \t\r\n");
    return first == std::string::npos ? "" : text.substr(first, last - first + 1);
}

std::string percent_decode(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(text[i + 1]) &&
            std::isxdigit(text[i + 2])) {
            out.push_back(static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// "lumvo://p?c=<id>" (the QR payload) or the bare channel id.
std::string channel_id_from(const std::string& link) {
    const auto query = link.find('?');
    if (link.rfind("lumvo:", 0) != 0 || query == std::string::npos) {
        return link;
    }
    std::string rest = link.substr(query + 1);
    while (!rest.empty()) {
        const auto amp = rest.find('&');
        const std::string pair = rest.substr(0, amp);
        if (pair.rfind("c=", 0) == 0) {
            return percent_decode(pair.substr(2));
        }
        rest = amp == std::string::npos ? "" : rest.substr(amp + 1);
    }
    return link;
}

// A file name safe to create inside the output folder.
std::string safe_file_name(const std::string& name) {
    std::string out;
    for (char c : fs::path(name).filename().string()) {
        out.push_back(c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 ? '_' : c);
    }
    if (out.empty() || out == "." || out == "..") {
        out = "file";
    }
    return out;
}

class Phone {
  public:
    Phone(PhoneState state, Settings settings)
        : m_state(std::move(state)), m_api(std::move(settings)) {}

    Result<void> run(const std::string& command, const Arguments& args);

  private:
    Result<void> require_session() const {
        if (m_state.access_token().empty() || m_state.user_id().empty()) {
            return make_error("not signed in: run signup or signin first");
        }
        return lumvo::ok();
    }
    Result<void> require_device() const {
        if (auto session = require_session(); !session.has_value()) {
            return session;
        }
        if (m_state.device_id().empty()) {
            return make_error("not registered: run register first");
        }
        return lumvo::ok();
    }

    Result<void> keep_session(const json& session);
    Result<void> sign(const Arguments& args, Account account);
    Result<void> register_device(const Arguments& args);
    Result<void> list_devices();
    Result<void> approve(const Arguments& args);
    Result<void> send(const Arguments& args);
    Result<void> receive(const Arguments& args);
    Result<json> open_row(const json& row, const fs::path& out);
    std::string sender_name(const json& sender_device_id);
    Result<void> presence(const Arguments& args);
    Result<void> revoke(const Arguments& args);
    Result<void> set_last_seen(const Arguments& args);
    Result<void> identity();
    Result<void> seal(const Arguments& args);
    Result<void> open(const Arguments& args);
    Result<void> encrypt_file_command(const Arguments& args);
    Result<void> decrypt_file_command(const Arguments& args);
    Result<std::string> device_public_key(const std::string& device_id);
    Result<std::unique_ptr<RealtimeClient>> join_presence();

    PhoneState m_state;
    BackendApi m_api;
};

Result<void> Phone::run(const std::string& command, const Arguments& args) {
    using Command = Result<void> (*)(Phone&, const Arguments&);
    static const std::map<std::string, Command, std::less<>> commands{
        {"signup", [](Phone& p, const Arguments& a) { return p.sign(a, Account::Create); }},
        {"signin", [](Phone& p, const Arguments& a) { return p.sign(a, Account::Existing); }},
        {"register", [](Phone& p, const Arguments& a) { return p.register_device(a); }},
        {"devices", [](Phone& p, const Arguments&) { return p.list_devices(); }},
        {"approve", [](Phone& p, const Arguments& a) { return p.approve(a); }},
        {"send", [](Phone& p, const Arguments& a) { return p.send(a); }},
        {"receive", [](Phone& p, const Arguments& a) { return p.receive(a); }},
        {"presence", [](Phone& p, const Arguments& a) { return p.presence(a); }},
        {"revoke", [](Phone& p, const Arguments& a) { return p.revoke(a); }},
        {"last-seen", [](Phone& p, const Arguments& a) { return p.set_last_seen(a); }},
        {"identity", [](Phone& p, const Arguments&) { return p.identity(); }},
        {"seal", [](Phone& p, const Arguments& a) { return p.seal(a); }},
        {"open", [](Phone& p, const Arguments& a) { return p.open(a); }},
        {"encrypt-file", [](Phone& p, const Arguments& a) { return p.encrypt_file_command(a); }},
        {"decrypt-file", [](Phone& p, const Arguments& a) { return p.decrypt_file_command(a); }},
    };
    const auto found = commands.find(command);
    if (found == commands.end())
        return make_error("unknown command \"" + command + "\" (see --help)");
    return found->second(*this, args);
}

Result<void> Phone::keep_session(const json& session) {
    if (!session.is_object() || !session.value("access_token", json()).is_string() ||
        !session.contains("user") || !session["user"].is_object() ||
        !session["user"].value("id", json()).is_string()) {
        return make_error("the auth service answered without a session: " + session.dump());
    }
    const std::string device = m_state.device_id();
    const std::string previous_user = m_state.user_id();
    m_state.session() = {
        {"access_token", session["access_token"]},
        {"refresh_token", session.value("refresh_token", json())},
        {"user",
         {{"id", session["user"]["id"]}, {"email", session["user"].value("email", json())}}}};
    if (!device.empty() && previous_user == m_state.user_id()) {
        m_state.session()["device_id"] = device;
    }
    return m_state.save_session();
}

Result<void> Phone::sign(const Arguments& args, Account account) {
    const std::string email = args.get("email");
    const std::string password = args.get("password");
    if (email.empty() || password.empty()) {
        return make_error("--email and --password are required");
    }
    auto session = account == Account::Create ? m_api.sign_up(email, password)
                                              : m_api.sign_in(email, password);
    if (!session.has_value()) {
        return session.error();
    }
    if (auto kept = keep_session(session.value()); !kept.has_value()) {
        return kept;
    }
    print({{"user_id", m_state.user_id()}, {"email", email}});
    return lumvo::ok();
}

Result<void> Phone::register_device(const Arguments& args) {
    if (auto session = require_session(); !session.has_value()) {
        return session;
    }
    const std::string type = args.get("type", "mobile");
    if (type != "mobile" && type != "web") {
        return make_error("--type must be mobile or web");
    }
    ordered_json body;
    body["installation_id"] = m_state.installation_id();
    body["name"] = args.get("name", type == "web" ? "Browser" : "Phone");
    body["type"] = type;
    body["platform"] = args.get("platform", type == "web" ? "web" : "android");
    // Tests also need devices whose key cannot take a sealed transfer: --public-key sends
    // any text instead of this phone's key, --no-public-key sends none.
    if (args.has("no-public-key")) {
        body["public_key"] = nullptr;
    } else {
        body["public_key"] = args.get("public-key", m_state.public_key_b64());
    }
    auto reply = m_api.web_post("/api/devices/register", m_state.access_token(), body.dump());
    if (!reply.has_value()) {
        return reply.error();
    }
    const json& device = reply.value().value("device", json());
    if (!device.is_object() || !device.value("id", json()).is_string()) {
        return make_error("registration answered without a device id: " + reply.value().dump());
    }
    m_state.session()["device_id"] = device["id"];
    if (auto saved = m_state.save_session(); !saved.has_value()) {
        return saved;
    }
    print({{"device_id", device["id"]}, {"type", type}, {"public_key", body["public_key"]}});
    return lumvo::ok();
}

Result<void> Phone::list_devices() {
    if (auto session = require_session(); !session.has_value()) {
        return session;
    }
    auto reply = m_api.web_get("/api/devices", m_state.access_token());
    if (!reply.has_value()) {
        return reply.error();
    }
    print(reply.value());
    return lumvo::ok();
}

Result<std::string> Phone::device_public_key(const std::string& device_id) {
    auto reply = m_api.web_get("/api/devices", m_state.access_token());
    if (!reply.has_value()) {
        return reply.error();
    }
    const json& devices = reply.value().value("devices", json::array());
    for (const json& device : devices) {
        if (device.is_object() && device.value("id", json()) == device_id) {
            const json& key = device.value("public_key", json());
            if (!key.is_string() || key.get<std::string>().empty()) {
                return make_error("device " + device_id + " has no public key");
            }
            return key.get<std::string>();
        }
    }
    return make_error("no device " + device_id + " in this account");
}

Result<void> Phone::approve(const Arguments& args) {
    if (auto session = require_session(); !session.has_value()) {
        return session;
    }
    if (args.positional.empty()) {
        return make_error("give the QR link \"lumvo://p?c=<id>\" or the channel id");
    }
    const std::string channel_id = channel_id_from(args.positional[0]);
    auto reply = m_api.web_post("/api/pairing/channel/approve", m_state.access_token(),
                                json{{"channel_id", channel_id}}.dump());
    if (!reply.has_value()) {
        return reply.error();
    }
    json record = reply.value();
    record["channel_id"] = channel_id;
    print(record);
    return lumvo::ok();
}

Result<void> Phone::send(const Arguments& args) {
    if (auto device = require_device(); !device.has_value()) {
        return device;
    }
    const std::string receiver = args.get("to");
    if (receiver.empty()) {
        return make_error("--to DEVICE is required");
    }
    const std::string bad = args.get("bad");
    auto parsed_fault = parse_send_fault(bad);
    if (!parsed_fault.has_value()) {
        return parsed_fault.error();
    }
    const SendFault fault = parsed_fault.value();
    TransferPlaintext plaintext;
    std::string file_name;
    std::string object_key;
    std::string blob;
    std::int64_t file_size = 0;
    if (args.has("text") || args.has("link")) {
        plaintext.kind = args.has("text") ? "text" : "link";
        plaintext.body = trim(args.get(plaintext.kind));
        file_size = static_cast<std::int64_t>(plaintext.body.size());
    } else if (args.has("image") || args.has("file")) {
        plaintext.kind = args.has("image") ? "image" : "file";
        const fs::path path = args.get(plaintext.kind);
        auto bytes = read_file(path);
        if (!bytes.has_value()) {
            return bytes.error();
        }
        const Bytes plain(bytes.value().begin(), bytes.value().end());
        const EncryptedFile encrypted = encrypt_file(plain);
        blob.assign(encrypted.ciphertext.begin(), encrypted.ciphertext.end());
        file_size = static_cast<std::int64_t>(blob.size());
        file_name = args.get("name", path.filename().string());
        const std::string owner =
            fault == SendFault::OutsideAccount ? uuid_v4() : m_state.user_id();
        object_key = owner + "/" + uuid_v4() + ".enc";
        plaintext.bucket = fault == SendFault::BadBucket ? "not-a-transfer-bucket" : default_bucket;
        plaintext.object_path = object_key;
        plaintext.name = file_name;
        plaintext.mime_type =
            args.get("mime", plaintext.kind == "image" ? "image/png" : "application/octet-stream");
        plaintext.file_key_b64 = base64_encode(encrypted.key);
        plaintext.file_nonce_b64 = base64_encode(encrypted.nonce);
        if (fault != SendFault::MissingBlob && fault != SendFault::OutsideAccount) {
            if (auto uploaded = m_api.put_object(default_bucket, object_key, blob);
                !uploaded.has_value()) {
                return uploaded;
            }
        }
    } else {
        return make_error("one of --text, --link, --image or --file is required");
    }

    std::string receiver_key;
    if (fault == SendFault::OtherKey) {
        receiver_key = base64_encode(generate_key_pair().public_key);
    } else {
        auto key = device_public_key(receiver);
        if (!key.has_value()) {
            return key.error();
        }
        receiver_key = key.value();
    }
    auto envelope = seal_transfer(plaintext, receiver_key, m_state.keys());
    if (!envelope.has_value()) {
        return envelope.error();
    }
    const std::string batch = args.get("batch", uuid_v4());
    ordered_json body;
    body["receiver_device_id"] = fault == SendFault::WrongReceiver ? m_state.device_id() : receiver;
    body["sender_device_id"] = m_state.device_id();
    body["transfer_type"] = plaintext.kind;
    body["encrypted_payload"] = envelope.value();
    if (is_file_kind(plaintext.kind)) {
        body["file_name"] = file_name;
        body["send_batch_id"] = batch;
        body["storage_path"] = object_key;
        body["file_size"] = file_size;
    } else {
        body["file_size"] = file_size;
        body["send_batch_id"] = batch;
    }
    // The web API refuses what these variants need, so they go through the backend's test
    // controls (the admin token from LUMVO_ADMIN_TOKEN).
    if ((fault == SendFault::EmptyContent || fault == SendFault::UnnamedSender) &&
        m_api.settings().admin_token.empty()) {
        return make_error("--bad " + bad + " needs LUMVO_ADMIN_TOKEN (the backend's admin token)");
    }
    if (fault == SendFault::UnnamedSender) {
        const json renamed = {{"device_id", m_state.device_id()}, {"name", ""}};
        if (auto done =
                m_api.web_post("/admin/devices/name", m_api.settings().admin_token, renamed.dump());
            !done.has_value()) {
            return done.error();
        }
    }
    Result<json> reply = make_error("not sent");
    if (fault == SendFault::EmptyContent) {
        ordered_json row = body;
        row.erase("encrypted_payload");
        row["content"] = "";
        reply = m_api.web_post("/admin/transfers", m_api.settings().admin_token, row.dump());
    } else {
        reply = m_api.web_post("/api/transfers", m_state.access_token(), body.dump());
    }
    if (!reply.has_value()) {
        return reply.error();
    }
    json record = {{"kind", plaintext.kind},
                   {"receiver_device_id", body["receiver_device_id"]},
                   {"send_batch_id", batch},
                   {"file_size", file_size},
                   {"reply", reply.value()}};
    if (!object_key.empty()) {
        record["storage_path"] = object_key;
    }
    print(record);
    return lumvo::ok();
}

// The sending device's name as a receiving device reads it, "Sender device" when it has none.
std::string Phone::sender_name(const json& sender_device_id) {
    const std::string fallback = "Sender device";
    if (!sender_device_id.is_string() || sender_device_id.get<std::string>().empty()) {
        return fallback;
    }
    auto rows = m_api.rest_get("devices?select=name&id=eq." +
                                   encode_key_segment(sender_device_id.get<std::string>()),
                               m_state.access_token());
    if (!rows.has_value() || !rows.value().is_array() || rows.value().empty()) {
        return fallback;
    }
    const json& name = rows.value()[0].value("name", json());
    return name.is_string() && !name.get<std::string>().empty() ? name.get<std::string>()
                                                                : fallback;
}

Result<json> Phone::open_row(const json& row, const fs::path& out) {
    const std::string id =
        row.value("id", json("")).is_string() ? row["id"].get<std::string>() : "";
    const json& content = row.value("content", json());
    if (!content.is_string() || content.get<std::string>().empty()) {
        return make_error("Transfer has no content.");
    }
    auto plaintext = open_transfer(content.get<std::string>(), m_state.keys().secret_key);
    if (!plaintext.has_value()) {
        return plaintext.error();
    }
    const TransferPlaintext& p = plaintext.value();
    json record = {{"id", id},
                   {"kind", p.kind},
                   {"sender", sender_name(row.value("sender_device_id", json()))},
                   {"sender_device_id", row.value("sender_device_id", json())},
                   {"send_batch_id", row.value("send_batch_id", json())},
                   {"file_size", row.value("file_size", json())}};
    if (!is_file_kind(p.kind)) {
        record["body"] = p.body;
        return record;
    }
    if (p.bucket != "transfers" && p.bucket != "transfer-blobs") {
        return make_error("Unsupported storage bucket for this transfer.");
    }
    if (p.object_path.find("..") != std::string::npos || p.object_path.starts_with("/") ||
        p.object_path.find('\\') != std::string::npos) {
        return make_error("Invalid storage object path.");
    }
    if (!p.object_path.starts_with(m_state.user_id() + "/")) {
        return make_error("Storage object is not in your account scope.");
    }
    auto key = base64_decode(p.file_key_b64);
    if (!key.has_value()) {
        return key.error();
    }
    auto nonce = base64_decode(p.file_nonce_b64);
    if (!nonce.has_value()) {
        return nonce.error();
    }
    auto blob = m_api.get_object(p.bucket, p.object_path);
    if (!blob.has_value()) {
        return blob.error();
    }
    auto plain =
        decrypt_file(Bytes(blob.value().begin(), blob.value().end()), key.value(), nonce.value());
    if (!plain.has_value()) {
        return plain.error();
    }
    // The id comes from the server's row: it must not steer the path either.
    const fs::path target = out / (safe_file_name(id) + "-" + safe_file_name(p.name));
    const std::string bytes(plain.value().begin(), plain.value().end());
    if (auto written = write_private_file(target, bytes); !written.has_value()) {
        return written.error();
    }
    record["file"] = {
        {"name", p.name}, {"mime", p.mime_type}, {"path", target.string()}, {"size", bytes.size()}};
    return record;
}

Result<void> Phone::receive(const Arguments& args) {
    if (auto device = require_device(); !device.has_value()) {
        return device;
    }
    const fs::path out = args.get("out", ".");
    std::error_code error;
    fs::create_directories(out, error);
    auto rows = m_api.rest_get("transfers?select=*&receiver_device_id=eq." +
                                   encode_key_segment(m_state.device_id()),
                               m_state.access_token());
    if (!rows.has_value()) {
        return rows.error();
    }
    if (!rows.value().is_array()) {
        return make_error("the transfer list is not a list: " + rows.value().dump());
    }
    for (const json& row : rows.value()) {
        auto record = open_row(row, out);
        if (record.has_value()) {
            print(record.value());
        } else {
            print({{"id", row.value("id", json())}, {"error", record.error().message}});
        }
    }
    return lumvo::ok();
}

Result<std::unique_ptr<RealtimeClient>> Phone::join_presence() {
    const UrlParts url = split_url(m_api.settings().backend_url);
    auto client = std::make_unique<RealtimeClient>(url.host, url.port, m_api.settings().ca_file);
    if (auto connected = client->connect(m_api.settings().anon_key); !connected.has_value()) {
        return connected.error();
    }
    const json config = {{"broadcast", {{"ack", false}, {"self", false}}},
                         {"presence", {{"key", ""}, {"enabled", false}}},
                         {"postgres_changes", json::array()},
                         {"private", true}};
    if (auto joined =
            client->join("account_presence:" + m_state.user_id(), config, m_state.access_token());
        !joined.has_value()) {
        return joined.error();
    }
    return client;
}

Result<void> Phone::presence(const Arguments& args) {
    if (auto session = require_session(); !session.has_value()) {
        return session;
    }
    const std::string device_id = args.get("device-id", m_state.device_id());
    if (device_id.empty()) {
        return make_error("no device id: register first or give --device-id");
    }
    const auto interval = std::chrono::milliseconds(std::stoll(args.get("interval-ms", "2500")));
    const auto duration = std::chrono::milliseconds(std::stoll(args.get("duration-ms", "10000")));
    const auto offset = std::chrono::milliseconds(std::stoll(args.get("clock-offset-ms", "0")));
    if (interval.count() <= 0) {
        return make_error("--interval-ms must be positive");
    }
    auto client = join_presence();
    if (!client.has_value()) {
        return client.error();
    }
    // Pulses go out on a fixed schedule (start, start + interval, ... before the end), so the
    // count is exactly ceil(duration / interval) however long each send or wait took.
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + duration;
    int pulses = 0;
    for (auto due = start; due < end; due += interval) {
        for (auto now = std::chrono::steady_clock::now(); now < due;
             now = std::chrono::steady_clock::now()) {
            if (auto waited = client.value()->wait_for(
                    std::chrono::ceil<std::chrono::milliseconds>(due - now));
                !waited.has_value()) {
                return waited;
            }
        }
        const std::string at = iso_time(std::chrono::system_clock::now() + offset);
        ordered_json pulse;
        pulse["device_id"] = device_id;
        pulse["at"] = at;
        if (auto sent =
                client.value()->broadcast("account_presence:" + m_state.user_id(), "pulse", pulse);
            !sent.has_value()) {
            return sent;
        }
        ++pulses;
    }
    // Stay until the end, so a pulse sent just before it still reaches the server's peers.
    if (const auto left = end - std::chrono::steady_clock::now(); left.count() > 0) {
        if (auto waited =
                client.value()->wait_for(std::chrono::ceil<std::chrono::milliseconds>(left));
            !waited.has_value()) {
            return waited;
        }
    }
    print({{"pulses", pulses}, {"device_id", device_id}});
    return lumvo::ok();
}

Result<void> Phone::revoke(const Arguments& args) {
    if (auto session = require_session(); !session.has_value()) {
        return session;
    }
    if (!args.has("device-id")) {
        return make_error("--device-id is required");
    }
    const std::string named = args.get("device-id");
    const std::string row_id = args.get("row-id", trim(named));
    if (!args.has("keep-active") && !row_id.empty()) {
        if (auto patched = m_api.rest_patch("devices?id=eq." + encode_key_segment(row_id),
                                            m_state.access_token(), {{"is_active", false}});
            !patched.has_value()) {
            return patched;
        }
    }
    auto client = join_presence();
    if (!client.has_value()) {
        return client.error();
    }
    if (auto sent = client.value()->broadcast("account_presence:" + m_state.user_id(),
                                              "device_revoked", {{"device_id", named}});
        !sent.has_value()) {
        return sent;
    }
    // Give the server a moment to read the frame before the connection goes.
    (void)client.value()->wait_for(std::chrono::milliseconds(200));
    print({{"revoked", named}, {"deactivated", args.has("keep-active") ? "" : row_id}});
    return lumvo::ok();
}

Result<void> Phone::identity() {
    print({{"public_key", m_state.public_key_b64()},
           {"installation_id", m_state.installation_id()},
           {"user_id", m_state.user_id()},
           {"device_id", m_state.device_id()}});
    return lumvo::ok();
}

// Writes a device's `last_seen` through the REST table, as a device's own heartbeat does.
Result<void> Phone::set_last_seen(const Arguments& args) {
    if (auto session = require_session(); !session.has_value()) {
        return session;
    }
    const std::string device_id = args.get("device-id", m_state.device_id());
    const std::string at = args.get("at", iso_time(std::chrono::system_clock::now()));
    if (device_id.empty()) {
        return make_error("no device id: register first or give --device-id");
    }
    if (auto patched = m_api.rest_patch("devices?id=eq." + encode_key_segment(device_id) +
                                            "&user_id=eq." + encode_key_segment(m_state.user_id()),
                                        m_state.access_token(), {{"last_seen", at}});
        !patched.has_value()) {
        return patched;
    }
    print({{"device_id", device_id}, {"last_seen", at}});
    return lumvo::ok();
}

Result<void> Phone::seal(const Arguments& args) {
    TransferPlaintext plaintext;
    if (args.has("plaintext")) {
        // A full record as JSON, sealed as given so any shape (also a wrong one) can be tried.
        const json record = json::parse(args.get("plaintext"), nullptr, false);
        if (!record.is_object()) {
            return make_error("--plaintext must be a JSON object");
        }
        plaintext.kind = record.value("kind", "");
        plaintext.body = record.value("body", "");
        plaintext.bucket = record.value("bucket", "");
        plaintext.object_path = record.value("objectPath", "");
        plaintext.name = record.value("name", "");
        plaintext.mime_type = record.value("mimeType", "");
        plaintext.file_key_b64 = record.value("fileKeyB64", "");
        plaintext.file_nonce_b64 = record.value("fileNonceB64", "");
    } else if (args.has("text") || args.has("link")) {
        plaintext.kind = args.has("text") ? "text" : "link";
        plaintext.body = args.get(plaintext.kind);
    } else {
        return make_error("one of --text, --link or --plaintext is required");
    }
    auto envelope = seal_transfer(plaintext, args.get("to-key"), m_state.keys());
    if (!envelope.has_value()) {
        return envelope.error();
    }
    print({{"envelope", envelope.value()}, {"plaintext", plaintext_json(plaintext)}});
    return lumvo::ok();
}

Result<void> Phone::open(const Arguments& args) {
    std::string envelope = args.get("envelope");
    if (args.has("envelope-file")) {
        auto text = read_file(args.get("envelope-file"));
        if (!text.has_value()) {
            return text.error();
        }
        envelope = text.value();
    }
    auto plaintext = open_transfer(envelope, m_state.keys().secret_key);
    if (!plaintext.has_value()) {
        return plaintext.error();
    }
    std::cout << plaintext_json(plaintext.value()) << std::endl;
    return lumvo::ok();
}

Result<void> Phone::encrypt_file_command(const Arguments& args) {
    auto bytes = read_file(args.get("in"));
    if (!bytes.has_value()) {
        return bytes.error();
    }
    const EncryptedFile encrypted = encrypt_file(Bytes(bytes.value().begin(), bytes.value().end()));
    if (auto written = write_private_file(
            args.get("out"), std::string(encrypted.ciphertext.begin(), encrypted.ciphertext.end()));
        !written.has_value()) {
        return written;
    }
    print({{"fileKeyB64", base64_encode(encrypted.key)},
           {"fileNonceB64", base64_encode(encrypted.nonce)},
           {"size", encrypted.ciphertext.size()}});
    return lumvo::ok();
}

Result<void> Phone::decrypt_file_command(const Arguments& args) {
    auto bytes = read_file(args.get("in"));
    if (!bytes.has_value()) {
        return bytes.error();
    }
    auto key = base64_decode(args.get("key"));
    auto nonce = base64_decode(args.get("nonce"));
    if (!key.has_value() || !nonce.has_value()) {
        return make_error("--key and --nonce must be base64");
    }
    auto plain =
        decrypt_file(Bytes(bytes.value().begin(), bytes.value().end()), key.value(), nonce.value());
    if (!plain.has_value()) {
        return plain.error();
    }
    if (auto written = write_private_file(args.get("out"),
                                          std::string(plain.value().begin(), plain.value().end()));
        !written.has_value()) {
        return written;
    }
    print({{"size", plain.value().size()}});
    return lumvo::ok();
}

} // namespace

Result<void> run_command(const std::string& state_folder, const std::string& command,
                         const Arguments& arguments) {
    if (state_folder.empty()) {
        return make_error("--state FOLDER is required");
    }
    auto state = PhoneState::open(state_folder);
    if (!state.has_value()) {
        return state.error();
    }
    Phone phone(std::move(state).value(), Settings::from_environment());
    return phone.run(command, arguments);
}

} // namespace lumvo::phone
