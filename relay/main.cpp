#include "core/relay_server.h"

#include <csignal>
#include <unistd.h>
#include <cstdio>
#include <iostream>

namespace {

volatile std::sig_atomic_t stop_requested = 0;

}

int main(int argc, char** argv)
{
    using namespace quillmark::relay;
    auto parsed = parse_options(std::vector<std::string>(argv + 1, argv + argc));
    if (parsed.is_error()) {
        std::cerr << "quillmark-relay: " << parsed.error().message << "\n\n" << help_text();
        return 2;
    }
    if (parsed->show_help) {
        std::cout << help_text();
        return 0;
    }
    if (parsed->show_version) {
        std::cout << "quillmark-relay " << QUILLMARK_VERSION << "\n";
        return 0;
    }
    auto log = Log::standard_error();
    // Blocked here so the server's thread inherits the mask and sigwait below takes them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    // Without its broker an instance cannot keep shared rooms in step: it stops, and
    // whatever supervises it starts it again.
    static volatile std::sig_atomic_t broker_lost = 0;
    auto server = RelayServer::start(parsed->options, log, [] {
        broker_lost = 1;
        kill(getpid(), SIGTERM);
    });
    if (server.is_error()) {
        log.warn("start_failed", { { "error", server.error().message } });
        return 1;
    }
    int received = 0;
    sigwait(&signals, &received);
    log.info("signal", { { "signal", received == SIGINT ? "SIGINT" : "SIGTERM" } });
    (*server)->stop();
    return broker_lost ? 1 : 0;
}
