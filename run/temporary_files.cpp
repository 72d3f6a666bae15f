#include "run/temporary_files.h"

#include <atomic>
#include <climits>
#include <cstring>

#include <unistd.h>

namespace tarvex {

namespace {

// More writers at once than any front end opens.
constexpr int kRecords = 16;

enum : int { kFree, kFilling, kRecorded };

struct Record {
    std::atomic<int> state{kFree};
    char name[PATH_MAX];
};
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler reads the records");

Record g_records[kRecords];

} // namespace

int RecordTemporaryFile(const char* name)
{
    const std::size_t length = std::strlen(name);
    if (length >= PATH_MAX)
        return -1;
    for (int i = 0; i < kRecords; ++i) {
        int expected = kFree;
        if (!g_records[i].state.compare_exchange_strong(expected, kFilling, std::memory_order_acquire))
            continue;
        std::memcpy(g_records[i].name, name, length + 1);
        g_records[i].state.store(kRecorded, std::memory_order_release);
        return i;
    }
    return -1;
}

void ForgetTemporaryFile(int record)
{
    if (record >= 0 && record < kRecords)
        g_records[record].state.store(kFree, std::memory_order_release);
}

void RemoveTemporaryFiles()
{
    for (Record& record : g_records)
        if (record.state.load(std::memory_order_acquire) == kRecorded)
            ::unlink(record.name);
}

} // namespace tarvex
