#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <unordered_map>

namespace quillmark::relay {

// Token buckets by key (a remote address): `burst` attempts at once, refilled at
// `rate` per second. Buckets that have refilled completely are forgotten, so a
// flood of one-off addresses costs memory only for as long as it lasts.
class RateLimiter {
public:
    using Clock = std::chrono::steady_clock;

    RateLimiter(double burst, double rate);

    bool allow(std::string const& key, Clock::time_point now = Clock::now());
    void forget_idle(Clock::time_point now = Clock::now());
    std::size_t tracked() const { return m_buckets.size(); }

private:
    struct Bucket {
        double tokens;
        Clock::time_point updated;
    };
    double refilled(Bucket const&, Clock::time_point now) const;

    double m_burst;
    double m_rate;
    std::unordered_map<std::string, Bucket> m_buckets;
};

} // namespace quillmark::relay
