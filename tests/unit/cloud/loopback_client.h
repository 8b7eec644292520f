#pragma once
// A raw TCP client for the loopback sign-in server: sends bytes as they are and
// reads the answer until the server closes.
#include <string>

namespace kelvo::test {

struct RawClient {
    int fd = -1;
    explicit RawClient(int port);  // connected, or fd < 0
    ~RawClient();
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;
    bool send(const std::string& bytes);
    // Everything until the server closes (or 20 s without a byte, so a broken server cannot hang a test).
    std::string read_all();
};

// One request, one answer.
std::string http_exchange(int port, const std::string& request);

}  // namespace kelvo::test
