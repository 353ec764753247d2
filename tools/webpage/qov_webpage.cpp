// The demo's web page: a small HTTP server on 127.0.0.1 that answers GET / (and HEAD /) with
// one page in CP949, as the rest of the system writes its texts, and 404 for anything else.
//
//   qov_webpage [--port N] [--log FILE]
//
// With --log, a line "METHOD PATH STATUS" is appended to FILE after each answer, so that a
// script can wait until the page was fetched.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

namespace {

volatile std::sig_atomic_t gStop = 0;
void OnSignal(int) { gStop = 1; }

// This unit is compiled to CP949, so the literal below is the page's bytes.
const char kPage[] =
    "<!DOCTYPE html>\n"
    "<html lang=\"ko\">\n"
    "<head>\n"
    "<meta charset=\"windows-949\">\n"
    "<title>파보라 웹 서비스</title>\n"
    "<style>\n"
    "body { margin: 0; font-family: 'NanumGothic', sans-serif; background: #f4f7fb; color: "
    "#1d2b3a; }\n"
    "header { background: #09487b; color: white; padding: 28px 40px; font-size: 30px; }\n"
    "main { padding: 24px 40px; font-size: 20px; line-height: 1.6; }\n"
    "table { border-collapse: collapse; margin-top: 12px; }\n"
    "td { border: 1px solid #9fb3c8; padding: 8px 18px; }\n"
    "</style>\n"
    "</head>\n"
    "<body>\n"
    "<header>파보라 웹 서비스 (데모)</header>\n"
    "<main>\n"
    "<p>이 페이지는 데모가 실행되는 동안 127.0.0.1에서 제공됩니다.</p>\n"
    "<p>가맹점 공지사항</p>\n"
    "<table>\n"
    "<tr><td>상품권 조회</td><td>번호와 금액을 입력한 뒤 조회를 누르십시오.</td></tr>\n"
    "<tr><td>상품권 사용</td><td>사용이 끝나면 영수증이 출력됩니다.</td></tr>\n"
    "<tr><td>전자화폐</td><td>승인과 취소는 전자화폐 화면에서 합니다.</td></tr>\n"
    "</table>\n"
    "</main>\n"
    "</body>\n"
    "</html>\n";

const char kNotFound[] = "<!DOCTYPE html>\n<html><body><p>404</p></body></html>\n";

std::mutex gLogLock;
std::string gLogPath;

void LogLine(const std::string& line) {
  if (gLogPath.empty()) return;
  std::lock_guard<std::mutex> lock(gLogLock);
  if (FILE* f = std::fopen(gLogPath.c_str(), "a")) {
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
  }
}

bool SendAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// One connection: its request head (8 KiB at most, 10 s at most), one answer, then close.
void Serve(int fd) {
  std::string head;
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < 8192) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 10000) <= 0) break;
    char buf[1024];
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    head.append(buf, static_cast<size_t>(n));
  }
  const size_t lineEnd = head.find("\r\n");
  if (lineEnd == std::string::npos) {
    ::close(fd);
    return;
  }
  const std::string line = head.substr(0, lineEnd);
  const size_t sp1 = line.find(' ');
  const size_t sp2 = sp1 == std::string::npos ? std::string::npos : line.find(' ', sp1 + 1);
  const std::string method = line.substr(0, sp1);
  const std::string path =
      sp2 == std::string::npos ? std::string() : line.substr(sp1 + 1, sp2 - sp1 - 1);
  const bool known = method == "GET" || method == "HEAD";
  const bool page = known && (path == "/" || path == "/index.html");
  const char* status = !known ? "405 Method Not Allowed" : page ? "200 OK" : "404 Not Found";
  const std::string body = page ? std::string(kPage) : std::string(kNotFound);
  std::string answer = std::string("HTTP/1.1 ") + status + "\r\n" +
                       "Content-Type: text/html; charset=windows-949\r\n" +
                       "Content-Length: " + std::to_string(body.size()) + "\r\n" +
                       "Cache-Control: no-store\r\nConnection: close\r\n\r\n";
  if (method != "HEAD") answer += body;
  SendAll(fd, answer);
  ::shutdown(fd, SHUT_WR);
  ::close(fd);
  LogLine(method + " " + path + " " + std::string(status, 3));
}

}  // namespace

int main(int argc, char** argv) {
  int port = 19977;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--port") == 0 && i + 1 < argc)
      port = std::atoi(argv[++i]);
    else if (std::strcmp(argv[i], "--log") == 0 && i + 1 < argc)
      gLogPath = argv[++i];
    else
      port = 0;
  }
  if (port <= 0 || port > 65535) {
    std::fprintf(stderr, "usage: qov_webpage [--port N] [--log FILE]\n");
    return 2;
  }
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int one = 1;
  ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(static_cast<uint16_t>(port));
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 ||
      ::listen(listener, 16) != 0) {
    std::fprintf(stderr, "qov_webpage: cannot listen on 127.0.0.1:%d\n", port);
    return 1;
  }
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  std::printf("qov_webpage: the web tab's page on http://127.0.0.1:%d/\n", port);
  std::fflush(stdout);
  while (!gStop) {
    pollfd p{listener, POLLIN, 0};
    if (::poll(&p, 1, 200) <= 0) continue;
    const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // A browser may open a connection ahead and send nothing on it; it must not hold up others.
    std::thread(Serve, fd).detach();
  }
  ::close(listener);
  return 0;
}
