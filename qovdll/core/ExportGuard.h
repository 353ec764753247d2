// The one boundary of every C export: no exception reaches a C caller. A failure inside the
// body (no memory, a thread that cannot start) runs the export's clean-up and ends the call
// with the export's documented failure result.
#pragma once
#include <type_traits>
#include <utility>

#include "platform/memory.h"

namespace qov {

namespace detail {
// A failure result is a value, or a callable that writes the failure's text and returns it.
template <class Failure>
int FailureResult(Failure& failure) noexcept {
  if constexpr (std::is_invocable_v<Failure&>) {
    return failure();
  } else {
    return failure;
  }
}
}  // namespace detail

// Runs body(); when it throws, runs cleanUp() and returns the failure result. A clean-up that
// throws in turn is given up, so the caller still gets the failure result; a callable failure
// must not throw.
//
// Either way the stack the call used below this frame is cleared before the caller gets the
// result: the frames of the body may have held a PIN, a key or a card number.
template <class Failure, class CleanUp, class Body>
int GuardExport(Failure failure, CleanUp cleanUp, Body body) noexcept {
  try {
    const int result = body();
    qov::platform::WipeStackBelow();
    return result;
  } catch (...) {
  }
  try {
    cleanUp();
  } catch (...) {
  }
  qov::platform::WipeStackBelow();
  return detail::FailureResult(failure);
}

// The same for an export that holds a device for its call: hold() takes it (a turn object,
// returned by value), body(held) runs with it, and cleanUp() runs while it is still held, so
// that no later caller finds the link this call left behind. A failure to take it returns the
// failure result without a clean-up.
template <class Hold, class Failure, class CleanUp, class Body>
int GuardHeldExport(Hold hold, Failure failure, CleanUp cleanUp, Body body) noexcept {
  try {
    auto held = hold();
    return GuardExport(failure, cleanUp, [&] { return body(held); });
  } catch (...) {
    return detail::FailureResult(failure);
  }
}

}  // namespace qov
