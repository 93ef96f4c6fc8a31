#pragma once

#include <lumvo_server/result.hpp>
#include <string>
#include <string_view>

namespace lumvo::phone {

// The ways `send --bad` breaks a transfer on purpose, so the desktop's error paths can be
// reached.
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

// "" is no fault; an unknown name is refused before anything is sent.
lumvo::Result<SendFault> parse_send_fault(std::string_view name);

// What a fault changes in an otherwise normal send. The send path reads this and nothing
// else about the fault, so each fault is one row of send_fault.cpp.
struct SendPlan {
    // The account folder the blob's object key starts with.
    enum class BlobOwner { Account, Stranger } blob_owner = BlobOwner::Account;
    // The bucket the envelope names (the blob itself always goes to "transfers").
    std::string_view bucket = "transfers";
    enum class Upload { Done, Skipped } upload = Upload::Done;
    // Whose public key seals the envelope: the receiver's, or a fresh key pair's nobody holds.
    enum class SealFor { Receiver, Nobody } seal_for = SealFor::Receiver;
    // The row's receiver_device_id: the receiver, or the sending phone itself.
    enum class Addressee { Receiver, Sender } addressee = Addressee::Receiver;
    // The web API, or the backend's admin route with an empty content instead of the envelope.
    enum class Route { WebApi, AdminEmptyContent } route = Route::WebApi;
    // Whether the sending device's name is first erased (through the admin route).
    enum class SenderName { Kept, Erased } sender_name = SenderName::Kept;

    // The admin routes need LUMVO_ADMIN_TOKEN.
    bool needs_admin_token() const {
        return route == Route::AdminEmptyContent || sender_name == SenderName::Erased;
    }
};

SendPlan plan_for(SendFault fault);

} // namespace lumvo::phone
