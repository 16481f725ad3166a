// Boost.Beast over Asio. Each connection waits for its next request at most the idle timeout,
// and a request must arrive whole within the request timeout, or the connection is closed;
// neither wait holds a thread. A body longer than the limit is refused from its headers, before
// any of it is read.
#include "server/http_server.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <atomic>
#include <cstdio>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "server/client_address.h"

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

// Serves HTTP connections as a chain of asynchronous steps on a shared pool of threads.
// accept_next makes a connection and hands it to wait_for_request; read_request, on_header and
// read_body then fill the parser, on_request_read chooses between refuse and answer, and send
// writes the response and goes back to wait_for_request or lets the connection end. Each pending
// handler holds a connection_ptr, so a connection lives as long as some step is pending and closes
// when a step returns without starting another. The connections share one server_state, whose
// counter enforces the connection limit.
constexpr std::size_t header_limit = 8 * 1024;
// After a refusal the client may still be sending its body: what it sends is thrown away for a
// moment, up to this much, so that it reads the answer instead of a reset connection.
constexpr std::size_t linger_bytes = 1024 * 1024;
constexpr auto linger_time = std::chrono::seconds(2);

// One for the whole run, used from all the threads; the counter is atomic because connections may
// end on different threads at once. The two references must outlive it.
struct server_state {
    const server_config& config;
    api_context& context;
    std::atomic<int> open_connections{0};
};

// Everything an asynchronous step reads or writes lives here and not on the stack, because the
// step finishes after the function that started it has returned.
struct connection {
    server_state& server;
    beast::tcp_stream stream;
    beast::flat_buffer buffer{16 * 1024};
    // A parser takes in a single message, so read_request builds a new one in place for each
    // request.
    std::optional<http::request_parser<http::string_body>> parser;
    http::response<http::string_body> response;
    std::string peer;
    std::array<char, 4096> discard{};

    connection(server_state& s, tcp::socket socket) : server(s), stream(std::move(socket)) {}
    connection(const connection&) = delete;
    connection& operator=(const connection&) = delete;
    // The counterpart of the increment in accept_next: however a connection ends, its place is
    // given back here.
    ~connection() { --server.open_connections; }
};
using connection_ptr = std::shared_ptr<connection>;

void wait_for_request(connection_ptr c);

std::chrono::seconds request_time(const connection& c) {
    return std::chrono::seconds(c.server.config.request_seconds);
}

// Reads and drops what the client still sends, then closes.
void linger(connection_ptr c, std::size_t left) {
    c->stream.expires_after(linger_time);
    c->stream.async_read_some(asio::buffer(c->discard),
                              [c, left](beast::error_code ec, std::size_t n) {
                                  // Stops once the allowance is used up: with full reads of 4096
                                  // bytes, the 1 MiB lasts 256 reads. Testing n < left also keeps
                                  // the subtraction from wrapping below zero.
                                  if (!ec && n < left) linger(c, left - n);
                              });
}

// The response is kept in the connection because async_write only refers to it. The version is set
// before keep_alive, which picks the Connection header by it, and prepare_payload comes after the
// body, whose length it puts in the headers.
void send(connection_ptr c, const api_response& out, bool keep_alive, bool refused = false) {
    c->response = {};
    c->response.version(11);
    c->response.result(static_cast<unsigned>(out.status));
    c->response.set(http::field::server, "tumbo-server");
    if (!out.content_type.empty()) c->response.set(http::field::content_type, out.content_type);
    // insert, unlike set, keeps earlier fields of the same name, so a handler may return a header
    // more than once.
    for (const auto& [name, value] : out.headers) c->response.insert(name, value);
    c->response.body() = out.body;
    c->response.keep_alive(keep_alive);
    c->response.prepare_payload();
    // Writing gets a fresh deadline, as the one set in read_request may be nearly used up by now.
    c->stream.expires_after(request_time(*c));
    http::async_write(c->stream, c->response,
                      [c, keep_alive, refused](beast::error_code ec, std::size_t) {
                          // A response that closes the connection reports end_of_stream.
                          if (ec && ec != http::error::end_of_stream) return;
                          if (keep_alive) return wait_for_request(c);
                          beast::error_code ignored;
                          // Closes only the sending side: the client sees the end of the answer,
                          // while linger can still receive from it.
                          c->stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
                          if (refused) linger(c, linger_bytes);
                      });
}

// A refused request always ends the connection, since unread parts of it would otherwise be taken
// for the start of the next one.
void refuse(connection_ptr c, int status, std::string_view error, std::string_view reason) {
    send(c, refusal(status, error, reason), false, true);
}

// The lines are joined in the order they arrived, which client_address relies on when it walks
// back from the last address.
std::string forwarded_for(const http::request<http::string_body>& request) {
    std::string joined;
    auto [first, last] = request.equal_range("X-Forwarded-For");
    for (auto it = first; it != last; ++it) {
        if (!joined.empty()) joined += ',';
        joined.append(it->value().data(), it->value().size());
    }
    return joined;
}

// The call holds views into the parser's request and into the local `client`. They stay valid
// because handle_request returns before send starts, and the parser is replaced only by the next
// read_request. The thread is occupied until handle_request returns.
void answer(connection_ptr c) {
    const auto& request = c->parser->get();
    std::string client =
        client_address(c->peer, forwarded_for(request), c->server.config.trusted_proxies);
    api_request call;
    call.method = std::string_view(request.method_string().data(), request.method_string().size());
    call.target = std::string_view(request.target().data(), request.target().size());
    call.body = request.body();
    auto origin = request[http::field::origin];
    call.origin = std::string_view(origin.data(), origin.size());
    call.client = client;
    send(c, handle_request(c->server.context, call), request.keep_alive());
}

// Whether a failed read is the client going away (or too slow), as against a malformed request.
bool client_gone(beast::error_code ec) {
    return ec == beast::error::timeout || ec == http::error::end_of_stream ||
           ec == http::error::partial_message || ec == asio::error::eof ||
           ec == asio::error::connection_reset || ec == asio::error::operation_aborted;
}

// Both the header read and the body read end here. The limits are tested first for their own
// statuses; a client that is gone gets no answer, and returning drops the connection.
void on_request_read(connection_ptr c, beast::error_code ec) {
    if (ec == http::error::body_limit)
        return refuse(c, 413, "too_large", "a replay is at most 65536 bytes");
    if (ec == http::error::header_limit)
        return refuse(c, 431, "too_large", "the request's headers are too long");
    if (client_gone(ec)) return;
    if (ec) return refuse(c, 400, "bad_request", "the request is not HTTP/1.1");
    answer(c);
}

void read_body(connection_ptr c) {
    http::async_read(c->stream, c->buffer, *c->parser,
                     [c](beast::error_code ec, std::size_t) { on_request_read(c, ec); });
}

void on_header(connection_ptr c, beast::error_code ec) {
    // A request without a body is complete with its headers, so there is nothing left to read.
    if (ec || c->parser->is_done()) return on_request_read(c, ec);
    // The length was checked against the limit with the headers; now the client may go on.
    if (beast::iequals(c->parser->get()[http::field::expect], "100-continue")) {
        // Static because asio::buffer only points at the text, which must still exist when the
        // write completes.
        static constexpr std::string_view go_on = "HTTP/1.1 100 Continue\r\n\r\n";
        return asio::async_write(c->stream, asio::buffer(go_on.data(), go_on.size()),
                                 [c](beast::error_code write_ec, std::size_t) {
                                     if (!write_ec) read_body(c);
                                 });
    }
    read_body(c);
}

// The deadline set here is not renewed by the later reads or by the 100 Continue, so it covers the
// headers and the body together.
void read_request(connection_ptr c) {
    c->parser.emplace();
    c->parser->header_limit(header_limit);
    c->parser->body_limit(max_body_bytes);
    c->stream.expires_after(request_time(*c));
    http::async_read_header(c->stream, c->buffer, *c->parser,
                            [c](beast::error_code ec, std::size_t) { on_header(c, ec); });
}

// Between requests the connection waits for the first byte of the next one, up to the idle
// timeout; from that byte on the request timeout runs.
void wait_for_request(connection_ptr c) {
    // A client may send its next request without waiting for the answer; its first bytes are then
    // already in the buffer, and waiting for more could stall.
    if (c->buffer.size() > 0) return read_request(c);
    c->stream.expires_after(std::chrono::seconds(c->server.config.idle_seconds));
    c->stream.async_read_some(c->buffer.prepare(4096), [c](beast::error_code ec, std::size_t n) {
        if (ec) return;
        // The bytes read into the prepared space count as buffer content only after the commit;
        // without it the parser would miss the start of the request.
        c->buffer.commit(n);
        read_request(c);
    });
}

// Keeps one accept pending at a time and starts the next from the handler, so no two handlers
// raise the counter at once. Each socket gets its own strand, which keeps the handlers of one
// connection from running at the same time on different threads.
void accept_next(server_state& state, tcp::acceptor& acceptor, asio::io_context& io) {
    acceptor.async_accept(asio::make_strand(io), [&](beast::error_code ec, tcp::socket socket) {
        // The acceptor was closed by the signal handler, so the chain ends here.
        if (ec == asio::error::operation_aborted) return;
        if (!ec) {
            if (state.open_connections.load() >= state.config.max_connections) {
                socket.close(ec); // full: the client may try again in a moment
            } else {
                // Counted before the connection exists, because its destructor will take one off.
                ++state.open_connections;
                beast::error_code ignored;
                socket.set_option(tcp::no_delay(true), ignored);
                // The address has to be read before the socket is moved into the connection.
                auto peer = socket.remote_endpoint(ignored).address().to_string();
                auto c = std::make_shared<connection>(state, std::move(socket));
                c->peer = std::move(peer);
                wait_for_request(c);
            }
        }
        accept_next(state, acceptor, io);
    });
}

std::string url_of(const tcp::endpoint& endpoint) {
    auto address = endpoint.address();
    std::string host = address.is_v6() ? "[" + address.to_string() + "]" : address.to_string();
    return "http://" + host + ":" + std::to_string(endpoint.port()) + "/";
}

} // namespace

int run_http_server(const server_config& config, api_context& context) {
    // Declared before the io_context so that it is destroyed after it: destroying the context
    // drops the pending handlers, and the connections they held still count down in this state.
    server_state state{config, context};
    asio::io_context io(config.threads);
    tcp::acceptor acceptor(io);
    beast::error_code ec;
    // Takes only a numeric address; a host name is not looked up and ends the run with the message
    // below.
    auto address = asio::ip::make_address(config.host, ec);
    if (ec) {
        std::fprintf(stderr, "tumbo-server: %s is no address to listen on\n", config.host.c_str());
        return 1;
    }
    tcp::endpoint endpoint(address, static_cast<unsigned short>(config.port));
    acceptor.open(endpoint.protocol(), ec);
    // Each step runs only if the ones before it succeeded, so `ec` holds the first failure. The
    // option must be set before bind to have an effect; it lets a restarted server take its port
    // again while old connections are still timing out.
    if (!ec) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) acceptor.bind(endpoint, ec);
    if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        std::fprintf(stderr, "tumbo-server: cannot listen on %s:%d: %s\n", config.host.c_str(),
                     config.port, ec.message().c_str());
        return 1;
    }
    accept_next(state, acceptor, io);

    asio::signal_set signals(io, SIGINT, SIGTERM);
    signals.async_wait([&](beast::error_code, int) {
        beast::error_code ignored;
        acceptor.close(ignored);
        // Makes run return on every thread without waiting for open connections: a handler already
        // running finishes, and the rest are dropped.
        io.stop();
    });

    // The address comes from the acceptor and not from the config, so that port 0 is shown as the
    // port really taken. context.db must be set, as it is dereferenced here.
    std::printf("tumbo-server: serving %s (storage: %s)\n",
                url_of(acceptor.local_endpoint()).c_str(), store_kind(*context.db));
    // Output to a pipe or file is buffered, and without the flush a program waiting for this line
    // might not see it while the server runs.
    std::fflush(stdout);

    std::vector<std::thread> threads;
    // Counts from 1 because this thread serves too: with 8 threads, seven are started here.
    for (int i = 1; i < config.threads; ++i) threads.emplace_back([&io] { io.run(); });
    io.run();
    for (std::thread& t : threads) t.join();
    std::printf("tumbo-server: stopped\n");
    return 0;
}
