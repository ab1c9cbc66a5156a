#pragma once
// The one-time challenges of the login's step 1, kept per source address and
// name: step 2 from an address is checked against the challenges that
// address was given for that name, and only an accepted proof uses one up.
//
// So nobody else's request can take an operator's challenge away: step 1
// from another address never touches it, a wrong proof leaves it, and a
// flood of step 1 from one address pushes out only that address's own (at
// most kPerName per name and kPerAddress over all names there, the oldest
// giving way). Operators logging in to one account at once each meet their
// own challenge. Names no account has are kept alike, so that step 2 does
// the same work for them as for a known name. Each challenge lives
// kLifeMs; memory follows the step-1 requests of the last kLifeMs, at most
// kPerAddress per address.
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

class LoginChallenges {
public:
    static constexpr size_t kLength = 24;
    static constexpr uint32_t kLifeMs = 30000;
    static constexpr size_t kPerName = 16;
    static constexpr size_t kPerAddress = 256;

    static LoginChallenges& Instance();

    // A fresh challenge for user from peer (IPv4, host order); empty when the
    // generator fails.
    std::string Issue(const std::string& user, uint32_t peer);
    // The live challenges peer was given for user, newest first.
    std::vector<std::string> Live(const std::string& user, uint32_t peer);
    // Uses up the challenge an accepted proof was made over.
    void Consume(const std::string& user, uint32_t peer, const std::string& used);
    // Drops every challenge older than kLifeMs at nowTick (GetTickCount).
    void Expire(uint32_t nowTick);
    size_t Count();
    void Clear();

private:
    struct Challenge {
        std::string user;
        std::string code;
        uint32_t issued = 0;  // tick of step 1
    };
    std::mutex mutex_;
    // Per source address, oldest first.
    std::unordered_map<uint32_t, std::deque<Challenge>> byPeer_;
};
