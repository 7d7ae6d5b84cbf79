#include "support/fixed_port.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace pinloom {

static constexpr auto k_port_wait = std::chrono::seconds(10);

std::unique_ptr<HttpStub> start_stub_on_fixed_port(std::string& why) {
  const auto deadline = std::chrono::steady_clock::now() + k_port_wait;
  for (;;) {
    auto stub = std::make_unique<HttpStub>(static_cast<std::uint16_t>(PINLOOM_TEST_STUB_PORT));
    if (stub->port() != 0) return stub;
    why = stub->error();
    if (std::chrono::steady_clock::now() > deadline) return nullptr;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
}

RefusingPort::RefusingPort() {
  const auto deadline = std::chrono::steady_clock::now() + k_port_wait;
  for (;;) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
      m_error = std::string("socket: ") + std::strerror(errno);
      return;
    }
    // Connections an earlier stub closed may linger in TIME_WAIT on this port.
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(PINLOOM_TEST_STUB_PORT));
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
      m_fd = fd;  // bound without listen(): connections are refused
      return;
    }
    m_error = "binding 127.0.0.1:" + std::to_string(PINLOOM_TEST_STUB_PORT) + ": " +
              std::strerror(errno);
    ::close(fd);
    if (std::chrono::steady_clock::now() > deadline) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
}

RefusingPort::~RefusingPort() {
  if (m_fd >= 0) ::close(m_fd);
}

}  // namespace pinloom
