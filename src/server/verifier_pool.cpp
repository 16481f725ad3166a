// The verifier processes and the server's side of them.
//
// Who forks them. No thread of the server ever forks: a child forked from a process with threads
// holds every lock (the allocator's, the standard library's) as some other thread left it, and a
// verifier runs the game, which allocates, from its first replay on; it never execs. So the first
// thing the server does, while it is one thread holding no database and no socket, is fork a
// spawner: a small process of one thread that only ever forks verifiers, the first ones at once
// and then one each time the server asks for a slot's verifier to be replaced, and hands the
// server its end of each one's socket. A verifier is a fork of that process: it holds its socket
// and the standard streams and nothing else.
//
// Ending. Each verifier is the spawner's child and the spawner the server's, each with
// PR_SET_PDEATHSIG, so a killed server takes them all with it; the end of a socket's stream ends
// a verifier's loop and the spawner's too. The spawner kills and reaps a slot's old verifier
// before it forks the new one (and all of them when the server goes), so a pid is never
// signalled once it is reaped. Stop signals from a terminal or a service manager are ignored by
// both: they end after the server, when it closes its side.
#include "server/verifier_pool.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "server/verifier_frames.h"

namespace {

using steady = std::chrono::steady_clock;

// How long the server waits for a verifier's answer (or the spawner's) before it gives the
// process up. The verifier's own limits end any replay far sooner.
constexpr auto answer_timeout = std::chrono::seconds(10);

// The one descriptor a helper process keeps beside the standard streams: its socket.
constexpr int kept_descriptor = 3;

// What the spawner answers: a verifier's socket passed along, or none made.
constexpr char made_one = 1;
constexpr char made_none = 0;

} // namespace

struct verifier_pool {
    replay_verifier verify = nullptr;
    int count = 0;
    // The server's end of each slot's verifier socket; -1 when the slot has none (the spawner
    // could make none): its replays are then proved in the server's own process. Only the
    // thread that has taken a slot touches it.
    std::array<int, max_verifiers> sockets{};
    // The free slots, the longest free first, so that each verifier is looked at in turn.
    std::array<int, max_verifiers> free_slots{};
    int first_free = 0;
    int free_count = 0;
    std::mutex lock;
    std::condition_variable freed;
    // The spawner, asked by one thread at a time; -1 once it is gone.
    std::mutex spawner_lock;
    int spawner = -1;
    pid_t spawner_pid = -1;
    bool spawner_given_up = false;
};

namespace {

void log_verifier(const char* what) {
    std::fprintf(stderr, "tumbo-server: %s\n", what);
}

// Blocking reads and writes, for the helper processes.

bool read_exactly(int fd, void* into, std::size_t size) {
    auto* at = static_cast<char*>(into);
    while (size > 0) {
        const ssize_t got = read(fd, at, size);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        at += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t sent = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

// Reads and writes with a deadline, for the server's threads.

bool ready_before(int fd, short events, steady::time_point deadline) {
    for (;;) {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - steady::now()).count();
        if (left <= 0) return false;
        pollfd look{fd, events, 0};
        const int ready = poll(&look, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        return ready == 1;
    }
}

bool would_wait() {
    return errno == EAGAIN || errno == EWOULDBLOCK;
}

bool send_before(int fd, std::string_view bytes, steady::time_point deadline) {
    while (!bytes.empty()) {
        const ssize_t sent = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(sent));
            continue;
        }
        if (sent < 0 && (errno == EINTR || (would_wait() && ready_before(fd, POLLOUT, deadline))))
            continue;
        return false;
    }
    return true;
}

bool receive_before(int fd, char* into, std::size_t size, steady::time_point deadline) {
    while (size > 0) {
        const ssize_t got = recv(fd, into, size, MSG_DONTWAIT);
        if (got > 0) {
            into += got;
            size -= static_cast<std::size_t>(got);
            continue;
        }
        if (got < 0 && (errno == EINTR || (would_wait() && ready_before(fd, POLLIN, deadline))))
            continue;
        return false;
    }
    return true;
}

// The helper processes.

void close_descriptors_from(int first) {
    if (close_range(static_cast<unsigned>(first), ~0U, 0) == 0) return;
    rlimit open_files{};
    const int last =
        getrlimit(RLIMIT_NOFILE, &open_files) == 0 && open_files.rlim_cur != RLIM_INFINITY
            ? static_cast<int>(std::min<rlim_t>(open_files.rlim_cur, 1 << 20))
            : 1 << 16;
    for (int fd = first; fd < last; ++fd) close(fd);
}

// Makes a freshly forked process a helper of `parent`: it dies with it, shows as `name` in ps,
// ignores stop signals sent to the whole group, and keeps only the standard streams and `keep`,
// which becomes kept_descriptor.
int become_helper(pid_t parent, const char* name, int keep) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(0); // the parent ended before the line above took effect
    prctl(PR_SET_NAME, name);
    signal(SIGINT, SIG_IGN);
    signal(SIGTERM, SIG_IGN);
    if (keep != kept_descriptor && dup2(keep, kept_descriptor) != kept_descriptor) _exit(1);
    close_descriptors_from(kept_descriptor + 1);
    return kept_descriptor;
}

// A verifier's whole life: a replay in, its verdict out, until the server's side closes (or
// sends what no server sends).
[[noreturn]] void prove_replays(int socket, replay_verifier verify) {
    std::string replay;
    frame_length length = 0;
    while (read_exactly(socket, &length, sizeof length) && length <= max_body_bytes) {
        replay.resize(length);
        if (!read_exactly(socket, replay.data(), length)) break;
        if (!write_all(socket, verdict_frame(verify(replay)))) break;
    }
    _exit(0);
}

// Forks a verifier; its pid with the server's end of its socket, or 0 when none could be made.
pid_t start_verifier(replay_verifier verify, int& server_end) {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return 0;
    const pid_t spawner = getpid();
    const pid_t pid = fork();
    if (pid == 0) prove_replays(become_helper(spawner, "tumbo-verifier", ends[1]), verify);
    close(ends[1]);
    if (pid < 0) {
        close(ends[0]);
        return 0;
    }
    server_end = ends[0];
    return pid;
}

void end_verifier(pid_t& pid) {
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    pid = 0;
}

// The spawner's answer: one byte, with the new verifier's socket passed along when it is 1.
bool send_verifier(int control, int socket) {
    char answer = socket >= 0 ? made_one : made_none;
    iovec data{&answer, 1};
    alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(int))> space{};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    if (socket >= 0) {
        message.msg_control = space.data();
        message.msg_controllen = space.size();
        cmsghdr* passed = CMSG_FIRSTHDR(&message);
        passed->cmsg_level = SOL_SOCKET;
        passed->cmsg_type = SCM_RIGHTS;
        passed->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(passed), &socket, sizeof socket);
    }
    for (;;) {
        const ssize_t sent = sendmsg(control, &message, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        return sent == 1;
    }
}

// The spawner's whole life: a slot's number in, that slot's old verifier ended and a new one's
// socket out, until the server's side closes.
[[noreturn]] void run_spawner(int control, replay_verifier verify, int count) {
    std::array<pid_t, max_verifiers> verifiers{};
    std::uint32_t slot = 0;
    while (read_exactly(control, &slot, sizeof slot) && slot < static_cast<std::uint32_t>(count)) {
        end_verifier(verifiers[slot]);
        int server_end = -1;
        verifiers[slot] = start_verifier(verify, server_end);
        const bool sent = send_verifier(control, server_end);
        if (server_end >= 0) close(server_end);
        if (!sent) break;
    }
    for (pid_t& pid : verifiers) end_verifier(pid);
    _exit(0);
}

// Descriptors 0 to 2 open (on /dev/null when the server was started without them), so that no
// socket of the pool becomes a standard stream that a helper would keep.
void open_standard_streams() {
    for (int fd = 0; fd <= 2; ++fd)
        if (fcntl(fd, F_GETFD) < 0 && open("/dev/null", O_RDWR) != fd) return;
}

// The server's side.

// The spawner's answer to a request: the new verifier's socket, or made_none's -1, or -2 when
// the spawner did not answer as it does.
constexpr int spawner_failed = -2;

int receive_verifier(int control, steady::time_point deadline) {
    char answer = made_none;
    iovec data{&answer, 1};
    alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(int))> space{};
    for (;;) {
        msghdr message{};
        message.msg_iov = &data;
        message.msg_iovlen = 1;
        message.msg_control = space.data();
        message.msg_controllen = space.size();
        const ssize_t got = recvmsg(control, &message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
        if (got < 0 &&
            (errno == EINTR || (would_wait() && ready_before(control, POLLIN, deadline))))
            continue;
        if (got != 1) return spawner_failed;
        int socket = -1;
        const cmsghdr* passed = CMSG_FIRSTHDR(&message);
        if (passed && passed->cmsg_level == SOL_SOCKET && passed->cmsg_type == SCM_RIGHTS &&
            passed->cmsg_len == CMSG_LEN(sizeof(int)))
            std::memcpy(&socket, CMSG_DATA(passed), sizeof socket);
        if (answer == made_one && socket >= 0 && !(message.msg_flags & MSG_CTRUNC)) return socket;
        if (socket >= 0) close(socket);
        return answer == made_none ? -1 : spawner_failed;
    }
}

// How the spawner answered a request for a verifier.
enum class spawned {
    one,
    none_forked,  // it could fork none just now
    spawner_lost, // it did not answer as it does, and is given up from now on
    spawner_gone, // it was given up before
};

// Asks the spawner for a new verifier in `slot` (it ends the old one first): its socket, or -1.
int new_verifier(verifier_pool& pool, int slot, spawned& how) {
    const std::lock_guard lock(pool.spawner_lock);
    how = spawned::spawner_gone;
    if (pool.spawner < 0) return -1;
    const auto deadline = steady::now() + answer_timeout;
    const auto which = static_cast<std::uint32_t>(slot);
    int socket = spawner_failed;
    if (send_before(pool.spawner, {reinterpret_cast<const char*>(&which), sizeof which}, deadline))
        socket = receive_verifier(pool.spawner, deadline);
    how = socket >= 0 ? spawned::one : socket == -1 ? spawned::none_forked : spawned::spawner_lost;
    if (how != spawned::spawner_lost) return socket;
    close(pool.spawner);
    pool.spawner = -1;
    pool.spawner_given_up = true;
    return -1;
}

// Gives `slot` a new verifier in place of its old one, if one can be made.
void renew(verifier_pool& pool, int slot) {
    int& socket = pool.sockets[static_cast<std::size_t>(slot)];
    if (socket >= 0) close(socket);
    spawned how = spawned::one;
    socket = new_verifier(pool, slot, how);
    if (how == spawned::none_forked)
        log_verifier("no verifier process could be forked; replays are proved in the server's "
                     "own process until one can be");
    if (how == spawned::spawner_lost)
        log_verifier("the verifier processes' spawner is gone; replays are proved in the "
                     "server's own process from now on");
}

// A verifier waiting for its next replay sends nothing unasked: anything to read (the end of
// its stream, above all) means it has ended.
bool still_there(int socket) {
    pollfd look{socket, POLLIN, 0};
    while (poll(&look, 1, 0) < 0 && errno == EINTR) {
    }
    return look.revents == 0;
}

enum class exchange_end {
    answered,
    not_taken, // the replay could not be sent: the verifier had ended
    ended,     // it ended before it answered
    late,      // no answer within answer_timeout
    garbled,   // its answer does not read
};

exchange_end exchange(int socket, std::string_view replay, replay_verdict& verdict) {
    const auto deadline = steady::now() + answer_timeout;
    if (!send_before(socket, replay_frame(replay), deadline))
        return steady::now() < deadline ? exchange_end::not_taken : exchange_end::late;
    frame_length length = 0;
    if (!receive_before(socket, reinterpret_cast<char*>(&length), sizeof length, deadline))
        return steady::now() < deadline ? exchange_end::ended : exchange_end::late;
    if (length > max_verdict_bytes) return exchange_end::garbled;
    std::string body(length, '\0');
    if (!receive_before(socket, body.data(), length, deadline))
        return steady::now() < deadline ? exchange_end::ended : exchange_end::late;
    return read_verdict_body(body, verdict) ? exchange_end::answered : exchange_end::garbled;
}

const char* failure_text(exchange_end end) {
    switch (end) {
    case exchange_end::ended:
        return "a verifier process ended before it answered; it is replaced";
    case exchange_end::late:
        return "a verifier process did not answer within 10 s; it is replaced";
    case exchange_end::garbled:
        return "a verifier process answered what does not read; it is replaced";
    default:
        return "a verifier process had ended before it took a replay; it is replaced";
    }
}

bool prove_in_slot(verifier_pool& pool, int slot, std::string_view replay,
                   replay_verdict& verdict) {
    const int& socket = pool.sockets[static_cast<std::size_t>(slot)];
    // A verifier that ended while it waited (killed, say) was serving no one: the slot gets a
    // new one before the replay goes out, as does a slot whose last one could not be made.
    if (socket >= 0 && !still_there(socket)) {
        log_verifier("a verifier process ended while it waited; it is replaced");
        renew(pool, slot);
    } else if (socket < 0) {
        renew(pool, slot);
    }
    for (int attempt = 0;; ++attempt) {
        if (socket < 0) {
            verdict = pool.verify(replay);
            return true;
        }
        const exchange_end end = exchange(socket, replay, verdict);
        if (end == exchange_end::answered) return true;
        log_verifier(failure_text(end));
        renew(pool, slot);
        // Only a replay the verifier never took goes again, to the new one: one it took may be
        // what ended it.
        if (end != exchange_end::not_taken || attempt > 0) return false;
    }
}

int take_slot(verifier_pool& pool) {
    std::unique_lock lock(pool.lock);
    pool.freed.wait(lock, [&] { return pool.free_count > 0; });
    const int slot = pool.free_slots[static_cast<std::size_t>(pool.first_free)];
    pool.first_free = (pool.first_free + 1) % pool.count;
    --pool.free_count;
    return slot;
}

void give_back(verifier_pool& pool, int slot) {
    {
        const std::lock_guard lock(pool.lock);
        const int at = (pool.first_free + pool.free_count) % pool.count;
        pool.free_slots[static_cast<std::size_t>(at)] = slot;
        ++pool.free_count;
    }
    pool.freed.notify_one();
}

} // namespace

void verifier_pool_closer::operator()(verifier_pool* pool) const {
    for (int slot = 0; slot < pool->count; ++slot)
        if (pool->sockets[static_cast<std::size_t>(slot)] >= 0)
            close(pool->sockets[static_cast<std::size_t>(slot)]);
    if (pool->spawner >= 0) close(pool->spawner);
    if (pool->spawner_pid > 0) {
        // A spawner given up on may be stuck; one that answers ends its verifiers and itself
        // once its side of the socket closes.
        if (pool->spawner_given_up) kill(pool->spawner_pid, SIGKILL);
        while (waitpid(pool->spawner_pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    delete pool;
}

int usable_cores() {
    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (sched_getaffinity(0, sizeof cores, &cores) == 0) return std::max(1, CPU_COUNT(&cores));
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

verifier_pool_handle start_verifier_pool(replay_verifier verify, int count, std::string& error) {
    open_standard_streams();
    verifier_pool_handle pool(new verifier_pool);
    pool->verify = verify;
    pool->count = std::clamp(count, 1, max_verifiers);
    pool->sockets.fill(-1);
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        error = std::string("no socket for the verifier processes: ") + std::strerror(errno);
        return nullptr;
    }
    const pid_t server = getpid();
    const pid_t pid = fork();
    if (pid == 0) run_spawner(become_helper(server, "tumbo-spawner", ends[1]), verify, pool->count);
    close(ends[1]);
    if (pid < 0) {
        close(ends[0]);
        error = std::string("cannot fork the verifier processes: ") + std::strerror(errno);
        return nullptr;
    }
    pool->spawner = ends[0];
    pool->spawner_pid = pid;
    for (int slot = 0; slot < pool->count; ++slot) {
        spawned how = spawned::one;
        const int socket = new_verifier(*pool, slot, how);
        if (socket < 0) {
            error = "cannot start " + std::to_string(pool->count) + " verifier processes";
            return nullptr;
        }
        pool->sockets[static_cast<std::size_t>(slot)] = socket;
        pool->free_slots[static_cast<std::size_t>(slot)] = slot;
    }
    pool->free_count = pool->count;
    return pool;
}

bool pool_verify(verifier_pool& pool, std::string_view replay, replay_verdict& verdict) {
    if (replay.size() > max_body_bytes) return false;
    const int slot = take_slot(pool);
    const bool answered = prove_in_slot(pool, slot, replay, verdict);
    give_back(pool, slot);
    return answered;
}
