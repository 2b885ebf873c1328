#pragma once

namespace platform {

// Base of the objects behind an HINTERNET: the internet (session) handle of
// InternetOpenA and the request handle of InternetOpenUrlA.
class InetHandle {
public:
    enum class Kind { Session, Request };

    explicit InetHandle(Kind kind) : kind_(kind) {}
    virtual ~InetHandle() = default;
    InetHandle(const InetHandle&) = delete;
    InetHandle& operator=(const InetHandle&) = delete;

    Kind GetKind() const { return kind_; }

private:
    const Kind kind_;
};

} // namespace platform
