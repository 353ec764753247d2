/* A cashier program in plain C99: compiled against QOVDLL.h alone and linked to QOVDLL.so. It
 * calls the exports whose documented results need no device, host or display, and checks the
 * results and the CP949 bytes of the texts (iconv converts the expected UTF-8 texts). */
#define _XOPEN_SOURCE 700

#include <ftw.h>
#include <iconv.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "QOVDLL.h"

static int failures = 0;

#define CHECK(cond)                                                            \
  do {                                                                         \
    if (!(cond)) {                                                             \
      fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      ++failures;                                                              \
    }                                                                          \
  } while (0)

/* The CP949 bytes of a UTF-8 text, through iconv. */
static size_t ToCp949(const char* utf8, char* out, size_t size) {
  iconv_t cd = iconv_open("CP949", "UTF-8");
  char* in = (char*)utf8;
  size_t inLeft = strlen(utf8);
  char* op = out;
  size_t outLeft = size;
  if (cd == (iconv_t)-1) return 0;
  if (iconv(cd, &in, &inLeft, &op, &outLeft) == (size_t)-1) outLeft = size;
  iconv_close(cd);
  return size - outLeft;
}

/* True when buffer begins with the CP949 bytes of utf8 followed by a zero byte. */
static int HoldsText(const char* buffer, const char* utf8) {
  char expected[256];
  size_t n = ToCp949(utf8, expected, sizeof expected);
  return n > 0 && memcmp(buffer, expected, n) == 0 && buffer[n] == '\0';
}

static void WriteFile(const char* path, const char* text, mode_t mode) {
  FILE* f = fopen(path, "wb");
  if (f == NULL) {
    perror(path);
    exit(2);
  }
  fputs(text, f);
  fclose(f);
  chmod(path, mode);
}

/* A loopback port with nothing listening: bound once, then released. */
static int FreePort(void) {
  struct sockaddr_in a;
  socklen_t len = sizeof a;
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  memset(&a, 0, sizeof a);
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || bind(fd, (struct sockaddr*)&a, sizeof a) != 0 ||
      getsockname(fd, (struct sockaddr*)&a, &len) != 0) {
    perror("socket");
    exit(2);
  }
  close(fd);
  return ntohs(a.sin_port);
}

static void HostLink(void) {
  char answer[4096];
  char request[64];
  memset(answer, 0, sizeof answer);
  CHECK(QOVDataProcPos(NULL, 1, "\002x\003", answer) == 0);
  CHECK(strcmp(answer, "Invalid Argument") == 0);

  memset(answer, 0, sizeof answer);
  CHECK(QOVDataProcPos("127.0.0.1", 1, "\002short\003", answer) == 0);
  CHECK(strcmp(answer, "Request Format Error") == 0);

  /* A well-formed request to a port where nobody listens: refused at the connect. */
  strcpy(request, "\002XEMO\0349100\034ABCDEFGHIJ\003");
  memset(answer, 0, sizeof answer);
  CHECK(QOVDataProcPos("127.0.0.1", FreePort(), request, answer) == 0);
  CHECK(strcmp(answer, "Open Socket Error") == 0);

  CHECK(QOVDataProcPos("127.0.0.1", 1, request, NULL) == 0);
}

static void Crypt(void) {
  char out[41];
  char back[41];
  memset(out, 0, sizeof out);
  CHECK(cryptCard(3, "4512345678901234=2512101", out) == -1);
  CHECK(out[0] == '\0');
  CHECK(cryptCard_QOV_Cash(0, "01012345678", out) == -1);
  CHECK(cryptCard(1, NULL, out) == -2);

  /* The cash number under card key 7A3F19C4E5082BD6. */
  CHECK(cryptCard_QOV_Cash(1, "01012345678", out) == 0);
  CHECK(memcmp(out, "KD8FCGPCOFDCHJLB", 16) == 0 && out[16] == '\0');
  memset(back, 0, sizeof back);
  CHECK(cryptCard_QOV_Cash(2, out, back) == 0);
  CHECK(strcmp(back, "01012345678") == 0);

  /* 40 bytes out, and back again through both card exports. */
  memset(out, 0, sizeof out);
  CHECK(cryptCard(1, "4512345678901234=2512101", out) == 0);
  CHECK(strlen(out) == 24 && out[16] == '=' && memcmp(out, "4512345678901234", 16) != 0);
  memset(back, 0, sizeof back);
  CHECK(cryptCard_QOV_IC(2, out, back) == 0);
  CHECK(strcmp(back, "4512345678901234=2512101") == 0);
}

static void Devices(const char* root) {
  char result[1100];
  char lenOut[8];
  char dataOut[2048];
  char link[512];
  char expected[64];
  int n;
  /* COM9 links to nothing: every device export reports its port failure. */
  snprintf(link, sizeof link, "%s/ports/COM9", root);
  CHECK(symlink("/nonexistent/qov-no-such-device", link) == 0);

  memset(result, 0, sizeof result);
  n = RDX2200_CDNo_Req(9, 1, "0123456789", "0123456", result);
  CHECK(n == -3);
  CHECK(HoldsText(result, "Com 포트[09] 이상입니다"));
  memset(result, 0, sizeof result);
  CHECK(RDX2200_CAT_LOGON_RES(9, 0, "x", 256, result) == -3);
  CHECK(HoldsText(result, "Com 포트[09] 이상입니다"));

  memset(result, 0, sizeof result);
  CHECK(K7700_AuthReq(9, NULL, result) == -4);
  CHECK(HoldsText(result, "데이터 오류"));
  {
    char request[16] = "\002D1\034x\003";
    memset(result, 0, sizeof result);
    CHECK(ZIZODIVO_AuthReq(9, request, result) == -1);
    CHECK(strcmp(result, "PortOpen err") == 0);
  }

  CHECK(CARVIO_PinNormalNoDialog(9, "PIN", 1, NULL, dataOut) == -5);
  memset(lenOut, 0, sizeof lenOut);
  memset(dataOut, 0, sizeof dataOut);
  CHECK(CARVIO_PinNormalNoDialog(9, "PIN", 1, lenOut, dataOut) == -3);
  CHECK(lenOut[0] == '\0' && dataOut[0] == '\0');

  /* Without the signature key a sign request cannot be built: "could not run". */
  memset(lenOut, 0, sizeof lenOut);
  memset(dataOut, 0, sizeof dataOut);
  CHECK(CARVIO_Sign_View(9, "sign", 5, lenOut, dataOut) == -2);
  CHECK(strcmp(lenOut, "0012") == 0);
  CHECK(HoldsText(dataOut, "사인패드이상"));
  CHECK(ToCp949("사인패드이상", expected, sizeof expected) == 12);
}

static int RemoveEntry(const char* path, const struct stat* st, int flag, struct FTW* ftw) {
  (void)st;
  (void)flag;
  (void)ftw;
  return remove(path);
}

int main(void) {
  char root[] = "/tmp/qov-header-c99-XXXXXX";
  char path[512];
  if (mkdtemp(root) == NULL) {
    perror("mkdtemp");
    return 2;
  }
  snprintf(path, sizeof path, "%s/ports", root);
  mkdir(path, 0700);
  snprintf(path, sizeof path, "%s/keys.ini", root);
  WriteFile(path, "[CardKeys]\r\n1=7A3F19C4E5082BD6\r\n", 0600);
  setenv("QOV_ROOT", root, 1);
  setenv("QOV_KEYS", path, 1);
  setenv("HOME", root, 1);

  HostLink();
  Crypt();
  Devices(root);

  nftw(root, RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
  if (failures == 0) printf("all checks passed\n");
  return failures == 0 ? 0 : 1;
}
