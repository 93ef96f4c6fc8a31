#pragma once

#include "hub.hpp"
#include "realtime/realtime.hpp"
#include "realtime/realtime_hub.hpp"

#include <memory>

namespace lumvo::backend::realtime {

// The realtime service of one lumvo-backend: its channel hub, the account rules it reads
// from the store, and the observer that turns store events into channel messages.
class Service : public HubObserver, public RealtimeAuthority {
  public:
    explicit Service(Hub& hub);

    const std::shared_ptr<RealtimeHub>& channels() const { return m_channels; }

    void on_transfer_inserted(const TransferRecord& record) override;
    void on_pairing_wakeup(const std::string& channel_id, std::string_view event) override;
    void on_sessions_ended(const std::string& user_id) override;

    std::optional<TokenOwner> verify_access_token(std::string_view token) const override;

  private:
    Hub& m_hub;
    std::shared_ptr<RealtimeHub> m_channels;
};

} // namespace lumvo::backend::realtime
