/*
 * Runs a small HTTP peer on a background thread: it accepts one connection at a time, reads a
 * request, stores it, writes the fixed answer and shuts the socket down. The test's thread reads
 * the port and the stored requests, which a mutex guards, and destruction stops the thread.
 */
#pragma once

// A loopback peer that answers each connection with fixed bytes and keeps what it
// received, for checking the bridge client's side of the wire.

#include <utility> // before Boost 1.74 asio, whose awaitable.hpp forgets it
#include <boost/asio.hpp>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quillmark::testing {

class CannedHttpServer {
public:
    explicit CannedHttpServer(std::string answer)
        : m_answer(std::move(answer))
        , m_acceptor(m_io, { boost::asio::ip::address_v4::loopback(), 0 })
    {
        // Started in the constructor body, when all members exist. The acceptor is already
        // listening by then, on a port picked by the system, so a client may connect at once.
        m_thread = std::thread([this] { serve(); });
    }
    ~CannedHttpServer()
    {
        boost::system::error_code ignored;
        // Set before the wake-up connection, so serve sees it when accept returns and leaves
        // without reading.
        m_stopping = true;
        // Wake the blocking accept with a connection of our own.
        boost::asio::ip::tcp::socket poke(m_io);
        poke.connect(m_acceptor.local_endpoint(), ignored);
        m_thread.join();
    }
    unsigned short port() const { return m_acceptor.local_endpoint().port(); }
    std::vector<std::string> requests() const
    {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }

private:
    void serve()
    {
        while (true) {
            boost::system::error_code error;
            boost::asio::ip::tcp::socket socket(m_io);
            m_acceptor.accept(socket, error);
            if (error || m_stopping)
                return;
            std::string received = read_request(socket);
            {
                std::lock_guard lock(m_mutex);
                // Stored before the answer is written, so a client that has its answer will find
                // its request in requests().
                m_requests.push_back(received);
            }
            boost::asio::write(socket, boost::asio::buffer(m_answer), error);
            socket.shutdown(boost::asio::ip::tcp::socket::shutdown_both, error);
        }
    }
    static std::string read_request(boost::asio::ip::tcp::socket& socket)
    {
        std::string data;
        boost::system::error_code error;
        auto head_end = boost::asio::read_until(socket, boost::asio::dynamic_buffer(data), "\r\n\r\n", error);
        if (error)
            return data;
        std::size_t length = 0;
        auto at = data.find("Content-Length: ");
        // Skips the 16 characters of the header name, colon and space. The spelling must match
        // exactly; otherwise the length stays 0 and no more body is awaited.
        if (at != std::string::npos)
            length = std::stoul(data.substr(at + 16));
        // read_until may already have taken part of the body, so just the remainder is read: with
        // a 100-byte head, a length of 50 and 120 bytes held, 30 are left.
        if (data.size() < head_end + length)
            boost::asio::read(socket, boost::asio::dynamic_buffer(data), boost::asio::transfer_exactly(head_end + length - data.size()), error);
        return data;
    }

    std::string m_answer;
    boost::asio::io_context m_io;
    boost::asio::ip::tcp::acceptor m_acceptor;
    std::thread m_thread;
    std::atomic<bool> m_stopping { false };
    mutable std::mutex m_mutex;
    std::vector<std::string> m_requests;
};

} // namespace quillmark::testing
