// Work on a large text shared out over the machine's cores: a text of at
// least parallelTextBytes() is cut into one piece per core (never pieces of
// less than 64 KiB, or a quarter of that size when it is lower), each piece
// done on a thread of its own;
// a smaller text is done on the calling thread. The readers that use it
// merge the pieces' results in text order, so the result is the same
// whatever the number of threads.
#pragma once

#include <cstddef>
#include <functional>

namespace parallel {

constexpr std::size_t kParallelTextBytes = std::size_t{512} << 10;
// kParallelTextBytes unless set: texts of this size and more are shared out.
std::size_t parallelTextBytes();
// For tests: share out texts from this size on (at least 1); the cut points
// of a small text then fall between every few characters.
void setParallelTextBytes(std::size_t bytes);

// How many pieces a text of `bytes` is done in: 1 below
// parallelTextBytes() or on one core, else std::thread::hardware_concurrency()
// (fewer when the process is bound to fewer cores, or when the pieces would
// be small).
unsigned piecesFor(std::size_t bytes);
// For tests: texts that are shared out go in exactly this many pieces
// (0: as the machine has cores), so that the cuts fall where a test wants
// them on any machine.
void setParallelPieces(unsigned pieces);

// Calls work(i) for every i in [0, pieces), piece 0 on the calling thread
// and every other one on a thread of its own (on the calling thread too when
// no thread can be started), and returns when all are done; then throws
// what a piece threw, if one did (the first piece's first).
void runPieces(unsigned pieces, const std::function<void(unsigned)>& work);

// Has the system map the fresh pages of [data, data + bytes) on several
// threads at once, each page by a write of the zero it already holds, so
// that the code that fills them in order does not wait for every page on
// its own. For memory that comes zeroed (base/ZeroedArray.h) and that is
// filled whole afterwards; a range below parallelTextBytes() is left alone.
void touchPages(void* data, std::size_t bytes);

}  // namespace parallel
