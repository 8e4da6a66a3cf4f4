#pragma once

#include <functional>

// Runs task(0) .. task(count - 1) on up to `threads` threads (the machine's cores when 0),
// the calling one among them, and returns when all are done. The tasks take the next
// index as they finish one, so uneven tasks still share the threads. A task that throws
// stops the ones not yet started, and its exception is thrown here once all have ended.
void run_in_parallel(int count, const std::function<void(int)> &task, int threads = 0);

// The threads run_in_parallel uses when asked for 0: the machine's cores, at most 8.
int parallel_threads();
