// The demo's web page server started as a program and asked over 127.0.0.1: the page comes in
// CP949 with a charset a browser reads as such; iconv is the oracle for the bytes.
#include <arpa/inet.h>
#include <iconv.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/support/TestSupport.h"

namespace {

// A free port on 127.0.0.1, as the system hands one out.
int FreePort() {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&at), sizeof at);
  socklen_t len = sizeof at;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&at), &len);
  ::close(s);
  return ntohs(at.sin_port);
}

// The whole answer to one request, or empty when nothing listens.
std::string Ask(int port, const std::string& request) {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(static_cast<uint16_t>(port));
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string answer;
  if (::connect(s, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0 &&
      ::send(s, request.data(), request.size(), MSG_NOSIGNAL) ==
          static_cast<ssize_t>(request.size())) {
    char buf[4096];
    for (ssize_t n; (n = ::recv(s, buf, sizeof buf, 0)) > 0;)
      answer.append(buf, static_cast<size_t>(n));
  }
  ::close(s);
  return answer;
}

// bytes in the encoding from, as UTF-8; false when they are not text of that encoding.
bool Convert(const char* from, const std::string& bytes, std::string* utf8) {
  iconv_t cd = ::iconv_open("UTF-8", from);
  std::string in = bytes, out(bytes.size() * 4 + 16, '\0');
  char* ip = in.data();
  char* op = out.data();
  size_t il = in.size(), ol = out.size();
  const bool ok = ::iconv(cd, &ip, &il, &op, &ol) != static_cast<size_t>(-1);
  ::iconv_close(cd);
  out.resize(out.size() - ol);
  *utf8 = out;
  return ok;
}

class WebPage : public ::testing::Test {
 protected:
  void SetUp() override {
    port = FreePort();
    const pid_t self = ::getpid();
    pid = ::fork();
    if (pid == 0) {
      qov::test::EndWithParent(self, SIGKILL);
      const std::string p = std::to_string(port);
      ::execl(QOV_WEBPAGE_PROGRAM, QOV_WEBPAGE_PROGRAM, "--port", p.c_str(),
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // Up once it answers (a bound on the wait only, so that a server that never comes fails).
    for (int i = 0; i < 1000 && Ask(port, "HEAD / HTTP/1.1\r\n\r\n").empty(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  void TearDown() override {
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
  }
  int port = 0;
  pid_t pid = -1;
};

struct Answer {
  std::string head, body;
};
Answer Split(const std::string& a) {
  const size_t end = a.find("\r\n\r\n");
  if (end == std::string::npos) return {a, ""};
  return {a.substr(0, end + 2), a.substr(end + 4)};
}

TEST_F(WebPage, ThePageInCp949) {
  const Answer a = Split(Ask(port, "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
  EXPECT_EQ(a.head.substr(0, a.head.find("\r\n")), "HTTP/1.1 200 OK");
  // windows-949 is a label browsers read as the Windows code page 949.
  EXPECT_NE(a.head.find("\r\nContent-Type: text/html; charset=windows-949\r\n"), std::string::npos)
      << a.head;
  EXPECT_NE(a.head.find("\r\nContent-Length: " + std::to_string(a.body.size()) + "\r\n"),
            std::string::npos);
  std::string text, notUtf8;
  ASSERT_TRUE(Convert("CP949", a.body, &text));
  EXPECT_NE(text.find("<title>파보라 웹 서비스</title>"), std::string::npos) << text;
  EXPECT_NE(text.find("<meta charset=\"windows-949\">"), std::string::npos);
  // The Korean text is CP949 bytes, not UTF-8 ones.
  EXPECT_FALSE(Convert("UTF-8", a.body, &notUtf8));
}

TEST_F(WebPage, OtherRequests) {
  struct Case {
    const char* request;
    const char* status;
    bool body;
  } cases[] = {
      {"HEAD / HTTP/1.1\r\n\r\n", "HTTP/1.1 200 OK", false},
      {"GET /index.html HTTP/1.1\r\n\r\n", "HTTP/1.1 200 OK", true},
      {"GET /favicon.ico HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found", true},
      {"POST / HTTP/1.1\r\nContent-Length: 0\r\n\r\n", "HTTP/1.1 405 Method Not Allowed", true},
  };
  for (const Case& c : cases) {
    const Answer a = Split(Ask(port, c.request));
    EXPECT_EQ(a.head.substr(0, a.head.find("\r\n")), c.status) << c.request;
    EXPECT_EQ(!a.body.empty(), c.body) << c.request;
  }
}

}  // namespace
