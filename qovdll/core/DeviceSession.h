// The one shape of a serial device's link. A device (the card reader, the payment terminal, the
// pad) owns one DeviceSession: it holds the port (platform/seriallink.h) with the device's baud
// rate and the links' one write policy (LinkWriteBudgetMs), and hands each byte the device sends
// to the device's feed on the calling thread. The device keeps its framing, its pure parser, its
// stores and what it does on an event:
//
//   qov::DeviceSession link_{kBaud};
//   if (!link_.Open(port)) return PortFailure();
//   link_.Write(frame, len);
//   RdxEvent e = RdxEvent::None;
//   const auto feed = [&](unsigned char b) { e = parser_.Feed(b); return e != RdxEvent::None; };
//   const qov::SessionEnd end = link_.Await(until, feed);  // sets e first
//   return qov::SessionEvent(end, e);
//
// A device that lives in an event loop (the pad dialog) takes the bytes itself on the link's
// notice, through Link().
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/seriallink.h"

namespace qov {

// How a session's wait ended.
enum class SessionEnd {
  Event,     // the device's feed said a byte made an event
  TimedOut,  // the deadline passed
  HungUp,    // the device hung up or failed, and every byte before it was fed
};

// A session's end as the device's event (an enum with TimedOut and HungUp): the event the feed
// made, or the device's own name for the deadline or the hang-up.
template <class Event>
Event SessionEvent(SessionEnd end, Event made) {
  if (end == SessionEnd::HungUp) return Event::HungUp;
  if (end == SessionEnd::TimedOut) return Event::TimedOut;
  return made;
}

// Whether closing the session drops DTR (the payment terminal and the pad dialog) or leaves it.
enum class DtrOnClose { Keep, Drop };

class DeviceSession {
 public:
  explicit DeviceSession(uint32_t baud, DtrOnClose dtr = DtrOnClose::Keep)
      : baud_(baud), dtr_(dtr) {}
  DeviceSession(const DeviceSession&) = delete;
  DeviceSession& operator=(const DeviceSession&) = delete;

  // Opens "COM<port>" at the device's baud rate, purged, with its reader thread running; false
  // with nothing left open.
  bool Open(int port, size_t queueBytes = platform::SerialLink::kDefaultQueueBytes);
  // Ends the link (the queue wiped); safe when it is closed.
  void Close() { link_.Close(dtr_ == DtrOnClose::Drop); }
  bool IsOpen() const { return link_.IsOpen(); }
  // Writes after any earlier output still queued; true when every byte left within the line
  // time of the bytes at the device's baud rate plus two seconds.
  bool Write(const void* bytes, size_t count);

  // Feeds each byte the device sends to feed (bool(unsigned char): true when the byte made an
  // event) until it reports an event, the deadline passes or the device has hung up.
  template <class Feed>
  SessionEnd Await(platform::Deadline until, Feed&& feed);
  // As Await, but an event ends the wait only once every byte queued by then has been fed too,
  // so that of two answers that came together the later one stands; past the deadline the wait
  // ends after the byte in hand, event or not.
  template <class Feed>
  SessionEnd AwaitLast(platform::Deadline until, Feed&& feed);

  platform::SerialLink& Link() { return link_; }
  const platform::SerialLink& Link() const { return link_; }

 private:
  platform::SerialLink link_;
  const uint32_t baud_;
  const DtrOnClose dtr_;
};

template <class Feed>
SessionEnd DeviceSession::Await(platform::Deadline until, Feed&& feed) {
  for (;;) {
    const int b = link_.Next(until);
    if (b == platform::kLinkHungUp) return SessionEnd::HungUp;
    if (b == platform::kLinkTimedOut) return SessionEnd::TimedOut;
    if (feed(static_cast<unsigned char>(b))) return SessionEnd::Event;
  }
}

template <class Feed>
SessionEnd DeviceSession::AwaitLast(platform::Deadline until, Feed&& feed) {
  bool event = false;
  bool draining = false;  // a byte was fed: take what is queued without waiting
  for (;;) {
    const int b = link_.Next(draining ? platform::LinkClock::now() : until);
    if (b == platform::kLinkHungUp) return SessionEnd::HungUp;
    if (b == platform::kLinkTimedOut) {
      if (!draining) return SessionEnd::TimedOut;
      if (event) return SessionEnd::Event;
      draining = false;
      continue;
    }
    if (feed(static_cast<unsigned char>(b))) event = true;
    if (platform::LinkClock::now() >= until) return SessionEnd::TimedOut;
    draining = true;
  }
}

}  // namespace qov
