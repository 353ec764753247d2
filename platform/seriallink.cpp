#include "platform/seriallink.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/memory.h"
#include "platform/paths.h"
#include "platform/seriallink_testing.h"

namespace qov::platform {
namespace {

// Time the open gives earlier output to leave before the input is purged.
constexpr uint32_t kOpenDrainMs = 1000;

std::atomic<bool> gFailReaderStart{false};

}  // namespace

namespace testing {
void FailNextReaderStart() { gFailReaderStart.store(true); }
}  // namespace testing

uint32_t SecondsToMs(int64_t seconds) {
  if (seconds <= 0) return 0;
  if (seconds > static_cast<int64_t>(kLinkMaxWaitMs / 1000u)) return kLinkMaxWaitMs;
  return static_cast<uint32_t>(seconds * 1000);
}
uint32_t LinkWriteBudgetMs(size_t bytes, uint32_t baud) {
  // A count past 2^32 bytes is held there, so the product below stays inside 64 bits.
  const uint64_t count = std::min<uint64_t>(bytes, uint64_t{1} << 32);
  const uint64_t lineMs = baud == 0 ? 0 : (count * 10 * 1000 + baud - 1) / baud;
  return static_cast<uint32_t>(std::min<uint64_t>(lineMs + 2000, kLinkMaxWaitMs));
}

Deadline DeadlineAfter(uint32_t ms) { return LinkClock::now() + std::chrono::milliseconds(ms); }

uint32_t MsUntil(Deadline deadline) {
  auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - LinkClock::now()).count();
  if (left <= 0) return 0;
  return left > static_cast<int64_t>(kLinkMaxWaitMs) ? kLinkMaxWaitMs : static_cast<uint32_t>(left);
}

int LinkPortNumber(const std::string& name) {
  std::string rest = name;
  if (rest.rfind("\\\\.\\", 0) == 0 || rest.rfind("//./", 0) == 0) rest = rest.substr(4);
  if (rest.size() < 4 || rest.size() > 5) return 0;
  for (int i = 0; i < 3; ++i)
    if (std::toupper(static_cast<unsigned char>(rest[i])) != "COM"[i]) return 0;
  // One or two digits without a leading zero.
  if (rest[3] < '1' || rest[3] > '9') return 0;
  int n = rest[3] - '0';
  if (rest.size() == 5) {
    if (!std::isdigit(static_cast<unsigned char>(rest[4]))) return 0;
    n = n * 10 + (rest[4] - '0');
  }
  return n;
}

std::string LinkPortName(int port) {
  if (port < 1 || port > 99) return std::string();
  return "COM" + std::to_string(port);
}

SerialLink::~SerialLink() { Close(); }

bool SerialLink::Open(int port, uint32_t baud, size_t queueBytes) {
  Close();
  std::string name = LinkPortName(port);
  std::string device = name.empty() ? std::string() : PortDevice(name);
  if (device.empty() || !port_.Open(device, baud)) return false;
  // Nothing the device sent before this opening belongs to it; the input goes even when earlier
  // output could not leave in time.
  port_.DrainOutput(kOpenDrainMs);
  port_.PurgeInput();
  {
    std::lock_guard<std::mutex> lock(mu_);
    const size_t ringSize = queueBytes == 0 ? 1 : queueBytes;
    store_ = std::make_unique<SecretBytes>(ringSize + kBatchBytes);
    if (store_->Data() == nullptr) {
      store_.reset();
      ring_ = batch_ = nullptr;
      ringSize_ = 0;
    } else {
      ring_ = store_->Data();
      ringSize_ = ringSize;
      batch_ = store_->Data() + ringSize;
    }
    head_ = count_ = 0;
    hungUp_ = paused_ = false;
    bytesRead_ = 0;
    dropped_ = 0;
  }
  batchAt_ = batchLen_ = 0;
  if (ring_ == nullptr) {
    Close();
    return false;
  }
  try {
    if (gFailReaderStart.exchange(false))
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    if (port_.StartReader([this](const unsigned char* d, size_t n) { OnData(d, n); },
                          [this] { OnFault(); }))
      return true;
  } catch (const std::system_error&) {
    // The thread could not start: the link is as if the port had not opened.
  }
  Close();
  return false;
}

void SerialLink::Close(bool dropDtr) {
  if (port_.IsOpen()) {
    port_.PurgeInput();
    if (dropDtr) port_.SetDtr(false);
  }
  port_.Close();  // the reader has ended when this returns
  std::lock_guard<std::mutex> lock(mu_);
  if (store_) store_->Wipe();
  head_ = count_ = 0;
  batchAt_ = batchLen_ = 0;
}

bool SerialLink::Write(const void* data, size_t len, uint32_t timeoutMs) {
  if (!port_.IsOpen() || port_.Faulted()) return false;
  if (len == 0) return true;
  // Nothing is ever purged from the output: bytes of an earlier write that timed out still go
  // out first, and this write counts as done once its own bytes have left too.
  return port_.Write(data, len, timeoutMs) == SerialWrite::Done;
}

void SerialLink::PurgeInput() {
  port_.PurgeInput();
  std::lock_guard<std::mutex> lock(mu_);
  if (store_) store_->Wipe();
  head_ = count_ = 0;
  batchAt_ = batchLen_ = 0;
}

void SerialLink::Pause() {
  std::lock_guard<std::mutex> lock(mu_);
  paused_ = true;
}

void SerialLink::Resume() {
  std::lock_guard<std::mutex> lock(mu_);
  paused_ = false;
}

void SerialLink::OnData(const unsigned char* data, size_t len) {
  LinkNotice what = LinkNotice::Data;
  {
    std::lock_guard<std::mutex> lock(mu_);
    bytesRead_ += len;
    if (paused_) return;
    if (len > ringSize_ - count_) {
      // A read is queued whole or dropped whole; bytes already queued are never lost.
      ++dropped_;
      what = LinkNotice::Overflow;
    } else {
      for (size_t i = 0; i < len; ++i) ring_[(head_ + count_ + i) % ringSize_] = data[i];
      count_ += len;
    }
  }
  cv_.notify_all();
  if (notice_) notice_(what);
}

void SerialLink::OnFault() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    hungUp_ = true;
  }
  cv_.notify_all();
  if (notice_) notice_(LinkNotice::HungUp);
}

LinkWait SerialLink::WaitUntil(Deadline deadline) {
  if (batchAt_ < batchLen_) return LinkWait::Ready;
  std::unique_lock<std::mutex> lock(mu_);
  for (;;) {
    if (count_ > 0) return LinkWait::Ready;
    if (hungUp_) return LinkWait::HungUp;
    if (LinkClock::now() >= deadline) return LinkWait::TimedOut;
    cv_.wait_until(lock, deadline);
  }
}

size_t SerialLink::Take(unsigned char* out, size_t max) {
  size_t n = 0;
  while (n < max && batchAt_ < batchLen_) out[n++] = batch_[batchAt_++];
  std::lock_guard<std::mutex> lock(mu_);
  while (n < max && count_ > 0) {
    out[n++] = ring_[head_];
    ring_[head_] = 0;
    head_ = (head_ + 1) % ringSize_;
    --count_;
  }
  return n;
}

int SerialLink::Next(Deadline deadline) {
  while (batchAt_ >= batchLen_) {
    switch (WaitUntil(deadline)) {
      case LinkWait::Ready: break;
      case LinkWait::TimedOut: return kLinkTimedOut;
      case LinkWait::HungUp: return kLinkHungUp;
    }
    SecureWipe(batch_, kBatchBytes);
    batchAt_ = batchLen_ = 0;
    batchLen_ = Take(batch_, kBatchBytes);  // 0 only when a purge came in between
  }
  return batch_[batchAt_++];
}

bool SerialLink::HungUp() const {
  std::lock_guard<std::mutex> lock(mu_);
  return hungUp_;
}

uint64_t SerialLink::BytesRead() const {
  std::lock_guard<std::mutex> lock(mu_);
  return bytesRead_;
}

uint32_t SerialLink::DroppedReads() const {
  std::lock_guard<std::mutex> lock(mu_);
  return dropped_;
}

}  // namespace qov::platform
