#include "run/side_by_side_read.h"

#include "run/number_pieces.h"
#include "run/number_scan.h"
#include "run/parallel_read.h"

#include "core/thread_pool.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <thread>

namespace tarvex {

// What a piece found and read.
struct PieceOutcome {
    bool irregular = false;         // no boundary found, or the file could not be read
    bool ends = false;              // the text ends at its end
    std::uint64_t start = 0;        // its first and last byte's offsets
    std::uint64_t end = 0;
    std::uint64_t irregularEnd = 0; // where single reads can hand back to bulk reading
    std::uint64_t tokens = 0;
    std::uint64_t feeds = 0;        // line feeds in [start, end)
    std::uint64_t before = 0;       // tokens in the pieces before it
    bool read = false;              // its numbers were read (it holds some that are wanted)
    std::uint64_t numbers = 0;      // as PieceRead, with the stop as an offset
    std::uint64_t stop = 0;
    std::uint64_t readFeeds = 0;
    bool failed = false;
    bool reachedEnd = false;
    bool restIsSpace = false;       // only whitespace between the stop and the end
};

namespace {

// Bytes a piece looks at past its nominal end: the search for its end
// boundary, and then a whole scan window beyond the boundary, so that its
// last number is scanned as in the whole text.
constexpr std::size_t kLookPast = kBoundarySearch + kNumberScanWindow + 4;

// Pieces planned at most for one call, per thread: the text beyond is read
// by the next call. (Many more than a thread reads in the time it takes to
// start them all; few enough that tiny pieces cost little to plan.)
constexpr std::size_t kMostPiecesPerThread = 64;

// How far a piece has got, as the pieces after it see it.
enum PieceState : int {
    kPending,   // not yet counted
    kCounted,   // its tokens are known
    kPlaced,    // the tokens before its end are known
    kStopped,   // reading in bulk ends at or before it: nothing after it counts
};


// Nominal piece starts: pieces shrink towards the expected end of the
// numbers wanted, so that the threads finish close together, and stay small
// after it in case more text is needed.
void PlanPieces(const PiecePlan& plan, int threads, std::vector<std::uint64_t>& starts)
{
    const std::uint64_t minPiece = std::max<std::size_t>(plan.minPiece, 1);
    const std::uint64_t maxPiece = std::max<std::uint64_t>(plan.maxPiece, minPiece);
    const std::uint64_t reach = std::min(plan.bytes, 2 * plan.expected + maxPiece);
    const std::size_t most = kMostPiecesPerThread * static_cast<std::size_t>(threads);
    // Room for every start at once: small reads plan a few pieces many
    // times, and each growth of the vector would cost an allocation.
    starts.clear();
    starts.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(most, reach / minPiece + 1)) + 2);
    starts.push_back(0);
    for (std::uint64_t at = 0; at < reach && starts.size() <= most;) {
        const std::uint64_t left = plan.expected > at ? plan.expected - at : 0;
        at = std::min(reach, at + std::clamp(left / (2 * static_cast<std::uint64_t>(threads)), minPiece, maxPiece));
        starts.push_back(at);
    }
}

// Just after the first whitespace byte in [from, from + kBoundarySearch),
// searching no further than `end`; `end` itself when the text ends there
// (textEnds) before one is found; null when there is none.
const char* Boundary(const char* from, const char* end, bool textEnds)
{
    if (from >= end)
        return textEnds ? end : nullptr;
    const char* last = end - from > static_cast<std::ptrdiff_t>(kBoundarySearch) ? from + kBoundarySearch : end;
    if (const char* space = FindWhitespace(from, last); space != last)
        return space + 1;
    return last == end && textEnds ? end : nullptr;
}

// A hint to the processor that this thread is spinning.
inline void Pause()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

std::atomic<void (*)()> g_pauseForTesting{nullptr};

// Where a test may hold a thread up: before a piece's work and around each
// publication of its state.
inline void PauseForTesting()
{
    if (void (*pause)() = g_pauseForTesting.load(std::memory_order_relaxed))
        pause();
}

void Lower(std::atomic<long>& limit, long value)
{
    long seen = limit.load(std::memory_order_relaxed);
    while (value < seen && !limit.compare_exchange_weak(seen, value, std::memory_order_relaxed)) {
    }
}

class Pieces {
public:
    // threads: at most this many read pieces at once.
    // Numbers go to targets, or through placement (when not null).
    Pieces(const PieceText& text, const std::vector<std::uint64_t>& starts, double* targets, NumberPlacement* placement,
           std::uint64_t count, int threads, PieceBuffers& buffers)
        : m_text(text),
          m_starts(starts),
          m_targets(targets),
          m_placement(placement),
          m_count(count),
          m_shared(threads > 1),
          m_buffers(buffers),
          m_outcomes(buffers.Outcomes()),
          m_states(buffers.States(starts.size() - 1))
    {
        m_outcomes.assign(starts.size() - 1, PieceOutcome{});
        for (std::size_t k = 0; k + 1 < starts.size(); ++k)
            m_states[k].store(kPending, std::memory_order_relaxed);
    }

    std::size_t Count() const { return m_outcomes.size(); }
    const PieceOutcome& Outcome(std::size_t k) const { return m_outcomes[k]; }

    // The whole work of piece k; never throws, so that no piece after it
    // waits for ever.
    void Read(std::size_t k)
    {
        PauseForTesting();
        PieceOutcome& out = m_outcomes[k];
        if (static_cast<long>(k) > m_limit.load(std::memory_order_relaxed))
            return Publish(k, kStopped);
        const std::uint64_t nominalStart = m_starts[k];
        const std::uint64_t nominalEnd = m_starts[k + 1];

        // The piece's bytes: base is the byte at offset baseOffset.
        const char* base;
        std::uint64_t baseOffset;
        const char* end;       // the text's end, or the end of the bytes at hand
        bool textEnds;         // end is the text's end
        const char* available; // for the scan of its numbers
        if (m_text.file < 0) {
            base = m_text.first;
            baseOffset = 0;
            end = m_text.last;
            textEnds = true;
            available = m_text.available;
        } else {
            std::size_t index = static_cast<std::size_t>(CurrentWorker());
            if (index >= m_buffers.Count())
                index = 0; // a loop run serially inside another: this thread alone
            char* buffer = m_buffers.Buffer(index);
            const std::size_t wanted = static_cast<std::size_t>(nominalEnd - nominalStart) + kLookPast;
            int error = 0;
            const std::size_t got = ReadAt(m_text.file, buffer, wanted, m_text.offset + nominalStart, error);
            if (error != 0) {
                // The caller's own read meets the error where it lies.
                out.irregular = true;
                out.irregularEnd = nominalEnd + kLookPast;
                Lower(m_limit, static_cast<long>(k));
                return Publish(k, kStopped);
            }
            base = buffer;
            baseOffset = nominalStart;
            end = buffer + got;
            textEnds = got < wanted;
            if (const void* stop = std::memchr(buffer, kContentEndByte, got)) {
                end = static_cast<const char*>(stop);
                textEnds = true;
            }
            available = end;
        }
        const auto offsetOf = [&](const char* p) { return baseOffset + static_cast<std::uint64_t>(p - base); };
        const char* const nominal = base + (nominalStart - baseOffset);
        const char* const first = k == 0 ? nominal : Boundary(nominal, end, textEnds);
        const char* last = nullptr;
        if (first != nullptr) {
            const char* const nominalLast = base + (nominalEnd - baseOffset);
            last = nominalLast >= end && textEnds ? end : Boundary(nominalLast, end, textEnds);
        }
        if (first == nullptr || last == nullptr) {
            out.irregular = true;
            out.irregularEnd = nominalEnd + kBoundarySearch;
            Lower(m_limit, static_cast<long>(k));
            return Publish(k, kStopped);
        }
        out.start = offsetOf(first);
        out.end = offsetOf(last);
        out.ends = last == end && textEnds;
        if (out.ends)
            Lower(m_limit, static_cast<long>(k));
        out.tokens = CountTokens(first, last, out.feeds);
        Publish(k, kCounted);

        // The tokens before it, from the nearest piece back whose place is
        // known, adding the counts of those between. Every piece before it
        // has been handed to a thread that is at work on it (ParallelFor
        // hands out indices in order), and counting waits for nothing.
        std::uint64_t before = 0;
        for (std::size_t j = k; j-- > 0;) {
            const int state = AwaitCount(j);
            if (state == kStopped)
                return Publish(k, kStopped);
            if (state == kPlaced) {
                before += m_outcomes[j].before + m_outcomes[j].tokens;
                break;
            }
            before += m_outcomes[j].tokens;
        }
        out.before = before;
        if (before + out.tokens >= m_count)
            Lower(m_limit, static_cast<long>(k));
        if (static_cast<long>(k) > m_limit.load(std::memory_order_relaxed) || before >= m_count)
            return Publish(k, kStopped);
        Publish(k, kPlaced);

        const std::uint64_t limit = std::min(out.tokens, m_count - before);
        if (m_placement) {
            std::size_t index = static_cast<std::size_t>(CurrentWorker());
            if (index >= m_buffers.NumbersCount())
                index = 0;
            double* const numbers = m_buffers.Numbers(index);
            const PieceRead piece = m_placement->Read(before, first, last, available, numbers, limit);
            m_placement->Place(before, numbers, piece.numbers);
            Finish(out, piece, offsetOf, last);
            return;
        }
        Finish(out, ReadPiece(first, last, available, m_targets + before, limit), offsetOf, last);
    }

private:
    template <typename OffsetOf>
    static void Finish(PieceOutcome& out, const PieceRead& piece, OffsetOf offsetOf, const char* last)
    {
        out.read = true;
        out.numbers = piece.numbers;
        out.stop = offsetOf(piece.stop);
        out.readFeeds = piece.lineFeeds;
        out.failed = piece.failed;
        out.reachedEnd = piece.reachedEnd;
        std::uint64_t ignored = 0;
        out.restIsSpace = SkipWhitespace(piece.stop, last, ignored) == last;
    }

    // The state of piece j once it is counted (or stopped). The wait is
    // short (j is being counted meanwhile): spun first, then slept, so that
    // a thread that has lost its processor is not held up by the others.
    //
    // The sleep cannot miss its wake-up. A waiter counts itself among the
    // sleepers and then looks at the state; Publish stores the state and
    // then looks at the count of sleepers. All four are sequentially
    // consistent, so in their single total order either the store comes
    // before the waiter's look (which then sees it and does not sleep) or
    // the waiter's count comes before Publish's look (which then sees a
    // sleeper and notifies). A release store and an acquire load would not
    // do: each side's load could be ordered before its own earlier store
    // (as x86 does with a store still in its buffer), both would see the old
    // values, and the waiter would sleep for ever. Publish notifies under the
    // mutex, which the waiter holds from its count until it sleeps, so the
    // notification cannot fall between the waiter's look and its sleep.
    int AwaitCount(std::size_t j)
    {
        std::atomic<int>& state = m_states[j];
        for (int round = 0; round < 128; ++round) {
            const int seen = state.load(std::memory_order_acquire);
            if (seen != kPending)
                return seen;
            if (round < 64)
                Pause();
            else
                std::this_thread::yield();
        }
        std::unique_lock<std::mutex> lock(m_sleep);
        m_sleepers.fetch_add(1, std::memory_order_seq_cst);
        int seen;
        while ((seen = state.load(std::memory_order_seq_cst)) == kPending)
            m_woken.wait(lock);
        m_sleepers.fetch_sub(1, std::memory_order_seq_cst);
        return seen;
    }

    void Publish(std::size_t k, PieceState state)
    {
        PauseForTesting();
        m_states[k].store(state, std::memory_order_seq_cst);
        // One thread alone never waits.
        if (m_shared && m_sleepers.load(std::memory_order_seq_cst) != 0) {
            const std::lock_guard<std::mutex> lock(m_sleep);
            m_woken.notify_all();
        }
        PauseForTesting();
    }

    const PieceText& m_text;
    const std::vector<std::uint64_t>& m_starts;
    double* m_targets;
    NumberPlacement* m_placement;
    std::uint64_t m_count;
    bool m_shared; // other threads may wait for a piece's state
    PieceBuffers& m_buffers;
    std::vector<PieceOutcome>& m_outcomes;
    std::atomic<int>* m_states;
    std::atomic<long> m_limit{std::numeric_limits<long>::max()}; // no piece after this one is needed
    // Threads asleep in AwaitCount, and what they sleep on.
    std::atomic<int> m_sleepers{0};
    std::mutex m_sleep;
    std::condition_variable m_woken;
};

// The pieces' outcomes joined in order, as successive reads would have
// gone: up to the wanted count, the end of the text, or the first piece
// that is not regular.
SideBySideRead Join(const Pieces& pieces, std::uint64_t count)
{
    SideBySideRead read;
    std::uint64_t end = 0; // of the pieces joined
    for (std::size_t k = 0; k < pieces.Count(); ++k) {
        const PieceOutcome& piece = pieces.Outcome(k);
        const std::uint64_t wanted = count - read.numbers;
        if (piece.irregular || piece.start != end) {
            read.irregularEnd = std::max(piece.irregularEnd, end + 1);
            break;
        }
        if (!piece.read)
            break; // not needed, or after a piece that stops reading

        if (!piece.failed && piece.numbers == wanted) {
            read.numbers += piece.numbers;
            read.lineFeeds += piece.readFeeds;
            read.reachedEnd = piece.reachedEnd;
            read.stop = piece.stop;
            return read;
        }
        if (piece.failed || piece.numbers != std::min(piece.tokens, wanted) || !piece.restIsSpace) {
            read.irregularEnd = piece.end;
            break;
        }
        // (A number reaching the end of the content is the last one read:
        // with fewer wanted it is handled above, with more the next read
        // finds nothing either way.)
        read.numbers += piece.numbers;
        read.lineFeeds += piece.feeds;
        end = piece.end;
        if (piece.ends)
            break;
    }
    read.stop = end;
    return read;
}

} // namespace

PieceRead NumberPlacement::Read(std::uint64_t /* first */, const char* from, const char* last, const char* available,
                                double* values, std::uint64_t limit)
{
    return ReadPiece(from, last, available, values, limit);
}

void SetPiecePauseForTesting(void (*pause)()) { g_pauseForTesting.store(pause, std::memory_order_relaxed); }

PieceBuffers::PieceBuffers() = default;
PieceBuffers::~PieceBuffers() = default;

namespace {

// At least count blocks of at least size elements each; larger ones replace
// all those there were.
template <typename T>
void ReserveBlocks(std::vector<std::unique_ptr<T[]>>& blocks, std::size_t& blockSize, std::size_t count,
                   std::size_t size)
{
    if (size > blockSize) {
        blocks.clear();
        blockSize = size;
    }
    while (blocks.size() < count)
        blocks.emplace_back(new T[blockSize]);
}

} // namespace

void PieceBuffers::Reserve(std::size_t count, std::size_t size) { ReserveBlocks(m_buffers, m_size, count, size); }

void PieceBuffers::ReserveNumbers(std::size_t count, std::size_t size)
{
    ReserveBlocks(m_numbers, m_numbersSize, count, size);
}

void PieceBuffers::Release()
{
    m_buffers.clear();
    m_size = 0;
    m_numbers.clear();
    m_numbersSize = 0;
}

std::atomic<int>* PieceBuffers::States(std::size_t count)
{
    if (count > m_stateRoom) {
        m_states.reset(new std::atomic<int>[count]);
        m_stateRoom = count;
    }
    return m_states.get();
}

namespace {

SideBySideRead ReadPieces(const PieceText& text, const PiecePlan& plan, double* targets, NumberPlacement* placement,
                          std::uint64_t count, int threads, PieceBuffers& buffers)
{
    threads = std::max(threads, 1);
    std::vector<std::uint64_t>& starts = buffers.Starts();
    PlanPieces(plan, threads, starts);
    if (starts.size() < 2 || count == 0)
        return SideBySideRead{};
    // A buffer for each thread that can get a piece (a small file has fewer
    // pieces than threads).
    if (text.file >= 0)
        buffers.Reserve(std::min(static_cast<std::size_t>(threads), starts.size() - 1),
                        static_cast<std::size_t>(std::max<std::uint64_t>(plan.maxPiece, plan.minPiece)) + kLookPast);
    if (placement) {
        // A piece's numbers: one for each token, two bytes at least (with
        // its separator), in the piece's bytes and those its end boundary
        // is searched in.
        std::uint64_t widest = 0;
        for (std::size_t k = 0; k + 1 < starts.size(); ++k)
            widest = std::max(widest, starts[k + 1] - starts[k]);
        const std::uint64_t most = std::min<std::uint64_t>(count, (widest + kBoundarySearch) / 2 + 1);
        buffers.ReserveNumbers(std::min(static_cast<std::size_t>(threads), starts.size() - 1),
                               static_cast<std::size_t>(most));
    }
    Pieces pieces(text, starts, targets, placement, count, threads, buffers);
    ParallelFor(static_cast<long>(pieces.Count()), threads, 1, [&](long k) { pieces.Read(static_cast<std::size_t>(k)); });
    return Join(pieces, count);
}

} // namespace

SideBySideRead ReadSideBySide(const PieceText& text, const PiecePlan& plan, double* targets, std::uint64_t count,
                              int threads, PieceBuffers& buffers)
{
    return ReadPieces(text, plan, targets, nullptr, count, threads, buffers);
}

SideBySideRead ReadSideBySide(const PieceText& text, const PiecePlan& plan, NumberPlacement& placement,
                              std::uint64_t count, int threads, PieceBuffers& buffers)
{
    return ReadPieces(text, plan, nullptr, &placement, count, threads, buffers);
}

} // namespace tarvex
