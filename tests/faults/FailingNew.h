// A program that links FailingNew.cpp replaces the global operator new: on a thread that arms
// it, one chosen allocation from then on throws std::bad_alloc (the nothrow forms give null),
// and every other allocation is served as usual. Only the arming thread is touched.
#pragma once

namespace qov::test {

// The calling thread's nth allocation from now fails (n >= 1), once.
void FailNthAllocation(long n);
// Disarms the calling thread; true when the armed allocation came and failed.
bool StopFailingAllocations();

}  // namespace qov::test
