// The relay under a room of viewers, on loopback: the presenter sends a frame every
// interval, each viewer notes when it arrives. Prints fan-out latency (send → every
// viewer's receipt), the relay's CPU (from /proc) and the bytes it wrote per second,
// for one instance, for two sharing the room through Redis, and for the floor: a bare
// Beast WebSocket fan-out server (this program with --floor-server) doing only the
// forwarding.
//
// Usage: relay_bench [--relay PATH] [--viewers 100] [--frames 150] [--bytes 16384]
//                    [--interval-ms 180]

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using asio::ip::tcp;
using nlohmann::json;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

// Steady time in microseconds. The presenter's stamp and the viewers' receipt both come from this
// process, so their difference is a true interval that clock adjustments can't distort.
std::int64_t now_micros()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
}

// Binding to port 0 makes the kernel pick an unused port. The acceptor closes on return, which
// leaves the port for a child process to bind.
std::uint16_t free_port()
{
    asio::io_context context;
    tcp::acceptor acceptor(context, { asio::ip::make_address("127.0.0.1"), 0 });
    return acceptor.local_endpoint().port();
}

// ---- the floor: a bare fan-out server ---------------------------------------------

struct FloorHub;

// One connection to the floor server, either the sender or a receiver. Pending handlers hold a
// shared pointer to it, so it must be created with make_shared.
struct FloorSocket : std::enable_shared_from_this<FloorSocket> {
    websocket::stream<beast::tcp_stream> ws;
    beast::flat_buffer buffer;
    // The front message is the one being written; the rest wait. Receivers share one copy of each
    // message instead of holding their own.
    std::deque<std::shared_ptr<std::string const>> queue;
    FloorHub& hub;
    bool sender { false };
    FloorSocket(tcp::socket socket, FloorHub& hub)
        : ws(std::move(socket))
        , hub(hub)
    {
    }
    void start();
    void read();
    void send(std::shared_ptr<std::string const> bytes)
    {
        queue.push_back(std::move(bytes));
        // A size of 1 means nothing was in flight, so a write has to be started. Otherwise the
        // running write's handler gets to this message, because a WebSocket stream allows only one
        // write at a time.
        if (queue.size() == 1)
            write();
    }
    void write()
    {
        ws.binary(true);
        ws.async_write(asio::buffer(*queue.front()), [self = shared_from_this()](beast::error_code error, std::size_t) {
            if (error)
                return;
            // Removed only now, because the write was reading straight from this string.
            self->queue.pop_front();
            if (!self->queue.empty())
                self->write();
        });
    }
};

// Used only by handlers on the server's single thread, so it needs no lock. Its shared pointers
// keep the receivers alive.
struct FloorHub {
    std::vector<std::shared_ptr<FloorSocket>> receivers;
};

void FloorSocket::start()
{
    beast::get_lowest_layer(ws).socket().set_option(tcp::no_delay(true));
    // The upgrade request is read by hand because its path tells the sender from a receiver before
    // the handshake is accepted. The shared pointer keeps it alive through both asynchronous
    // steps.
    auto request = std::make_shared<http::request<http::string_body>>();
    http::async_read(beast::get_lowest_layer(ws), buffer, *request, [self = shared_from_this(), request](beast::error_code error, std::size_t) {
        if (error)
            return;
        self->sender = request->target() == "/sender";
        // Sends each message as a single frame instead of splitting it at the write buffer's size.
        self->ws.auto_fragment(false);
        self->ws.async_accept(*request, [self](beast::error_code error) {
            if (error)
                return;
            // Joins the list only after the handshake, so a frame is never sent on a stream that
            // isn't open yet.
            if (!self->sender)
                self->hub.receivers.push_back(self);
            self->read();
        });
    });
}

void FloorSocket::read()
{
    ws.async_read(buffer, [self = shared_from_this()](beast::error_code error, std::size_t) {
        if (error)
            return;
        // Only the sender's messages are forwarded. Receivers keep reading too, since Beast
        // handles pings and closes during a read.
        if (self->sender) {
            // Copied out once, because the buffer is cleared and reused for the next message while
            // the receivers are still writing this one.
            auto bytes = std::make_shared<std::string const>(beast::buffers_to_string(self->buffer.data()));
            for (auto& receiver : self->hub.receivers)
                receiver->send(bytes);
        }
        self->buffer.clear();
        self->read();
    });
}

// Serves until the process is killed: an accept is always pending, so run() has no reason to
// return. The lambdas hold references to these locals, which live as long as run() does.
int run_floor_server(std::uint16_t port)
{
    asio::io_context context;
    FloorHub hub;
    tcp::acceptor acceptor(context, { asio::ip::make_address("127.0.0.1"), port });
    std::function<void()> accept = [&] {
        acceptor.async_accept([&](beast::error_code error, tcp::socket socket) {
            // A failed accept is passed over, and the next one is started either way.
            if (!error)
                std::make_shared<FloorSocket>(std::move(socket), hub)->start();
            accept();
        });
    };
    accept();
    context.run();
    return 0;
}

// ---- processes ------------------------------------------------------------------------

struct Child {
    pid_t pid { -1 };
    void stop()
    {
        // Only a real process id may reach kill(): -1 would signal every process the user is
        // allowed to signal. Resetting pid below makes a second stop(), such as the destructor's,
        // do nothing.
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
            pid = -1;
        }
    }
    ~Child() { stop(); }
};

// Forks and replaces the child with the given program. execvp searches PATH for a bare name such
// as redis-server and takes a name with a slash as a path.
Child spawn(std::vector<std::string> arguments)
{
    Child child;
    child.pid = fork();
    if (child.pid == 0) {
        // The relay's log lines would drown the figures.
        freopen("/dev/null", "w", stderr);
        std::vector<char*> argv;
        for (auto& argument : arguments)
            argv.push_back(argument.data());
        // execvp finds the end of the arguments by this null pointer. The others point into the
        // strings of arguments, which must stay unchanged until the call.
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        // Reached only if the program couldn't be started. _exit leaves without running the exit
        // handlers or flushing the output buffers copied from the parent.
        _exit(127);
    }
    return child;
}

// Tries to connect up to 200 times, 25 ms apart, so it gives a child about 5 s to start and then
// throws. The successful connection is dropped at once.
void wait_listening(std::uint16_t port)
{
    for (int i = 0; i < 200; ++i) {
        asio::io_context context;
        tcp::socket socket(context);
        boost::system::error_code error;
        socket.connect({ asio::ip::make_address("127.0.0.1"), port }, error);
        if (!error)
            return;
        std::this_thread::sleep_for(25ms);
    }
    throw std::runtime_error("nothing listens on port " + std::to_string(port));
}

// CPU seconds (user + system) a process has used so far.
double cpu_of(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    // The process name is in parentheses and may itself contain spaces or parentheses, so the
    // fields are counted from the last one. Two characters further on is field 3, which is why the
    // loop starts at 3; fields 14 and 15 are the user and system time.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    double utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14)
            utime = std::stod(field);
        if (i == 15)
            stime = std::stod(field);
    }
    // Both times are in clock ticks: at 100 ticks a second, 200 + 50 ticks are 2.5 s.
    return (utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// ---- the room's clients --------------------------------------------------------------

struct Viewer : std::enable_shared_from_this<Viewer> {
    websocket::stream<beast::tcp_stream> ws;
    beast::flat_buffer buffer;
    std::vector<double>& latencies;
    std::mutex& mutex;
    std::atomic<int>& admitted;
    std::atomic<std::uint64_t>& bytes;
    // Makes each viewer count towards admitted at most once, however many messages contain the
    // word.
    bool counted { false };
    Viewer(asio::io_context& context, std::vector<double>& latencies, std::mutex& mutex, std::atomic<int>& admitted, std::atomic<std::uint64_t>& bytes)
        : ws(context)
        , latencies(latencies)
        , mutex(mutex)
        , admitted(admitted)
        , bytes(bytes)
    {
    }
    // Reads one message and then calls itself again from the handler. Text messages belong to the
    // room protocol and only signal admission; binary ones are frames and give a latency. An error
    // ends the chain, and the viewer receives nothing more.
    void read()
    {
        ws.async_read(buffer, [self = shared_from_this()](beast::error_code error, std::size_t) {
            if (error)
                return;
            auto data = beast::buffers_to_string(self->buffer.data());
            self->buffer.clear();
            self->bytes += data.size();
            if (self->ws.got_text()) {
                if (!self->counted && data.find("\"admitted\"") != std::string::npos) {
                    self->counted = true;
                    ++self->admitted;
                }
            } else if (data.size() >= 16) {
                std::int64_t sent = 0;
                // The stamp that chunk() put at bytes 8 to 15, in the machine's own byte order,
                // which is enough because both ends are this process. memcpy avoids an unaligned
                // read.
                std::memcpy(&sent, data.data() + 8, sizeof sent);
                if (sent > 0) {
                    std::lock_guard lock(self->mutex);
                    self->latencies.push_back((now_micros() - sent) / 1000.0);
                }
            }
            self->read();
        });
    }
};

// Builds one frame: bytes 0–3 hold the sequence, high byte first, 4–5 the index, 6–7 the count,
// 8–15 the send time, and the rest is filler. Sequence 258 gives the bytes 0, 0, 1, 2. Fewer than
// 16 bytes are raised to 16, so that the header and the stamp fit.
std::string chunk(std::uint32_t sequence, std::size_t bytes, std::int64_t stamp)
{
    std::string data(std::max<std::size_t>(bytes, 16), 'x');
    for (int i = 0; i < 4; ++i)
        data[i] = static_cast<char>((sequence >> (24 - 8 * i)) & 0xff);
    data[4] = data[5] = 0; // index 0
    data[6] = 0, data[7] = 1; // of 1
    std::memcpy(data.data() + 8, &stamp, sizeof stamp);
    return data;
}

struct Settings {
    int viewers { 100 };
    int frames { 150 };
    std::size_t bytes { 16384 };
    int interval_ms { 180 };
};

struct Figures {
    double p50 { 0 }, p99 { 0 }, max { 0 };
    std::size_t received { 0 }, expected { 0 };
    double cores { 0 }, bytes_per_second { 0 };
};

// `floor`: the bare server's paths, no room protocol. `watched`: the processes whose CPU counts.
Figures run_room(Settings const& settings, std::uint16_t owner_port, std::vector<std::uint16_t> const& viewer_ports, bool floor,
    std::vector<pid_t> const& watched)
{
    // Measures one room from start to end: create it over HTTP, connect the owner, connect and
    // admit the viewers, send the frames on schedule, wait for the last receipts and work out the
    // figures. The floor skips creation and admission. The owner's socket is used with blocking
    // calls on this thread, while the viewers' receipts are handled on a thread of their own.
    std::string room_id, token, code;
    if (!floor) {
        asio::io_context context;
        beast::tcp_stream stream(context);
        stream.connect({ asio::ip::make_address("127.0.0.1"), owner_port });
        http::request<http::string_body> request(http::verb::post, "/api/presentation/create", 11);
        request.set(http::field::host, "127.0.0.1");
        request.body() = json { { "publicKey", std::string(87, 'O') }, { "protocol", 2 }, { "maxViewers", settings.viewers } }.dump();
        request.prepare_payload();
        http::write(stream, request);
        beast::flat_buffer buffer;
        http::response<http::string_body> response;
        http::read(stream, buffer, response);
        auto room = json::parse(response.body());
        room_id = room["roomId"], token = room["ownerToken"], code = room["code"];
    }

    asio::io_context owner_context;
    websocket::stream<beast::tcp_stream> owner(owner_context);
    beast::get_lowest_layer(owner).connect({ asio::ip::make_address("127.0.0.1"), owner_port });
    beast::get_lowest_layer(owner).socket().set_option(tcp::no_delay(true));
    owner.handshake("127.0.0.1", floor ? "/sender" : "/api/presentation/connect?room=" + room_id);
    beast::flat_buffer owner_buffer;
    auto owner_read = [&] {
        owner_buffer.clear();
        owner.read(owner_buffer);
        return json::parse(beast::buffers_to_string(owner_buffer.data()), nullptr, false);
    };
    if (!floor) {
        owner.text(true);
        owner.write(asio::buffer(json { { "type", "host" }, { "token", token }, { "protocol", 2 } }.dump()));
        // Passes over other messages until the relay reports the room ready; only then do the
        // viewers join.
        while (owner_read().value("type", "") != "ready") { }
    }

    asio::io_context viewer_context;
    std::vector<double> latencies;
    std::mutex mutex;
    std::atomic<int> admitted { 0 };
    std::atomic<std::uint64_t> bytes { 0 };
    std::vector<std::shared_ptr<Viewer>> viewers;
    for (int i = 0; i < settings.viewers; ++i) {
        auto viewer = std::make_shared<Viewer>(viewer_context, latencies, mutex, admitted, bytes);
        // Deals the viewers out in turn: with two ports, even numbers go to the first and odd ones
        // to the second.
        auto port = viewer_ports[i % viewer_ports.size()];
        beast::get_lowest_layer(viewer->ws).connect({ asio::ip::make_address("127.0.0.1"), port });
        viewer->ws.handshake("127.0.0.1", floor ? "/viewer" : "/api/presentation/connect?code=" + code);
        if (!floor) {
            viewer->ws.text(true);
            viewer->ws.write(asio::buffer(json { { "type", "join" }, { "publicKey", std::string(87, 'V') } }.dump()));
        }
        // Only queues the read. Nothing is handled until the thread below runs the context, so
        // until then this thread has the streams to itself.
        viewer->read();
        viewers.push_back(viewer);
    }
    std::thread viewer_thread([&] {
        // Keeps run() going even if every viewer's read has ended, so the thread lasts until
        // stop().
        auto guard = asio::make_work_guard(viewer_context);
        viewer_context.run();
    });

    if (!floor) {
        // Admit everyone in batches of ten, as the editor does.
        std::vector<std::string> waiting;
        int requested = 0;
        while (requested < settings.viewers) {
            auto message = owner_read();
            if (message.value("type", "") == "request") {
                waiting.push_back(message["viewerId"]);
                ++requested;
            }
            // The second condition sends the last, possibly smaller batch: 25 viewers go in as 10,
            // 10 and 5.
            if (waiting.size() == 10 || requested == settings.viewers) {
                json entries = json::array();
                for (auto& id : waiting)
                    entries.push_back({ { "viewerId", id }, { "keyBox", "Qm94" } });
                owner.write(asio::buffer(json { { "type", "acceptBatch" }, { "entries", entries } }.dump()));
                waiting.clear();
            }
        }
        // After 20 s the run goes on with those admitted; the absent viewers then show as a gap
        // between frames received and expected.
        auto deadline = Clock::now() + 20s;
        while (admitted < settings.viewers && Clock::now() < deadline)
            std::this_thread::sleep_for(10ms);
        if (admitted < settings.viewers)
            std::cerr << "only " << admitted << " of " << settings.viewers << " viewers were admitted\n";
    } else {
        std::this_thread::sleep_for(300ms); // every receiver upgraded
    }
    // The owner's socket keeps taking the relay's messages (state, refresh) meanwhile.
    std::thread owner_drain;
    std::atomic<bool> sending { true };

    // Readings taken just before the first frame, so that joining and admission stay out of the
    // CPU and byte figures.
    std::vector<double> before;
    for (auto pid : watched)
        before.push_back(cpu_of(pid));
    auto bytes_before = bytes.load();
    auto started = Clock::now();
    owner.binary(true);
    auto next = Clock::now();
    for (int frame = 1; frame <= settings.frames; ++frame) {
        std::this_thread::sleep_until(next);
        // Frames are due at fixed times: at 180 ms, frame 3 is due 360 ms after the first. A slow
        // write doesn't move the later ones, and the stamp is taken after the wait, so the wait
        // isn't counted as latency.
        next += std::chrono::milliseconds(settings.interval_ms);
        auto data = chunk(static_cast<std::uint32_t>(frame), settings.bytes, now_micros());
        owner.write(asio::buffer(data));
    }
    // The last frame's stragglers.
    auto expected = static_cast<std::size_t>(settings.frames) * settings.viewers;
    // Ends as soon as every viewer has every frame (150 frames for 100 viewers make 15,000
    // receipts), or after 10 s if some never arrive.
    auto deadline = Clock::now() + 10s;
    while (Clock::now() < deadline) {
        {
            std::lock_guard lock(mutex);
            if (latencies.size() >= expected)
                break;
        }
        std::this_thread::sleep_for(5ms);
    }
    double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    Figures figures;
    // Adds up the watched processes, so two that each used 3 s of CPU in 30 s give 0.2 cores.
    for (std::size_t i = 0; i < watched.size(); ++i)
        figures.cores += (cpu_of(watched[i]) - before[i]) / seconds;
    // What reached the viewers: the relay's payload output (WebSocket framing aside).
    figures.bytes_per_second = static_cast<double>(bytes.load() - bytes_before) / seconds;
    sending = false;
    for (auto& viewer : viewers)
        asio::post(viewer_context, [viewer] { beast::get_lowest_layer(viewer->ws).close(); });
    viewer_context.stop();
    // After the join no viewer handler can run, so the latencies are final.
    viewer_thread.join();
    beast::get_lowest_layer(owner).close();

    std::lock_guard lock(mutex);
    std::sort(latencies.begin(), latencies.end());
    // Takes the value at q times the count, truncated: 15,000 receipts put the median at index
    // 7500. The minimum keeps the index inside the vector, and no receipts give 0.
    auto at = [&](double q) { return latencies.empty() ? 0.0 : latencies[std::min(latencies.size() - 1, static_cast<std::size_t>(q * latencies.size()))]; };
    figures.p50 = at(0.5);
    figures.p99 = at(0.99);
    figures.max = latencies.empty() ? 0 : latencies.back();
    figures.received = latencies.size();
    figures.expected = expected;
    return figures;
}

void print(char const* name, Figures const& f)
{
    std::printf("%-34s p50 %7.2f ms  p99 %7.2f ms  max %7.2f ms  CPU %5.3f cores  %6.2f MB/s to viewers  %zu/%zu frames received\n", name, f.p50, f.p99,
        f.max, f.cores, f.bytes_per_second / 1e6, f.received, f.expected);
    // Shows each line as its room finishes, even when the output goes to a pipe or a file.
    std::fflush(stdout);
}

}

int main(int argc, char** argv)
{
    // Writing to a connection the other side has closed then returns an error instead of ending
    // the process.
    std::signal(SIGPIPE, SIG_IGN);
    std::vector<std::string> arguments(argv + 1, argv + argc);
    // The benchmark starts itself this way to get the floor server as a separate process, whose
    // CPU can be read on its own.
    if (arguments.size() == 2 && arguments[0] == "--floor-server")
        return run_floor_server(static_cast<std::uint16_t>(std::stoi(arguments[1])));

    Settings settings;
    std::string relay = (std::filesystem::path(argv[0]).parent_path() / "../relay/quillmark-relay").lexically_normal();
    // Options come in pairs of name and value; a last name without a value is ignored.
    for (std::size_t i = 0; i + 1 < arguments.size(); i += 2) {
        auto const& name = arguments[i];
        auto const& value = arguments[i + 1];
        if (name == "--relay")
            relay = value;
        else if (name == "--viewers")
            settings.viewers = std::stoi(value);
        else if (name == "--frames")
            settings.frames = std::stoi(value);
        else if (name == "--bytes")
            settings.bytes = std::stoul(value);
        else if (name == "--interval-ms")
            settings.interval_ms = std::stoi(value);
        else {
            std::cerr << "unknown option " << name << "\n";
            return 2;
        }
    }
    std::printf("relay_bench: %d viewers, %d frames of %zu bytes every %d ms, on loopback\n", settings.viewers, settings.frames, settings.bytes,
        settings.interval_ms);

    auto self = std::filesystem::canonical("/proc/self/exe").string();
    {
        auto port = free_port();
        // The child is stopped when this block ends, so it takes no CPU from the next measurement.
        auto floor = spawn({ self, "--floor-server", std::to_string(port) });
        wait_listening(port);
        print("floor: bare Beast fan-out", run_room(settings, port, { port }, true, { floor.pid }));
    }
    auto relay_arguments = [&](std::uint16_t port) {
        // The limits are set to 1000, above the default 100 viewers, who all join from one address
        // within moments.
        return std::vector<std::string> { relay, "--bind", "127.0.0.1", "--port", std::to_string(port), "--max-viewers", "1000", "--join-burst",
            "1000", "--join-rate", "1000" };
    };
    {
        auto port = free_port();
        auto one = spawn(relay_arguments(port));
        wait_listening(port);
        print("one relay instance", run_room(settings, port, { port }, false, { one.pid }));
    }
    {
        auto redis_port = free_port();
        auto folder = std::filesystem::temp_directory_path() / ("quillmark-bench-redis-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        auto redis = spawn({ "redis-server", "--port", std::to_string(redis_port), "--bind", "127.0.0.1", "--save", "", "--appendonly", "no",
            "--dir", folder.string(), "--logfile", "/dev/null" });
        // Redis has to be listening before the relays that are pointed at it start.
        wait_listening(redis_port);
        auto first_port = free_port();
        auto second_port = free_port();
        auto with_redis = [&](std::uint16_t port) {
            auto arguments = relay_arguments(port);
            arguments.push_back("--redis");
            arguments.push_back("127.0.0.1:" + std::to_string(redis_port));
            return arguments;
        };
        auto first = spawn(with_redis(first_port));
        auto second = spawn(with_redis(second_port));
        wait_listening(first_port);
        wait_listening(second_port);
        // The owner is on the first instance and every second viewer on the other, so half the
        // deliveries have to cross between the two. Redis is watched as well, because its CPU is
        // part of the cost of sharing a room.
        auto figures = run_room(settings, first_port, { first_port, second_port }, false, { first.pid, second.pid, redis.pid });
        print("two instances + Redis (all three)", figures);
        // Stopped by hand so that all three have exited before the folder is removed; the
        // destructors then find nothing left to stop.
        first.stop();
        second.stop();
        redis.stop();
        std::filesystem::remove_all(folder);
    }
    return 0;
}
