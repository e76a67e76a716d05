/*
 * Limits attempts per key with token buckets that are refilled by calculation when looked at, so
 * no timer is needed.
 */
#include "rate_limiter.h"

#include <algorithm>

namespace quillmark::relay {

RateLimiter::RateLimiter(double burst, double rate)
    : m_burst(std::max(1.0, burst))
    , m_rate(rate)
{
}

double RateLimiter::refilled(Bucket const& bucket, Clock::time_point now) const
{
    std::chrono::duration<double> elapsed = now - bucket.updated;
    // Clamping elapsed time at zero keeps an earlier `now` from removing tokens.
    return std::min(m_burst, bucket.tokens + std::max(0.0, elapsed.count()) * m_rate);
}

bool RateLimiter::allow(std::string const& key, Clock::time_point now)
{
    // A new key starts full, which makes forgetting a full bucket harmless.
    auto [found, inserted] = m_buckets.try_emplace(key, Bucket { m_burst, now });
    auto& bucket = found->second;
    bucket.tokens = refilled(bucket, now);
    bucket.updated = now;
    // Refused attempts cost nothing, and fractions remain: at rate 0.5, an empty bucket allows
    // again after two seconds.
    if (bucket.tokens < 1.0)
        return false;
    bucket.tokens -= 1.0;
    return true;
}

void RateLimiter::forget_idle(Clock::time_point now)
{
    std::erase_if(m_buckets, [&](auto const& entry) { return refilled(entry.second, now) >= m_burst; });
}

} // namespace quillmark::relay
