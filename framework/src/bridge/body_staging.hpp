#pragma once

#include "framework/invocation.hpp"
#include "framework/result.hpp"

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>

namespace framework {

// A large binary body can cross from the page as parts sent side by side (WebKit carries
// several 8 MB requests at once several times faster than one 50 MB request) and is
// gathered here, straight into one buffer of the announced size, until the call that
// names the upload takes the whole body. Only the webview that started an upload can fill
// or take it. An upload nobody takes is dropped after `lifetime`, or sooner with `drop`
// when its page gave it up, and the uploads of one webview may hold at most `capacity`
// bytes together, so that one window's uploads never stop another's. UI thread only.
class BodyStaging {
  public:
    using Clock = std::chrono::steady_clock;

    explicit BodyStaging(Clock::duration lifetime = std::chrono::minutes(1),
                         std::size_t capacity = std::size_t{1} << 30);

    // The bytes where the part at `offset` of upload `id` (`total` bytes in all) belongs;
    // the caller writes the part there at once, then reports it with `filled`.
    Result<std::span<std::uint8_t>> slot(const std::string& owner, const std::string& id,
                                         std::size_t total, std::size_t offset, std::size_t length,
                                         Clock::time_point now = Clock::now());
    void filled(const std::string& owner, const std::string& id, std::size_t length);
    // The whole body once every byte has arrived. The upload is gone afterwards either way.
    Result<Bytes> take(const std::string& owner, const std::string& id,
                       Clock::time_point now = Clock::now());

    // Forgets upload `id` of `owner`, or every upload of `owner` when no id is given: a part
    // failed, the page went away or its window closed, and the call will never come.
    void drop(const std::string& owner, std::optional<std::string> id = std::nullopt);

    // Drops the uploads whose time ran out. Also done by every `slot` and `take`; the
    // platform calls it now and then as well, so that no call at all is needed to free them.
    void drop_expired(Clock::time_point now = Clock::now());

    std::size_t uploads() const { return m_uploads.size(); }

  private:
    struct Upload {
        std::string owner;
        Bytes bytes;
        std::map<std::size_t, std::size_t> parts; // offset -> length
        std::size_t received = 0;
        Clock::time_point started;
    };

    std::size_t staged_bytes(const std::string& owner) const;

    Clock::duration m_lifetime;
    std::size_t m_capacity;
    std::map<std::string, Upload> m_uploads;
};

} // namespace framework
