/*
 * Opens the connection to the X server of $DISPLAY when constructed and keeps it in a private
 * Connection, which closes it when the client is destroyed; a failed open throws and names the
 * display.
 */
#include "tests/fetchlet/DisplayClient.h"

#include <X11/Xlib.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace fetchlet_test {

struct DisplayClient::Connection {
    explicit Connection(Display* opened) : display(opened) {}
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() { XCloseDisplay(display); }

    Display* const display;
};

DisplayClient::DisplayClient() {
    Display* const display = XOpenDisplay(nullptr);
    if (!display) {
        const char* name = std::getenv("DISPLAY");
        throw std::runtime_error(std::string("cannot open the X display \"") + (name ? name : "") +
                                 "\"");
    }
    connection_ = std::make_unique<Connection>(display);
}

// The destructor is defaulted here, where Connection is a complete type, because the unique_ptr
// holding it must see the full type to delete it.
DisplayClient::~DisplayClient() = default;

} // namespace fetchlet_test
