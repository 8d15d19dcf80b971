// What the tests of the running server share: a server on the loopback
// at a free port, and the rows and requests they give it.
#pragma once

#include "serve/HttpServer.h"

#include "HttpClient.h"
#include "Rows.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>

namespace serve_test
{

using namespace std::chrono_literals;

// Polls until Holds, for at most Within.
template <class TCondition>
inline bool Eventually(TCondition Holds, std::chrono::milliseconds Within = 5s)
{
    const auto until = std::chrono::steady_clock::now() + Within;
    while (!Holds()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

inline TLogRow Row(int I)
{
    return Good(Utc(2026, 12, 16, 9, 0, 0) + std::chrono::milliseconds{250 * I}, I);
}

class Serving : public testing::Test
{
protected:
    void StartServer(std::chrono::milliseconds IdleTimeout = 10s)
    {
        Server.emplace("test", IdleTimeout);
        TServeAddress address; // 127.0.0.1, any free port
        std::string error;
        ASSERT_TRUE(Server->Start(address, error)) << error;
        Port = Server->Port();
        ASSERT_NE(Port, 0);
    }
    void SetUp() override { StartServer(); }

    std::optional<TServeServer> Server;
    std::uint16_t Port = 0;
};

inline void ExpectSecurityHeaders(const THttpAnswer& Answer, const std::string& What)
{
    EXPECT_EQ(Answer.Header("content-security-policy"), "default-src 'self'") << What;
    EXPECT_EQ(Answer.Header("x-content-type-options"), "nosniff") << What;
}

inline std::string Simple(const std::string& Method, const std::string& Target)
{
    return Method + " " + Target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
}

} // namespace serve_test
