// server_load: drives a running tumbo-server over kept-alive connections and prints what it
// measured. Submissions are 8-disc games (tests/server/replay_maker.h), each with a name of its
// own so that every one is a new entry; reads ask for a table's best ten. With SERVER_LOAD_REPLAY
// naming a replay file (one the game recorded, for the game's own verifier), that replay is sent
// instead, its name line changed for each submission (the name is no part of the keys).
//   server_load PORT submit|read CONNECTIONS SECONDS [RATE] [LABEL]
// Without RATE each connection sends its next request as soon as the last is answered; with
// RATE the requests are sent on a fixed schedule, RATE a second in all, and each latency is
// counted from the moment its request was due (so a stall is not hidden by the requests it held
// back).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "replay_maker.h"

using steady = std::chrono::steady_clock;

namespace {

struct connection {
    int fd = -1;
    std::string pending;
};

bool open_link(connection& l, int port) {
    if (l.fd >= 0) close(l.fd);
    l.pending.clear();
    l.fd = socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(l.fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return connect(l.fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

// Sends one request and reads its response; the status, or 0 when the connection failed.
int round_trip(connection& l, const std::string& request) {
    for (std::size_t sent = 0; sent < request.size();) {
        ssize_t n = send(l.fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return 0;
        sent += std::size_t(n);
    }
    char chunk[16384];
    std::size_t header_end, body_length = 0;
    while ((header_end = l.pending.find("\r\n\r\n")) == std::string::npos) {
        ssize_t n = recv(l.fd, chunk, sizeof chunk, 0);
        if (n <= 0) return 0;
        l.pending.append(chunk, std::size_t(n));
    }
    auto length_at = l.pending.find("Content-Length: ");
    if (length_at < header_end) body_length = std::strtoul(&l.pending[length_at + 16], nullptr, 10);
    while (l.pending.size() < header_end + 4 + body_length) {
        ssize_t n = recv(l.fd, chunk, sizeof chunk, 0);
        if (n <= 0) return 0;
        l.pending.append(chunk, std::size_t(n));
    }
    int status = std::atoi(l.pending.c_str() + 9);
    l.pending.erase(0, header_end + 4 + body_length);
    return status;
}

// The recorded replay's text before and after its name, when one was given.
struct replay_template {
    std::string before, after;
};

replay_template read_template(const char* path) {
    std::FILE* f = std::fopen(path, "rb");
    std::string text;
    char chunk[4096];
    std::size_t got;
    while (f && (got = std::fread(chunk, 1, sizeof chunk, f)) > 0) text.append(chunk, got);
    if (f) std::fclose(f);
    auto name = text.find("\nname ");
    if (name == std::string::npos) {
        std::fprintf(stderr, "server_load: %s holds no replay\n", path);
        std::exit(2);
    }
    auto end = text.find('\n', name + 1);
    return {text.substr(0, name + 6), text.substr(end)};
}

const replay_template* recorded = nullptr;

std::string submission(const std::string& name, unsigned long long n) {
    // Times spread as players' would: a key every 0.15 to 0.35 s, and up to 20 s before the
    // first one.
    int gap = 15 + int(n * 7 % 21), lead = int(n * 7919 % 2000);
    std::string body =
        recorded ? recorded->before + name + recorded->after : make_replay(8, name, gap, lead).text;
    return "POST /api/v1/replays HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/plain\r\n"
           "Content-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string base36(unsigned long long n) {
    std::string out;
    do out.insert(out.begin(), "0123456789abcdefghijklmnopqrstuvwxyz"[n % 36]);
    while (n /= 36);
    return out;
}

struct worker_result {
    std::vector<double> latencies_ms;
    long answered = 0; // with the status expected
    long failed = 0;
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr,
                     "usage: server_load PORT submit|read CONNECTIONS SECONDS [RATE] [LABEL]\n");
        return 2;
    }
    int port = std::atoi(argv[1]);
    bool submit = std::string(argv[2]) == "submit";
    int connections = std::atoi(argv[3]);
    double seconds = std::atof(argv[4]);
    double rate = argc > 5 ? std::atof(argv[5]) : 0;
    std::string label = argc > 6 ? argv[6] : "r";
    replay_template from_file;
    if (const char* path = std::getenv("SERVER_LOAD_REPLAY")) {
        from_file = read_template(path);
        recorded = &from_file;
    }
    auto start = steady::now() + std::chrono::milliseconds(50);
    auto end = start +
               std::chrono::duration_cast<steady::duration>(std::chrono::duration<double>(seconds));
    std::vector<worker_result> results(static_cast<std::size_t>(connections));
    std::vector<std::thread> workers;
    for (int w = 0; w < connections; ++w)
        workers.emplace_back([&, w] {
            worker_result& out = results[std::size_t(w)];
            connection l;
            if (!open_link(l, port)) return void(++out.failed);
            const std::string read_request =
                "GET /api/v1/tables/8?limit=10 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
            auto interval = rate > 0 ? std::chrono::duration<double>(connections / rate)
                                     : std::chrono::duration<double>(0);
            auto due =
                start + std::chrono::duration_cast<steady::duration>(interval * w / connections);
            std::this_thread::sleep_until(start);
            for (unsigned long long n = 0;; ++n) {
                if (rate > 0) std::this_thread::sleep_until(due);
                auto sent_at = rate > 0 ? due : steady::now();
                if (sent_at >= end) break;
                std::string request =
                    submit ? submission(label + base36(unsigned(w)) + "-" + base36(n),
                                        n * 31 + unsigned(w))
                           : read_request;
                int status = round_trip(l, request);
                auto done = steady::now();
                if (status == (submit ? 201 : 200))
                    ++out.answered;
                else
                    ++out.failed;
                if (status == 0 && !open_link(l, port)) break;
                out.latencies_ms.push_back(
                    std::chrono::duration<double, std::milli>(done - sent_at).count());
                due += std::chrono::duration_cast<steady::duration>(interval);
            }
            close(l.fd);
        });
    for (std::thread& t : workers) t.join();
    std::vector<double> all;
    long answered = 0, failed = 0;
    for (const worker_result& r : results) {
        all.insert(all.end(), r.latencies_ms.begin(), r.latencies_ms.end());
        answered += r.answered;
        failed += r.failed;
    }
    std::sort(all.begin(), all.end());
    auto at = [&](double q) {
        return all.empty() ? 0.0 : all[std::size_t(q * double(all.size() - 1))];
    };
    std::printf("answered %ld failed %ld per_second %.0f p50_ms %.2f p99_ms %.2f max_ms %.2f\n",
                answered, failed, double(answered) / seconds, at(0.5), at(0.99),
                all.empty() ? 0.0 : all.back());
    return failed > 0 ? 1 : 0;
}
