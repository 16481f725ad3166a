// The verifier processes: the game keeps its state in one place, so one process proves one
// replay at a time, and the server proves on every core it may use by handing each replay to
// one of several processes of its own.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "server/config.h"

struct verifier_pool;
struct verifier_pool_closer {
    void operator()(verifier_pool* pool) const;
};
using verifier_pool_handle = std::unique_ptr<verifier_pool, verifier_pool_closer>;

// The cores this process may run on (its CPU affinity), at least 1.
int usable_cores();

// Starts `count` (1 to max_verifiers) processes that each prove replays with `verify`. They are
// forked from here, so call it from the main thread before any other thread exists and before
// anything is opened that a verifier must not hold (the database, the listening socket).
// Nothing is returned when they cannot be started, and `error` says why.
verifier_pool_handle start_verifier_pool(replay_verifier verify, int count, std::string& error);

// Proves `replay` (at most max_body_bytes) in the first of the processes to be free, waiting for
// one when all are busy. False when the process failed it (it ended, did not answer within 10 s,
// or answered what does not read): the replay is not proved, and the process is replaced.
bool pool_verify(verifier_pool& pool, std::string_view replay, replay_verdict& verdict);
