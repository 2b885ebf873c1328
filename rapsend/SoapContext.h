#pragma once

#include "soapH.h"

#include <memory>

namespace rapsend {

// Owns one gSOAP context for one exchange: everything it allocated while
// reading is released with it, and its connection is closed.
class SoapContext {
public:
    SoapContext() : context_(soap_new()) {}

    SoapContext(const SoapContext&) = delete;
    SoapContext& operator=(const SoapContext&) = delete;

    struct soap* get() const {
        return context_.get();
    }
    explicit operator bool() const { return context_ != nullptr; }

private:
    struct Release {
        void operator()(struct soap* context) const {
            soap_destroy(context);
            soap_end(context);
            soap_free(context); // ends the context (soap_done) and frees it
        }
    };
    std::unique_ptr<struct soap, Release> context_;
};

} // namespace rapsend
