/*
 * Keeps an ordered list of rules that say which requests should meet a set status, a delay or a
 * dropped connection. add checks a JSON description and appends a rule, and take looks up a
 * request and uses up one count of the rule it hits. Carrying out the returned fault is left to
 * the caller. The list and the id counter are shared between threads under m_mutex.
 */
#include "admin/faults.hpp"

namespace lumvo::backend {

lumvo::Result<std::uint64_t> FaultTable::add(const nlohmann::json& spec) {
    if (!spec.is_object() || !spec.contains("path") || !spec["path"].is_string() ||
        spec["path"].get<std::string>().empty())
        return lumvo::make_error("a fault needs a non-empty text `path`");
    FaultRule rule;
    rule.path = spec["path"].get<std::string>();
    // A missing key succeeds and leaves the target as it was, so defaults survive. The range is
    // tested on the wide value, before the cast to the target's type.
    auto read_int = [&](const char* key, auto& target, long long min, long long max) {
        if (!spec.contains(key))
            return true;
        const auto& v = spec[key];
        if (!v.is_number_integer() || v.get<long long>() < min || v.get<long long>() > max)
            return false;
        target = static_cast<std::decay_t<decltype(target)>>(v.get<long long>());
        return true;
    };
    int status = 0;
    long long delay_ms = 0;
    // -1 means no limit. Since 0 lies inside the range -1 to 1000000, it needs its own test, which
    // must follow the read that fills rule.remaining.
    if (!read_int("count", rule.remaining, -1, 1000000) || rule.remaining == 0 ||
        !read_int("status", status, 100, 599) || !read_int("delay_ms", delay_ms, 0, 600000))
        return lumvo::make_error("`count` (-1 or 1..), `status` (100..599) and `delay_ms` "
                                 "(0..600000) must be integers in range");
    rule.fault.status = status;
    rule.fault.delay = std::chrono::milliseconds(delay_ms);
    if (spec.contains("method")) {
        if (!spec["method"].is_string())
            return lumvo::make_error("`method` must be a text");
        rule.method = spec["method"].get<std::string>();
    }
    if (spec.contains("drop")) {
        if (!spec["drop"].is_boolean())
            return lumvo::make_error("`drop` must be a boolean");
        rule.fault.drop = spec["drop"].get<bool>();
    }
    for (auto [key, target] : {std::pair{"body", &rule.fault.body},
                               std::pair{"content_type", &rule.fault.content_type}}) {
        if (!spec.contains(key))
            continue;
        if (!spec[key].is_string())
            return lumvo::make_error(std::string("`") + key + "` must be a text");
        *target = spec[key].get<std::string>();
    }
    // A body or content type alone is not enough, and a delay of 0 counts as none.
    if (!rule.fault.drop && rule.fault.status == 0 && rule.fault.delay.count() == 0)
        return lumvo::make_error("a fault needs `status`, `drop` or `delay_ms`");
    // The rule is local up to here, so the lock covers only the id and the append. clear does not
    // reset the counter, so ids are not reused.
    std::lock_guard lock(m_mutex);
    rule.id = m_next_id++;
    m_rules.push_back(rule);
    return rule.id;
}

// Rules are tried in the order they were added, and the first match wins. A rule with count 2
// answers two matching requests, going from 2 to 1 to 0, and is then removed, so the third request
// reaches later rules.
std::optional<Fault> FaultTable::take(std::string_view method, std::string_view path) {
    std::lock_guard lock(m_mutex);
    for (auto it = m_rules.begin(); it != m_rules.end(); ++it) {
        if (!it->method.empty() && it->method != method)
            continue;
        bool prefix = !it->path.empty() && it->path.back() == '*';
        std::string_view wanted(it->path);
        if (prefix ? path.substr(0, wanted.size() - 1) != wanted.substr(0, wanted.size() - 1)
                   : path != wanted)
            continue;
        // Copied first, because erase destroys the rule the iterator points to. A remaining of -1
        // fails the test below and is never counted down.
        Fault fault = it->fault;
        if (it->remaining > 0 && --it->remaining == 0)
            m_rules.erase(it);
        return fault;
    }
    return std::nullopt;
}

nlohmann::json FaultTable::list() const {
    std::lock_guard lock(m_mutex);
    nlohmann::json out = nlohmann::json::array();
    // `remaining` is the count still left, not the one given to add; the body and content type are
    // not listed.
    for (const auto& rule : m_rules)
        out.push_back({{"id", rule.id},
                       {"method", rule.method},
                       {"path", rule.path},
                       {"remaining", rule.remaining},
                       {"status", rule.fault.status},
                       {"delay_ms", rule.fault.delay.count()},
                       {"drop", rule.fault.drop}});
    return out;
}

void FaultTable::clear() {
    std::lock_guard lock(m_mutex);
    m_rules.clear();
}

} // namespace lumvo::backend
