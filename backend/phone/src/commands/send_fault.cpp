/*
 * Turns the value of --bad into a SendPlan in two steps: parse_send_fault maps the name to a
 * SendFault, and plan_for maps that to the settings the send path reads. A new fault needs an
 * enumerator, an entry in the name table, a mention in the error text and a case in the switch.
 */
#include "commands/send_fault.hpp"

#include <map>

namespace lumvo::phone {

lumvo::Result<SendFault> parse_send_fault(std::string_view name) {
    // std::less<> lets find() compare a string_view directly, without building a std::string.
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
    const auto found = faults.find(name);
    if (found == faults.end()) {
        // This list is written by hand and has to be kept in step with the table above.
        return lumvo::make_error("--bad must be one of wrong-receiver, empty-content, "
                                 "unnamed-sender, other-key, bad-bucket, outside-account or "
                                 "missing-blob");
    }
    return found->second;
}

SendPlan plan_for(SendFault fault) {
    // The defaults describe a normal send, so None changes nothing and each other case sets only
    // the fields that differ.
    SendPlan plan;
    switch (fault) {
    case SendFault::None:
        break;
    case SendFault::WrongReceiver:
        plan.addressee = SendPlan::Addressee::Sender;
        break;
    case SendFault::EmptyContent:
        plan.route = SendPlan::Route::AdminEmptyContent;
        break;
    case SendFault::UnnamedSender:
        plan.sender_name = SendPlan::SenderName::Erased;
        break;
    case SendFault::OtherKey:
        plan.seal_for = SendPlan::SealFor::Nobody;
        break;
    case SendFault::BadBucket:
        plan.bucket = "not-a-transfer-bucket";
        break;
    case SendFault::OutsideAccount:
        // Nothing is stored under another account's folder: the key alone is the fault.
        plan.blob_owner = SendPlan::BlobOwner::Stranger;
        plan.upload = SendPlan::Upload::Skipped;
        break;
    case SendFault::MissingBlob:
        // The key stays in the sender's own folder, but no object is stored there for the receiver
        // to fetch.
        plan.upload = SendPlan::Upload::Skipped;
        break;
    }
    return plan;
}

} // namespace lumvo::phone
