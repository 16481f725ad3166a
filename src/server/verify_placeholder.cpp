// Stands in for the game's verifier until it is built: every replay is unreadable.
#include "shell/verify.h"

replay_verdict verify_replay(std::string_view) {
    replay_verdict verdict;
    verdict.outcome = replay_outcome::unreadable;
    verdict.reason = "verification is not built yet";
    return verdict;
}
