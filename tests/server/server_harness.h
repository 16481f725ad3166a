// What the server's tests and benchmarks stand on: tumbo-server (or its double) started as a
// process on a free port and waited for by its log line, plain HTTP/1.1 over a socket, the
// processes it forks as /proc shows them, and a throw-away PostgreSQL cluster
// (tests/server/pg-cluster).
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// How long a test waits for a state before it gives up: a cap, never a measure.
constexpr auto patience = std::chrono::seconds(60);

inline std::string file_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline std::string scratch_directory(const char* prefix) {
    std::string pattern = std::string("/tmp/") + prefix + "-XXXXXX";
    if (!mkdtemp(pattern.data())) throw std::runtime_error("no scratch directory");
    chmod(pattern.c_str(), 0755); // the PostgreSQL cluster's owner must reach its directory
    return pattern;
}

inline int free_port() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

// A connected socket whose reads give up after `patience`, or -1.
inline int connect_to(int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    timeval wait{std::chrono::seconds(patience).count(), 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    return fd;
}

inline bool send_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t sent = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

// Everything until the server closes the connection (or the read gives up).
inline std::string read_to_end(int fd) {
    std::string all;
    char chunk[16384];
    ssize_t got;
    while ((got = recv(fd, chunk, sizeof chunk, 0)) > 0) all.append(chunk, std::size_t(got));
    return all;
}

struct http_reply {
    int status = 0;                             // 0: no answer
    std::map<std::string, std::string> headers; // names in lower case
    std::string body;
    std::string header(const std::string& name) const {
        auto found = headers.find(name);
        return found == headers.end() ? std::string() : found->second;
    }
};

inline http_reply parse_reply(const std::string& raw) {
    http_reply reply;
    auto end = raw.find("\r\n\r\n");
    if (end == std::string::npos || raw.compare(0, 9, "HTTP/1.1 ") != 0) return reply;
    reply.status = std::stoi(raw.substr(9, 3));
    std::istringstream lines(raw.substr(0, end));
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string name = line.substr(0, colon);
        for (char& c : name) c = static_cast<char>(tolower(c));
        std::string value = line.substr(colon + 1);
        while (!value.empty() && value.front() == ' ') value.erase(0, 1);
        reply.headers[name] = value;
    }
    reply.body = raw.substr(end + 4);
    return reply;
}

inline std::string request_text(const std::string& method, const std::string& target,
                                const std::string& body, const std::vector<std::string>& headers) {
    std::string text = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    for (const std::string& h : headers) text += h + "\r\n";
    if (method == "POST" || !body.empty())
        text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    return text + "Connection: close\r\n\r\n" + body;
}

// One request on a connection of its own.
inline http_reply http_call(int port, const std::string& method, const std::string& target,
                            const std::string& body = "",
                            const std::vector<std::string>& headers = {}) {
    int fd = connect_to(port);
    if (fd < 0) return {};
    send_all(fd, request_text(method, target, body, headers));
    http_reply reply = parse_reply(read_to_end(fd));
    close(fd);
    return reply;
}

struct server_process {
    pid_t pid = -1;
    int port = 0;
    std::string log;
    server_process() = default;
    server_process(const server_process&) = delete;
    server_process& operator=(const server_process&) = delete;
    ~server_process() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

inline pid_t spawn(const std::string& binary, const std::vector<std::string>& args,
                   const std::string& log) {
    pid_t pid = fork();
    if (pid != 0) return pid;
    int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    dup2(out, 1);
    dup2(out, 2);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(binary.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(binary.c_str(), argv.data());
    _exit(127);
}

// Starts the server and waits for its "serving" line; false (with the log kept) when it
// exits first.
inline bool start_server(server_process& server, const std::string& binary,
                         std::vector<std::string> args, const std::string& log) {
    server.log = log;
    std::size_t before = file_text(log).size();
    args.insert(args.begin(), {"--listen", "127.0.0.1:0"});
    server.pid = spawn(binary, args, log);
    auto give_up = std::chrono::steady_clock::now() + patience;
    constexpr std::string_view serving = "serving http://127.0.0.1:";
    while (std::chrono::steady_clock::now() < give_up) {
        std::string text = file_text(log).substr(before);
        auto at = text.find(serving);
        if (at != std::string::npos && text.find('\n', at) != std::string::npos) {
            server.port = std::stoi(text.substr(at + serving.size()));
            return true;
        }
        if (waitpid(server.pid, nullptr, WNOHANG) == server.pid) {
            server.pid = -1;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// SIGTERM, then the exit status.
inline int stop_server(server_process& server) {
    int status = 0;
    kill(server.pid, SIGTERM);
    waitpid(server.pid, &status, 0);
    server.pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline void kill_server(server_process& server) {
    kill(server.pid, SIGKILL);
    waitpid(server.pid, nullptr, 0);
    server.pid = -1;
}

// Runs the server to its end (one that refuses to start), and gives its exit status.
inline int run_to_exit(const std::string& binary, const std::vector<std::string>& args,
                       const std::string& log) {
    pid_t pid = spawn(binary, args, log);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Waits until `condition()` holds; false when it did not within `patience`.
template <class condition_type> bool await_state(condition_type condition) {
    auto give_up = std::chrono::steady_clock::now() + patience;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= give_up) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A process as /proc/PID/stat has it; state 0 when there is no such process (any more).
struct process_status {
    std::string name;
    char state = 0; // 'R' running, 'S' waiting, 'Z' ended and not reaped yet, ...
    pid_t parent = 0;
    long cpu_ticks = 0; // CPU time used, in clock ticks
};

inline process_status status_of(pid_t pid) {
    const std::string stat = file_text("/proc/" + std::to_string(pid) + "/stat");
    const auto open = stat.find('('), close = stat.rfind(')');
    process_status status;
    if (open == std::string::npos || close == std::string::npos) return status;
    status.name = stat.substr(open + 1, close - open - 1);
    std::istringstream rest(stat.substr(close + 1));
    rest >> status.state >> status.parent;
    long skipped = 0, user = 0, system = 0;
    for (int field = 5; field <= 13; ++field) rest >> skipped;
    rest >> user >> system;
    status.cpu_ticks = user + system;
    return status;
}

// Whether the process has ended (reaped, or a zombie whose parent has not reaped it yet).
inline bool has_ended(pid_t pid) {
    const char state = status_of(pid).state;
    return state == 0 || state == 'Z';
}

// The children of `parent` that have not ended, in pid order.
inline std::vector<pid_t> children_of(pid_t parent) {
    std::vector<pid_t> children;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const pid_t pid = std::stoi(name);
        const process_status status = status_of(pid);
        if (status.parent == parent && status.state != 'Z' && status.state != 0)
            children.push_back(pid);
    }
    std::sort(children.begin(), children.end());
    return children;
}

// What a process holds open: its descriptors and what each names ("socket:[...]", a path).
inline std::map<int, std::string> descriptors_of(pid_t pid) {
    std::map<int, std::string> held;
    const std::string dir = "/proc/" + std::to_string(pid) + "/fd";
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ignored))
        held[std::stoi(entry.path().filename().string())] =
            std::filesystem::read_symlink(entry.path(), ignored).string();
    return held;
}

// A PostgreSQL cluster of its own for one test program, stopped and removed at its end.
struct pg_cluster {
    std::string dir;
    std::string url; // postgresql://tumbo@127.0.0.1:PORT/tumbo
    explicit pg_cluster(const std::string& script) {
        dir = scratch_directory("tumbo-pg") + "/cluster";
        std::string command = script + " start " + dir + " " + std::to_string(free_port());
        FILE* out = popen(command.c_str(), "r");
        char line[256] = {};
        if (out && fgets(line, sizeof line, out)) url = line;
        if (out) pclose(out);
        while (!url.empty() && (url.back() == '\n' || url.back() == '\r')) url.pop_back();
        stop_command = script + " stop " + dir;
    }
    pg_cluster(const pg_cluster&) = delete;
    pg_cluster& operator=(const pg_cluster&) = delete;
    ~pg_cluster() {
        if (system(stop_command.c_str()) != 0) std::fprintf(stderr, "pg-cluster stop failed\n");
        rmdir(dir.substr(0, dir.rfind('/')).c_str());
    }
    std::string stop_command;
};
