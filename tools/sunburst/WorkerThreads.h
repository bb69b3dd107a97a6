// The command's worker threads, started before the input is read: the OpenMP runtime cannot
// report a failure to create them (it aborts the process), so they are created while memory is
// still plentiful, and a later shortage is an ordinary allocation failure ("out of memory").
// A small input file leaves them to start when first needed, where nothing can run short.
#pragma once

#include <cstdint>
#include <optional>

namespace sunburst_cli {

// Whether the worker threads start before an input of `inputBytes` is read (none: standard
// input or a folder, whose size is not known beforehand): under an address-space limit
// (`limited`) and for every input but a small file (isSmallInputFile), which leaves them to
// the first parallel region, which saves waking the whole team once more.
bool threadsStartBeforeReading(std::optional<std::uint64_t> inputBytes, bool limited);

// Starts the OpenMP worker threads with one empty parallel region when
// threadsStartBeforeReading says so for `inputBytes`. Under an address-space limit (ulimit -v)
// it first sizes the team to the limit (one thread per 64 MB, so that the threads' stacks fit)
// and caps the allocator's per-thread arenas (one per 512 MB), each of which reserves 64 MB of
// address space: threads that cannot get one fall back to a system call per allocation, which
// made a million-node run under such a limit fifteen times slower.
void startWorkerThreads(std::optional<std::uint64_t> inputBytes);

} // namespace sunburst_cli
