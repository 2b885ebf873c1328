#pragma once

#include <memory>

namespace fetchlet_test {

// A connection of the test process to the X server of $DISPLAY, open for the
// object's life. An X server without "-noreset" (as xvfb-run starts Xvfb)
// resets when its last client goes, and drops a connection made while it does:
// a test that ends the only program on the screen and starts the next one at
// once keeps the server from being left without clients by holding this.
class DisplayClient {
public:
    // Throws when the server cannot be reached.
    DisplayClient();
    ~DisplayClient();
    DisplayClient(const DisplayClient&) = delete;
    DisplayClient& operator=(const DisplayClient&) = delete;

private:
    struct Connection;
    std::unique_ptr<Connection> connection_;
};

} // namespace fetchlet_test
