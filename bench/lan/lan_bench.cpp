// LAN presentation server under load, on loopback: many viewers long-polling /scene
// while the publisher merges deltas at a steady rate. Prints delivery latency from
// publish to each viewer's answer, answers per second, errors and the host's CPU time.
//
// Usage: lan_bench [viewers=200] [deltas_per_second=60] [seconds=30]

#include "present/presentation.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using quillmark::commands::Json;
using Clock = std::chrono::steady_clock;

namespace {

// The core needs the desktop seams; a benchmark has no desktop.
struct HeadlessPlatform final : quillmark::commands::Windows, quillmark::commands::Dialogs, quillmark::commands::Displays, quillmark::commands::Opener, quillmark::commands::Executor {
    bool exists(std::string const&) const override { return false; }
    quillmark::Result<void> create(quillmark::commands::WindowSpec const&) override { return {}; }
    void present(std::string const&) override { }
    void close(std::string const&) override { }
    std::optional<bool> has_focus(std::string const&) const override { return false; }
    std::optional<bool> is_fullscreen(std::string const&) const override { return false; }
    void set_fullscreen(std::string const&, bool) override { }
    void fullscreen_on_display(std::string const&, int) override { }
    void emit(std::string const&, std::string const&, Json const&) override { }
    // Each dialog answers at once with no choice, so a caller waiting on the callback carries on
    // as if the user had cancelled.
    void open_file(std::vector<quillmark::commands::FileFilter> const&, Callback callback) override { callback(std::nullopt); }
    void save_file(std::string const&, std::vector<quillmark::commands::FileFilter> const&, Callback callback) override { callback(std::nullopt); }
    void pick_folder(Callback callback) override { callback(std::nullopt); }
    std::vector<quillmark::commands::Display> list() const override { return {}; }
    quillmark::Result<void> open_url(std::string const&) override { return {}; }
    quillmark::Result<void> reveal_file(std::string const&) override { return {}; }
    // Work meant for a UI thread is dropped, because no main loop runs here; a result handed over
    // only through post_ui would never arrive.
    void post_ui(std::function<void()>) override { }
    void post_background(std::function<void()> work) override { std::thread(std::move(work)).detach(); }

    // One object serves as each of the five interfaces. main declares it before the presentation,
    // so it is destroyed after it.
    quillmark::commands::Platform platform { *this, *this, *this, *this, *this };
};

// Counts only the calling thread, so the client thread has to read its own figure before it ends.
double thread_cpu_seconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Sums user and system time over all threads of the process, finished ones included. The viewers'
// thread is therefore in the figure, and main has to subtract it.
double process_cpu_seconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](timeval t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Shared by main, which publishes, and the client thread, on which the viewers run. The address
// fields are filled in before the first viewer starts and only read afterwards; the mutex guards
// the latencies and the two counters.
struct Shared {
    std::string host;
    std::string authorization;
    asio::ip::tcp::endpoint endpoint;
    std::atomic<bool> stopping { false };
    // Publish time of each revision, written by the publisher before it merges.
    std::vector<std::atomic<std::int64_t>> published;
    std::mutex mutex;
    std::vector<double> latencies_ms;
    std::uint64_t answers { 0 };
    std::uint64_t errors { 0 };
    // The index is the revision itself, so the size has to exceed the highest revision published.
    explicit Shared(std::size_t revisions) : published(revisions) { }
};

// One long-polling client on a kept-open connection: connect, request, answer, next request. Each
// handler holds a shared pointer to the viewer, so it lives as long as an operation is pending and
// must be created with make_shared.
class Viewer : public std::enable_shared_from_this<Viewer> {
public:
    Viewer(asio::io_context& context, Shared& shared, int index)
        : m_stream(context)
        , m_shared(shared)
        , m_id("viewer-" + std::to_string(index))
    {
    }

    void start()
    {
        m_stream.async_connect(m_shared.endpoint, [self = shared_from_this()](beast::error_code error) {
            if (error)
                return self->fail();
            self->m_stream.socket().set_option(asio::ip::tcp::no_delay(true));
            self->request();
        });
    }

private:
    void request()
    {
        if (m_shared.stopping)
            return;
        m_request = {};
        m_request.method(http::verb::get);
        m_request.target("/scene?since=" + std::to_string(m_since) + "&commentSeq=0");
        m_request.version(11);
        m_request.set(http::field::host, m_shared.host);
        m_request.set(http::field::authorization, m_shared.authorization);
        m_request.set("X-Viewer-Id", m_id);
        http::async_write(m_stream, m_request, [self = shared_from_this()](beast::error_code error, std::size_t) {
            if (error)
                return self->fail();
            // A fresh response keeps the last answer's fields and body out of this one. The buffer
            // is kept, since it may already hold bytes read beyond the previous message.
            self->m_response = {};
            http::async_read(self->m_stream, self->m_buffer, self->m_response, [self](beast::error_code error, std::size_t) {
                if (error)
                    return self->fail();
                self->answered();
            });
        });
    }

    void answered()
    {
        // Taken before the parsing and the lock, so neither counts as delivery time.
        auto now = Clock::now().time_since_epoch().count();
        auto status = m_response.result_int();
        std::vector<double> latencies;
        bool ok = status == 200 || status == 204;
        if (status == 200) {
            // With exceptions off, malformed JSON gives a discarded value, which isn't an array
            // and so counts as an error, as an empty array does.
            auto updates = Json::parse(m_response.body(), nullptr, false);
            ok = updates.is_array() && !updates.empty();
            for (auto const& update : ok ? updates : Json::array()) {
                auto revision = update.value("revision", std::uint64_t { 0 });
                bool baseline = update.value("reset", false);
                // Baselines a viewer receives on joining measure nothing about delivery.
                if (!baseline && revision < m_shared.published.size() && m_since != 0)
                    latencies.push_back(static_cast<double>(now - m_shared.published[revision].load()) / 1e6);
                // Keeps the highest revision even if updates come out of order: after 7 and then 6
                // it stays 7. The next request asks from there.
                m_since = std::max(m_since, revision);
            }
        }
        {
            std::lock_guard lock(m_shared.mutex);
            ++m_shared.answers;
            m_shared.errors += ok ? 0 : 1;
            m_shared.latencies_ms.insert(m_shared.latencies_ms.end(), latencies.begin(), latencies.end());
        }
        request();
    }

    // Counts one error and starts nothing more, so a viewer that fails stays out for the rest of
    // the run. Once stopping is set, a broken connection is expected and not counted.
    void fail()
    {
        if (m_shared.stopping)
            return;
        std::lock_guard lock(m_shared.mutex);
        ++m_shared.errors;
    }

    beast::tcp_stream m_stream;
    beast::flat_buffer m_buffer;
    http::request<http::empty_body> m_request;
    http::response<http::string_body> m_response;
    Shared& m_shared;
    std::string m_id;
    std::uint64_t m_since { 0 };
};

// The scene the viewers start from: 200 objects with 400 characters of path each, about 80,000 in
// all. It takes revision 1, so the deltas begin at 2, and the objects they move, object-0 to
// object-199, all exist here.
Json baseline()
{
    Json objects = Json::object();
    Json order = Json::array();
    for (int i = 0; i < 200; ++i) {
        auto id = "object-" + std::to_string(i);
        objects[id] = { { "type", "path" }, { "left", i }, { "top", i }, { "path", std::string(400, 'M') } };
        order.push_back(id);
    }
    return { { "revision", 1 }, { "reset", true }, { "view", { { "zoom", 1 }, { "x", 0 }, { "y", 0 }, { "width", 1280 }, { "height", 720 } } },
        { "order", order }, { "objects", objects }, { "extras", Json::object() }, { "stroke", nullptr }, { "pointer", nullptr } };
}

// Sorts the caller's vector in place and takes the value at the truncated rank: with 200 values, p
// = 0.5 gives 0.5 × 199 = 99.5, so index 99. No values give 0.
double percentile(std::vector<double>& values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1));
    return values[index];
}

}

int main(int argc, char** argv)
{
    int viewers = argc > 1 ? std::atoi(argv[1]) : 200;
    int rate = argc > 2 ? std::atoi(argv[2]) : 60;
    int seconds = argc > 3 ? std::atoi(argv[3]) : 30;
    ::setenv("QUILLMARK_LAN_BIND", "127.0.0.1", 0);

    HeadlessPlatform headless;
    quillmark::present::Presentation presentation(headless.platform);
    auto info = presentation.start_show(true, std::nullopt);
    if (info.is_error()) {
        std::fprintf(stderr, "start_show failed: %s\n", info.error().message.c_str());
        return 1;
    }
    auto id = info->at("id").get<std::string>();
    auto invitation = info->at("invitation").get<std::string>();
    auto host = invitation.substr(7, invitation.find('/', 7) - 7);
    auto colon = host.rfind(':');

    // Two more than the number of deltas: 60 a second for 30 s gives 1802. The loop below
    // publishes 1800, as revisions 2 to 1801, and shared has 1803 slots, so every index fits.
    std::size_t total = static_cast<std::size_t>(rate) * static_cast<std::size_t>(seconds) + 2;
    Shared shared(total + 1);
    shared.host = host;
    shared.authorization = "Bearer " + id;
    shared.endpoint = { asio::ip::make_address(host.substr(0, colon)), static_cast<unsigned short>(std::stoi(host.substr(colon + 1))) };
    (void)presentation.publish_audience_update(id, baseline());

    // The viewers run on their own thread; their CPU time is not the host's.
    asio::io_context client_context;
    // The pending connects give the context work before its thread enters run(), which would
    // otherwise return at once.
    for (int i = 0; i < viewers; ++i)
        std::make_shared<Viewer>(client_context, shared, i)->start();
    double client_cpu = 0;
    std::thread client([&] {
        client_context.run();
        client_cpu = thread_cpu_seconds();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    std::uint64_t answers_before = 0;
    {
        // Leaves the joining phase out: its latencies are cleared and its answers subtracted
        // later. Errors are kept, so a failed connection still shows in the total.
        std::lock_guard lock(shared.mutex);
        answers_before = shared.answers;
        shared.latencies_ms.clear();
    }
    double cpu_before = process_cpu_seconds();
    auto started = Clock::now();
    auto period = std::chrono::nanoseconds(1'000'000'000 / rate);
    std::uint64_t revision = 1;
    for (std::size_t i = 0; i + 2 < total; ++i) {
        // Each delta is due at a fixed offset from the start, so a slow publish doesn't shift
        // those after it. At 60 a second the period is 16,666,666 ns.
        std::this_thread::sleep_until(started + period * static_cast<long>(i));
        ++revision;
        Json delta = { { "revision", revision }, { "reset", false },
            { "light", { { "object-" + std::to_string(revision % 200), { { "left", revision }, { "top", revision / 2 } } } } } };
        // Stored before publishing, because a viewer may have its answer before the call returns.
        shared.published[revision].store(Clock::now().time_since_epoch().count());
        if (auto result = presentation.publish_audience_update(id, std::move(delta)); result.is_error()) {
            std::lock_guard lock(shared.mutex);
            ++shared.errors;
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    double elapsed = std::chrono::duration<double>(Clock::now() - started).count();

    // Set before the show stops, so that viewers ask for nothing more and ignore connections
    // closed under them.
    shared.stopping = true;
    std::uint64_t answers = 0;
    std::vector<double> latencies;
    std::uint64_t errors = 0;
    {
        std::lock_guard lock(shared.mutex);
        answers = shared.answers - answers_before;
        latencies = shared.latencies_ms;
        errors = shared.errors;
    }
    (void)presentation.stop_show();
    // stop() makes run() return though polls are still pending. The thread writes client_cpu last,
    // so it may be read only after join().
    client_context.stop();
    client.join();
    double host_cpu = process_cpu_seconds() - cpu_before - client_cpu;

    std::printf("viewers                %d\n", viewers);
    std::printf("deltas published       %llu at %d/s over %.1f s\n", static_cast<unsigned long long>(revision - 1), rate, elapsed);
    std::printf("deliveries measured    %zu\n", latencies.size());
    auto p50 = percentile(latencies, 0.50);
    auto p99 = percentile(latencies, 0.99);
    std::printf("latency p50            %.2f ms\n", p50);
    std::printf("latency p99            %.2f ms   (target < 50 ms)\n", p99);
    std::printf("answers per second     %.0f\n", static_cast<double>(answers) / elapsed);
    std::printf("errors                 %llu      (target 0)\n", static_cast<unsigned long long>(errors));
    std::printf("host CPU               %.2f s = %.2f cores   (target < 0.5; client thread excluded: %.2f s)\n", host_cpu, host_cpu / elapsed, client_cpu);
    return 0;
}
