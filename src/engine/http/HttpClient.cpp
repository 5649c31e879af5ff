// HttpClient.cpp - the backend of platform/Http.h on cpp-httplib's blocking client.
//
// Implemented: GET over http and https (certificates verified with the system's authorities),
// connect / read / whole-request time limits, a body-size limit checked against the announced
// length and while the body arrives, cancellation, delivery on the frame loop.
// Not implemented: other methods, request headers, cookies, redirects (never followed),
// proxies, keep-alive (one connection per request).
// Dependencies: cpp-httplib (Debian's libcpp-httplib, built with OpenSSL), one worker thread
// per request in flight. The same in a window and headless.
#include "platform/Http.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/http/HttpInternal.h"
#include "platform/Engine.h"
#include "platform/Log.h"

namespace eng {

using SteadyClock = std::chrono::steady_clock;

const char* toString(HttpResult r) {
    switch (r) {
        case HttpResult::InProgress: return "in progress";
        case HttpResult::Success: return "success";
        case HttpResult::ConnectionError: return "connection error";
        case HttpResult::ProtocolError: return "protocol error";
        case HttpResult::DataProcessingError: return "data processing error";
    }
    return "unknown";
}

// What the worker and the frame loop share about one request.
struct HttpRequest::Impl {
    std::mutex mutex;
    httplib::Client* client = nullptr;   // while the exchange runs (guarded by mutex)
    std::atomic<bool> cancelled{false};
    // Set by the worker or by update() when the deadline has passed. It is kept apart from
    // cancelled so that the error text can tell the two endings apart.
    std::atomic<bool> overdue{false};
    std::atomic<bool> finished{false};   // the worker is done (its thread can be joined)
    // Written before the worker starts and only read afterwards, so it needs no lock.
    SteadyClock::time_point deadline;
    // Has to be joined before Impl is destroyed, because destroying a joinable std::thread ends
    // the program.
    std::thread worker;

    // Breaks off a blocking exchange from another thread. The lock is held across stop() so that
    // the worker cannot destroy the client in the middle of it; the pointer is null before the
    // exchange is set up and after it is over.
    void interrupt() {
        std::lock_guard<std::mutex> lock(mutex);
        if (client) client->stop();
    }
};

// The flag is set before the interrupt on purpose. If the worker has not published its client yet,
// there is nothing to stop, but it then finds the flag before it starts the exchange. A request
// without impl is left alone.
void HttpRequest::cancel() {
    if (!impl) return;
    impl->cancelled = true;
    impl->interrupt();
}

namespace http {

bool parseUrl(const std::string& url, ParsedUrl& out, std::string& why) {
    auto bad = [&](const char* reason) { why = reason; return false; };
    if (url.size() > 2048) return bad("the address is too long");
    for (unsigned char c : url)
        if (c <= 0x20 || c >= 0x7f) return bad("the address holds spaces or characters outside ASCII");
    size_t sep = url.find("://");
    if (sep == std::string::npos) return bad("the address has no scheme (http:// or https://)");
    std::string scheme = url.substr(0, sep);
    for (char& c : scheme) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (scheme != "http" && scheme != "https") return bad("only http and https addresses are fetched");
    size_t hostStart = sep + 3;
    size_t pathStart = url.find_first_of("/?#", hostStart);
    std::string authority = url.substr(hostStart, pathStart == std::string::npos ? std::string::npos : pathStart - hostStart);
    // Only the part before the path is searched, so an @ in the path or query is allowed.
    if (authority.find('@') != std::string::npos) return bad("addresses with a user name are not fetched");
    std::string host = authority, port;
    if (!authority.empty() && authority[0] == '[') {
        size_t close = authority.find(']');
        if (close == std::string::npos) return bad("an IPv6 address without its closing ]");
        // The host is kept without its brackets; run() puts them back when it builds the client's
        // address.
        host = authority.substr(1, close - 1);
        if (close + 1 < authority.size()) {
            if (authority[close + 1] != ':') return bad("junk after the IPv6 address");
            port = authority.substr(close + 2);
        }
    } else if (size_t colon = authority.rfind(':'); colon != std::string::npos) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
    }
    if (host.empty()) return bad("the address has no host");
    int portNumber = scheme == "https" ? 443 : 80;
    if (!port.empty()) {
        if (port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos) return bad("the port is not a number");
        portNumber = std::stoi(port);
        if (portNumber < 1 || portNumber > 65535) return bad("the port is out of range");
    }
    std::string path = pathStart == std::string::npos ? "/" : url.substr(pathStart);
    if (size_t hash = path.find('#'); hash != std::string::npos) path.resize(hash);
    if (path.empty() || path[0] != '/') path = "/" + path;
    out = {scheme, host, portNumber, path};
    return true;
}

namespace {

std::string describe(httplib::Error e) {
    switch (e) {
        case httplib::Error::Connection: return "no connection could be made";
        case httplib::Error::ConnectionTimeout: return "the connection was not made in time";
        case httplib::Error::Read: return "the answer broke off or did not come in time";
        case httplib::Error::Write: return "the request could not be sent";
        case httplib::Error::ExceedRedirectCount: return "too many redirects";
        case httplib::Error::Canceled: return "cancelled";
        case httplib::Error::SSLConnection: return "the secure connection failed";
        case httplib::Error::SSLLoadingCerts: return "the system's certificates could not be loaded";
        case httplib::Error::SSLServerVerification: return "the server's certificate was not trusted";
        case httplib::Error::UnsupportedMultipartBoundaryChars: return "unsupported multipart boundary";
        case httplib::Error::Compression: return "the body could not be decompressed";
        default: return "the exchange failed";
    }
}

// Widens to double before scaling and drops the fraction: 0.3f becomes 300000 microseconds.
std::chrono::microseconds micros(float seconds) {
    return std::chrono::microseconds(static_cast<long long>(double(seconds) * 1e6));
}

// A Content-Length over the cap (or one that is not a number) refuses the body unread.
bool lengthOverCap(const std::string& len, size_t cap) {
    // A missing length is not over the cap, as the body is still counted while it arrives.
    // Eighteen digits fit in 64 bits, so std::stoull below cannot overflow.
    if (len.empty() || len.size() > 18 || len.find_first_not_of("0123456789") != std::string::npos) return !len.empty();
    return std::stoull(len) > cap;
}

// The worker: one blocking exchange, then the result goes to the frame loop.
void run(HttpRequestPtr req, ParsedUrl url, HttpOptions opt, std::function<void(const HttpResponse&)> done,
         uint64_t session) {
    // The thread holds its own reference to the request, so impl stays valid even if the caller
    // drops the handle.
    auto& impl = *req->impl;
    HttpResponse res;
    bool tooLarge = false;
    {
        httplib::Client client(url.scheme + "://" + (url.host.find(':') != std::string::npos ? "[" + url.host + "]" : url.host) +
                               ":" + std::to_string(url.port));
        client.set_connection_timeout(micros(opt.connectTimeout));
        // This limits a single wait, not the whole answer: a server that sends a few bytes at a
        // time could go on past it, which is why the deadline is checked as well.
        client.set_read_timeout(micros(opt.readTimeout));
        client.set_write_timeout(micros(opt.readTimeout));
        client.set_keep_alive(false);
        client.set_follow_location(false);
        {
            // The client must be published before cancelled is tested below; otherwise a cancel()
            // falling between the two would find no client to stop and go unnoticed by that test.
            std::lock_guard<std::mutex> lock(impl.mutex);
            impl.client = &client;
        }
        size_t cap = opt.maxBodyBytes;
        // Asked whenever headers or a piece of the body arrive; returning false makes the client
        // give up the exchange. While no data comes this does not run, and update() has to
        // interrupt instead.
        auto inTime = [&] {
            if (SteadyClock::now() > impl.deadline) impl.overdue = true;
            return !impl.overdue && !impl.cancelled;
        };
        // Starts out as a failure, so a request cancelled before the exchange goes through the
        // same error branch as one broken off midway.
        httplib::Result result{nullptr, httplib::Error::Canceled};
        if (!impl.cancelled)
          result = client.Get(
            url.path,
            [&](const httplib::Response& r) {
                res.status = r.status;
                if (r.has_header("Content-Length") && lengthOverCap(r.get_header_value("Content-Length"), cap)) {
                    tooLarge = true;
                    return false;
                }
                return inTime();
            },
            [&](const char* data, size_t n) {
                // Tested before appending, so the body never grows past the cap, even when no
                // length was announced. With a cap of 10 and 8 bytes held, a piece of 3 is
                // refused.
                if (res.body.size() + n > cap) {
                    tooLarge = true;
                    return false;
                }
                res.body.append(data, n);
                return inTime();
            });
        {
            // Must happen before the client goes out of scope at the end of this block. Taking the
            // lock also waits for a stop() that is under way.
            std::lock_guard<std::mutex> lock(impl.mutex);
            impl.client = nullptr;
        }
        // Tested first, because refusing the body in a callback also makes the result a failure,
        // which would otherwise be reported as a connection error.
        if (tooLarge) {
            res.result = HttpResult::DataProcessingError;
            res.error = "the answer is larger than " + std::to_string(cap) + " bytes";
            res.body.clear();
        } else if (!result) {
            res.result = HttpResult::ConnectionError;
            // The flags come before the library's own error, which after a stop() would tell only
            // of a broken exchange and not of its cause.
            if (impl.overdue) res.error = "no whole answer in time (" + Log::fmt("%.2f", double(opt.totalTimeout)) + " s)";
            else if (impl.cancelled) res.error = "cancelled";
            else res.error = describe(result.error());
            res.body.clear();
        } else if (result->status < 200 || result->status > 299) {
            // Redirects end here too, since they are not followed. Unlike in the branches above,
            // the body is kept, so the caller can read what the server sent with its error.
            res.result = HttpResult::ProtocolError;
            res.status = result->status;
            res.error = "the server answered " + std::to_string(result->status);
        } else {
            res.result = HttpResult::Success;
            res.status = result->status;
        }
    }
    // The response is handed over by move and stored in the request on the frame loop, so the
    // worker does not write to req->response itself. The operation completes after the callback,
    // when the response is already in place.
    Engine::postToFrameLoop([req, res = std::move(res), done = std::move(done), session]() mutable {
        if (Engine::session() != session) return;  // from a session that has ended
        if (!res.ok()) Log::warning("http: GET " + req->url + " failed: " + res.error + " (" + toString(res.result) + ")");
        req->response = std::move(res);
        detail::guardedCall("http completion", [&] { if (done) done(req->response); });
        req->op->complete();
    });
    // Comes last because update() takes it as the sign that join() will hardly have to wait.
    impl.finished = true;
}

}  // namespace

// The requests in flight: their deadlines are watched every frame, their workers joined when
// they end and at shutdown.
class HttpSystem final : public Subsystem {
public:
    const char* name() const override { return "http"; }

    void add(const HttpRequestPtr& r) { jobs_.push_back(r); }
    // Counts by delivery and not by worker: a request whose thread has ended still counts until
    // its completion has run on the frame loop.
    int inFlight() const {
        int n = 0;
        for (auto& j : jobs_) n += j->op->isDone ? 0 : 1;
        return n;
    }

    void update() override {
        auto now = SteadyClock::now();
        for (size_t i = 0; i < jobs_.size();) {
            auto& impl = *jobs_[i]->impl;
            // Marking the job overdue before interrupting lets the worker report a timeout, and
            // keeps later frames from interrupting it again.
            if (!impl.finished && now > impl.deadline && !impl.overdue) {
                impl.overdue = true;
                impl.interrupt();
            }
            // Both are needed: finished keeps the join from holding up the frame, and isDone keeps
            // the job listed until its result is delivered.
            if (impl.finished && jobs_[i]->op->isDone) {
                if (impl.worker.joinable()) impl.worker.join();
                // The last job fills the gap, so i stays put to look at it next: A, B, C without A
                // becomes C, B.
                jobs_[i] = std::move(jobs_.back());
                jobs_.pop_back();
            } else {
                ++i;
            }
        }
    }

    // All requests are interrupted before the first join, so that the workers wind down side by
    // side and their waits do not add up.
    void onShutdown() override {
        for (auto& j : jobs_) {
            j->impl->cancelled = true;
            j->impl->interrupt();
        }
        for (auto& j : jobs_)
            if (j->impl->worker.joinable()) j->impl->worker.join();
        jobs_.clear();
    }

private:
    // Has no lock, so the methods that use it must be called from one thread.
    std::vector<HttpRequestPtr> jobs_;
};

void installHttp() { Engine::addSubsystem(std::make_shared<HttpSystem>()); }

}  // namespace http

// Returns a request in every case. On an early failure the callback runs and the operation
// completes before this returns; otherwise both happen later, on the frame loop.
HttpRequestPtr Http::get(const std::string& url, const HttpOptions& options, std::function<void(const HttpResponse&)> done) {
    auto req = std::make_shared<HttpRequest>();
    req->url = url;
    req->impl = std::make_shared<HttpRequest::Impl>();
    auto fail = [&](std::string why) {
        Log::warning("http: GET " + url + " failed: " + why + " (connection error)");
        req->response.result = HttpResult::ConnectionError;
        req->response.error = std::move(why);
        req->impl->finished = true;
        detail::guardedCall("http completion", [&] { if (done) done(req->response); });
        req->op->complete();
        return req;
    };
    auto* sys = Engine::subsystem<http::HttpSystem>();
    if (!Engine::isInitialised() || !sys) return fail("the engine is not running");
    http::ParsedUrl parsed;
    std::string why;
    if (!http::parseUrl(url, parsed, why)) return fail(why);
    HttpOptions opt = options;
    // Written as !(x > 0) so that NaN gets the default along with zero and negative values.
    if (!(opt.connectTimeout > 0)) opt.connectTimeout = 0.3f;
    if (!(opt.readTimeout > 0)) opt.readTimeout = 0.4f;
    // Uses the two limits after their defaults are filled in: with none given, the total is 0.3 +
    // 0.4 = 0.7 seconds.
    if (!(opt.totalTimeout > 0)) opt.totalTimeout = opt.connectTimeout + opt.readTimeout;
    // Set before the job is listed and the thread started, since update() and the worker both read
    // it.
    req->impl->deadline = SteadyClock::now() + http::micros(opt.totalTimeout);
    sys->add(req);
    // Moves `done` away, so `fail`, which refers to it, must not be called after this. The session
    // number taken here lets the completion notice that the engine has since begun another
    // session.
    req->impl->worker = std::thread(http::run, req, parsed, opt, std::move(done), Engine::session());
    return req;
}

int Http::inFlight() {
    auto* sys = Engine::subsystem<http::HttpSystem>();
    return sys ? sys->inFlight() : 0;
}

}  // namespace eng
