// The world table's client, for a host with a network (docs/world-table.md): it sends the
// replays the program saves to a world-table server, in the background, and reads a table.
// libcurl is opened by name only when a world is chosen, so a game without one loads none of
// it. Nothing here is called from the program's own thread but world_client_replay_saved,
// which only wakes the sender.
#pragma once

#include <string>

// Starts the sender: every replay in `replays_dir` not yet sent to `url` (the server's address,
// "https://host/") is sent, now and whenever one is saved; the names of those the server took
// (or refused for good) are kept in `replays_dir`/world-sent. A server that cannot be reached
// costs a notice and a retry later; the replays wait. `notice` tells the player (any thread).
void world_client_start(const std::string& url, const std::string& replays_dir,
                        void (*notice)(const char* text));
// A replay was just saved at `path`: the sender looks again (no waiting here).
void world_client_replay_saved(const char* path);

// Reads difficulty `level`'s world table from `url` and writes it as text into *text: one line
// per entry, "RANK  NAME  TIME  DATE". false with *text the reason when it cannot.
bool world_table_text(const std::string& url, int level, std::string* text);
