// GET requests against a real server on the loopback interface: one that answers, one that
// hangs, one that answers garbage or 10 MB, one that is not there; results on the frame loop.
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "common/EngineFixture.h"
#include "engine/http/HttpInternal.h"
#include "platform/Http.h"
#include "platform/Log.h"

using namespace eng;
using namespace std::chrono_literals;

namespace {

// A cpp-httplib server on 127.0.0.1 with the test's routes, on a port of its own.
struct LoopbackServer {
    httplib::Server server;
    std::thread thread;
    int port = 0;
    std::atomic<bool> release{false};

    LoopbackServer() {
        server.Get("/time", [](const httplib::Request&, httplib::Response& r) {
            r.set_content(R"({"datetime":"2024-05-01T10:20:30+06:00"})", "application/json");
        });
        server.Get("/hang", [this](const httplib::Request&, httplib::Response& r) {
            while (!release) std::this_thread::sleep_for(5ms);
            r.set_content("late", "text/plain");
        });
        server.Get("/big", [](const httplib::Request&, httplib::Response& r) {
            r.set_content(std::string(10 * 1024 * 1024, 'x'), "text/plain");
        });
        server.Get("/bigchunked", [](const httplib::Request&, httplib::Response& r) {
            r.set_chunked_content_provider("text/plain", [](size_t, httplib::DataSink& sink) {
                std::string block(64 * 1024, 'y');
                for (int i = 0; i < 160; ++i) if (!sink.write(block.data(), block.size())) return false;
                sink.done();
                return true;
            });
        });
        server.Get("/trickle", [this](const httplib::Request&, httplib::Response& r) {
            r.set_chunked_content_provider("text/plain", [this](size_t, httplib::DataSink& sink) {
                for (int i = 0; i < 100 && !release; ++i) {  // a byte every 0.2 s: never silent for long
                    if (!sink.write("z", 1)) return false;
                    std::this_thread::sleep_for(200ms);
                }
                sink.done();
                return true;
            });
        });
        server.Get("/missing", [](const httplib::Request&, httplib::Response& r) { r.status = 404; });
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running()) std::this_thread::sleep_for(1ms);
    }
    ~LoopbackServer() {
        release = true;
        server.stop();
        thread.join();
    }
    std::string url(const char* path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }
};

// A TCP socket bound to a free loopback port; the port is written to `port`.
int boundSocket(int& port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    return fd;
}

// A TCP listener that answers anything with bytes that are not HTTP, then closes.
struct GarbageServer {
    int fd = -1, port = 0;
    std::thread thread;
    GarbageServer() {
        fd = boundSocket(port);
        ::listen(fd, 4);
        thread = std::thread([this] {
            int c = ::accept(fd, nullptr, nullptr);
            if (c < 0) return;
            char buf[512];
            (void)::read(c, buf, sizeof buf);
            const char junk[] = "\x01\x02 this is not HTTP at all \xff\xfe\r\n\r\n";
            (void)::write(c, junk, sizeof junk - 1);
            ::close(c);
        });
    }
    ~GarbageServer() {
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
        thread.join();
    }
};

// A port nothing listens on: bound, then closed.
int closedPort() {
    int port = 0;
    ::close(boundSocket(port));
    return port;
}

class HttpTest : public EngineTest {
protected:
    // Frames (with a real pause between them: the network runs in real time) until it is done.
    static bool pump(const HttpRequestPtr& r, std::chrono::milliseconds limit = 5000ms) {
        auto end = std::chrono::steady_clock::now() + limit;
        while (!r->op->isDone) {
            if (std::chrono::steady_clock::now() > end) return false;
            Engine::step();
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }
};

}  // namespace

TEST_F(HttpTest, AnswerArrivesOnTheFrameLoopWithItsBody) {
    LoopbackServer s;
    int calls = 0;
    bool onFrameLoop = false;
    auto r = Http::get(s.url("/time"), {}, [&](const HttpResponse& res) {
        ++calls;
        onFrameLoop = Engine::onFrameLoopThread();
        EXPECT_TRUE(res.ok());
    });
    EXPECT_FALSE(r->op->isDone);  // never inside the call
    ASSERT_TRUE(pump(r));
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(onFrameLoop);
    EXPECT_EQ(r->response.status, 200);
    EXPECT_EQ(r->response.body, R"({"datetime":"2024-05-01T10:20:30+06:00"})");
    Engine::runFrames(3);
    EXPECT_EQ(Http::inFlight(), 0);
}

// Every way a server can fail ends in time, with the kind of failure and one log line.
TEST_F(HttpTest, FailuresEndInTimeWithTheirKindAndALogLine) {
    LoopbackServer s;
    GarbageServer g;
    struct Case {
        std::string url;
        HttpResult result;
        const char* error;
    } cases[] = {
        {s.url("/hang"), HttpResult::ConnectionError, "in time"},
        {s.url("/trickle"), HttpResult::ConnectionError, "in time"},
        {s.url("/big"), HttpResult::DataProcessingError, "larger than"},
        {s.url("/bigchunked"), HttpResult::DataProcessingError, "larger than"},
        {s.url("/missing"), HttpResult::ProtocolError, "404"},
        {"http://127.0.0.1:" + std::to_string(g.port) + "/time", HttpResult::ConnectionError, ""},
        {"http://127.0.0.1:" + std::to_string(closedPort()) + "/time", HttpResult::ConnectionError, ""},
    };
    for (const auto& c : cases) {
        std::vector<std::string> lines;
        int sub = Log::subscribe([&](LogLevel l, const std::string& t) { if (l == LogLevel::Warning) lines.push_back(t); });
        auto start = std::chrono::steady_clock::now();
        auto r = Http::get(c.url);
        ASSERT_TRUE(pump(r)) << c.url;
        double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        Log::unsubscribe(sub);
        EXPECT_EQ(r->response.result, c.result) << c.url << ": " << r->response.error;
        EXPECT_NE(r->response.error.find(c.error), std::string::npos) << r->response.error;
        EXPECT_LT(took, 3.0) << c.url;  // bounded: the whole request is allowed 0.8 s
        ASSERT_EQ(lines.size(), 1u) << c.url;
        EXPECT_NE(lines[0].find(c.url), std::string::npos);
        EXPECT_TRUE(r->response.body.empty() || c.result == HttpResult::ProtocolError);
    }
}

TEST_F(HttpTest, OnlyPlainHttpAndHttpsAddressesAreFetched) {
    struct Case { const char* url; bool ok; const char* path; int port; } cases[] = {
        {"http://example.org", true, "/", 80},
        {"HTTPS://example.org:8443/time?x=1#frag", true, "/time?x=1", 8443},
        {"http://[::1]:7000/t", true, "/t", 7000},
        {"file:///etc/passwd", false, "", 0},
        {"ftp://example.org/", false, "", 0},
        {"http://user:pw@example.org/", false, "", 0},
        {"http://exa mple.org/", false, "", 0},
        {"http://example.org:99999/", false, "", 0},
        {"http://:80/", false, "", 0},
        {"example.org/time", false, "", 0},
    };
    for (auto c : cases) {
        http::ParsedUrl u;
        std::string why;
        EXPECT_EQ(http::parseUrl(c.url, u, why), c.ok) << c.url << " " << why;
        if (c.ok) {
            EXPECT_EQ(u.path, c.path) << c.url;
            EXPECT_EQ(u.port, c.port) << c.url;
        }
    }
    auto r = Http::get("file:///etc/passwd");  // refused at once, with the reason
    EXPECT_TRUE(r->op->isDone);
    EXPECT_EQ(r->response.result, HttpResult::ConnectionError);
}

// Shutting the engine down cancels what is in flight and delivers nothing into the next session.
TEST_F(HttpTest, ShutdownCancelsRequestsInFlight) {
    LoopbackServer s;
    int calls = 0;
    auto r = Http::get(s.url("/hang"), {}, [&](const HttpResponse&) { ++calls; });
    Engine::runFrames(2);
    auto start = std::chrono::steady_clock::now();
    Engine::shutdown();
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 2.0);
    startEngine();
    Engine::runFrames(5);
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(r->op->isDone);
}
