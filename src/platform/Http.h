// Http.h - HTTP GET requests that complete in the background and report on the frame loop.
//
//     auto req = eng::Http::get(url, {}, [](const eng::HttpResponse& r) {
//         if (r.result == eng::HttpResult::Success) use(r.body);   // on the frame loop
//     });
//     co_await eng::Await{req->op};                                // or wait in a routine
//
// Every request is bounded: it gives up when the connection is not made within
// `connectTimeout`, when the server is silent for `readTimeout`, when the whole exchange takes
// longer than `totalTimeout`, or when the body would pass `maxBodyBytes` (checked against the
// announced length first, then while it arrives). Each failure is one warning line in the log
// naming the address and what went wrong; the result says which kind of failure it was. Only
// http and https addresses are fetched (https verifies the server's certificate against the
// system's authorities); redirects are not followed.
//
// Timing. The request runs on a worker thread; its result is handed to the frame loop and
// delivered in the frame's posted-calls step (before routines resume), where `done` runs and
// `op` completes. Nothing of a request reaches the game after Engine::shutdown or a new
// Engine::init; shutdown cancels the requests in flight and waits for their workers.
// The same in a window and headless (the network is real either way; tests answer from a
// server of their own on the loopback interface).
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "platform/Routine.h"

namespace eng {

enum class HttpResult {
    InProgress,           // not finished yet
    Success,              // a 2xx answer with its whole body
    ConnectionError,      // no connection, a timeout, a broken exchange, a bad address, cancelled
    ProtocolError,        // the server answered with a status other than 2xx
    DataProcessingError,  // the answer could not be taken in (a body over the size limit)
};
const char* toString(HttpResult r);  // "in progress", "success", "connection error", ...

struct HttpOptions {
    float connectTimeout = 0.3f;     // seconds to establish the connection (and TLS)
    float readTimeout = 0.4f;        // seconds of silence allowed while waiting for data
    float totalTimeout = 0.8f;       // seconds for the whole request, from the start
    size_t maxBodyBytes = 64 * 1024; // a larger body fails the request
};

struct HttpResponse {
    HttpResult result = HttpResult::InProgress;
    int status = 0;          // the HTTP status, 0 when no answer came
    std::string body;        // the whole body (Success and ProtocolError)
    std::string error;       // what went wrong, for the log and the caller ("" on success)
    bool ok() const { return result == HttpResult::Success; }
};

// One request. Keep the pointer while you need the result; dropping it does not cancel.
struct HttpRequest {
    std::string url;
    AsyncOp op = std::make_shared<AsyncOperation>();  // done on the frame loop with the result
    HttpResponse response;   // read once op->isDone
    // Stops the request: it ends soon as a ConnectionError ("cancelled"), on the frame loop.
    void cancel();

    struct Impl;
    std::shared_ptr<Impl> impl;  // the backend's state (engine/http)
};
using HttpRequestPtr = std::shared_ptr<HttpRequest>;

struct Http {
    // Starts a GET of `url`. `done` (may be empty) runs on the frame loop when it finishes,
    // whatever the outcome. Without a started engine the request fails at once: its result is
    // set, `op` is done and `done` has run before get returns.
    static HttpRequestPtr get(const std::string& url, const HttpOptions& options = {},
                              std::function<void(const HttpResponse&)> done = nullptr);
    static int inFlight();   // requests started and not yet delivered
};

}  // namespace eng
