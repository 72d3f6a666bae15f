// An allocator for tests that fails on request: linked into a test
// executable, it replaces the global operator new and operator delete. It
// lets a given number of allocations through and makes the next one fail as
// when memory runs out (std::bad_alloc, or null for the nothrow forms), so a
// test can make every allocation of an operation fail in turn.
#pragma once

namespace failing_allocator {

// From now on, count allocations succeed and the next one fails; every
// later one succeeds again.
void FailAfter(long count);
// No allocation fails from now on.
void Stop();
// Whether an allocation has failed since the last FailAfter.
bool Failed();

} // namespace failing_allocator
