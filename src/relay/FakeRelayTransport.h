#pragma once
// A scripted relay transport for tests: answers come from a queue (or a handler), and every
// request it was asked to send is recorded.
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "relay/RelayTransport.h"

namespace tarvo {

class FakeRelayTransport final : public RelayTransport {
 public:
  using Handler = std::function<RelaySendResult(const RelayRequest&)>;

  // Queues an answer with this status, body and header fields.
  void enqueue(int status, std::string_view body = {}, HeaderFields headers = {}) {
    RelayAnswer a;
    a.body.assign(body.begin(), body.end());
    a.response.statusCode = status;
    a.response.headerFields = std::move(headers);
    enqueueResult(std::move(a));
  }
  void enqueueError(RelayError e) { enqueueResult(std::unexpected(RelayTransportError{e})); }
  void enqueueURLError(int code) {
    enqueueResult(std::unexpected(RelayTransportError{URLLoadingError{code}}));
  }
  void enqueueResult(RelaySendResult r) {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(r));
  }
  // Used once the queue is empty; without one an empty queue answers urlError::notConnectedToInternet.
  void setHandler(Handler h) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(h);
  }

  RelaySendResult send(const RelayRequest& request) override {
    Handler handler;
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(request);
      if (!queue_.empty()) {
        RelaySendResult r = std::move(queue_.front());
        queue_.pop_front();
        if (r) r->response.url = request.url;
        return r;
      }
      handler = handler_;
    }
    if (handler) return handler(request);
    return std::unexpected(RelayTransportError{URLLoadingError{urlError::notConnectedToInternet}});
  }

  std::vector<RelayRequest> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  std::size_t requestCount() const {
    std::lock_guard lock(mutex_);
    return requests_.size();
  }
  RelayRequest lastRequest() const {
    std::lock_guard lock(mutex_);
    return requests_.empty() ? RelayRequest{} : requests_.back();
  }

 private:
  mutable std::mutex mutex_;
  std::deque<RelaySendResult> queue_;
  std::vector<RelayRequest> requests_;
  Handler handler_;
};

}  // namespace tarvo
