#pragma once

#include "TestSupport/AppFixtures.h"
#include "Network/LocalAPIServer.h"
#include "TestSupport/RawHttp.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>

// A root state over real bundles in a temporary folder, driven through a real automation
// server on a port of the system's choosing. `adjust` changes the fixture's environment
// before the root state is made.
class ApiFixture : public ::testing::Test, protected AppFixture {
protected:
    explicit ApiFixture(const std::function<void(AppEnvironment&)>& adjust = {})
    {
        AppEnvironment adjusted = environment();
        if (adjust)
            adjust(adjusted);
        state = std::make_unique<AppState>(std::move(adjusted));
        state->setRecordingsRootDirectory(dir.path() / "Recordings");
        LocalAPIServerOptions options;
        options.port = 0;
        server = std::make_unique<LocalAPIServer>(state->automationPort(), std::move(options));
        QSignalSpy ready(server.get(), &LocalAPIServer::listening);
        server->start();
        EXPECT_TRUE(ready.wait(30'000)) << "the server did not start listening";
        port = server->listeningPort();
    }
    ~ApiFixture() override { server.reset(); }

    // "POST <path>" with `body` as the request body (none when empty).
    RawHttpReply post(std::string_view path, std::string_view body = {})
    {
        std::string request = "POST " + std::string(path) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        if (!body.empty())
            request += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
        request += "\r\n" + std::string(body);
        return sendRequest(port, request);
    }

    std::unique_ptr<AppState> state;
    std::unique_ptr<LocalAPIServer> server;
    std::uint16_t port = 0;
};
