// The command's worker threads, started before the input is read: the OpenMP runtime cannot
// report a failure to create them (it aborts the process), so they are created while memory is
// still plentiful, and a later shortage is an ordinary allocation failure ("out of memory").
#pragma once

namespace sunburst_cli {

// Starts the OpenMP worker threads with one empty parallel region. Under an address-space
// limit (ulimit -v) it first sizes the team to the limit (one thread per 64 MB, so that the
// threads' stacks fit) and caps the allocator's per-thread arenas (one per 512 MB), each of
// which reserves 64 MB of address space: threads that cannot get one fall back to a system
// call per allocation, which made a million-node run under such a limit fifteen times slower.
void startWorkerThreads();

} // namespace sunburst_cli
