// SPDX-License-Identifier: GPL-2.0-or-later

#include "gui/statistics/host_names.h"

#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

#include <QMetaObject>

namespace tarvelin {

// What the window's thread and the lookup thread share.
struct HostNames::Queue {
  std::mutex mutex;
  std::deque<std::string> waiting;
  bool running = false;        // a thread serves `waiting`
  HostNames* owner = nullptr;  // none once it is gone
};

HostNames::HostNames(Resolve resolve, QObject* parent)
    : QObject(parent), resolve_(std::move(resolve)), queue_(std::make_shared<Queue>()) {
  queue_->owner = this;
}

HostNames::~HostNames() {
  const std::lock_guard<std::mutex> lock(queue_->mutex);
  queue_->waiting.clear();
  queue_->owner = nullptr;
}

QString HostNames::name(const QString& address) {
  const std::string key = address.toStdString();
  if (const auto found = names_.find(key); found != names_.end()) return found->second;
  names_.emplace(key, QString());
  if (!resolve_) return QString();
  const std::lock_guard<std::mutex> lock(queue_->mutex);
  queue_->waiting.push_back(key);
  if (queue_->running) return QString();
  try {
    std::thread([queue = queue_, resolve = resolve_] {
      for (;;) {
        std::string address;
        {
          const std::lock_guard<std::mutex> lock(queue->mutex);
          if (queue->waiting.empty() || queue->owner == nullptr) {
            queue->running = false;
            return;
          }
          address = std::move(queue->waiting.front());
          queue->waiting.pop_front();
        }
        std::string found;
        try {
          found = resolve(address);
        } catch (...) {
          // No name, as for any failure of the lookup.
        }
        const std::lock_guard<std::mutex> lock(queue->mutex);
        // Under the lock the owner is alive; a call queued to it is
        // dropped should it go before the call is served.
        if (HostNames* owner = queue->owner) {
          QMetaObject::invokeMethod(
              owner,
              [owner, address = QString::fromStdString(address),
               name = QString::fromStdString(found)] { owner->take(address, name); },
              Qt::QueuedConnection);
        }
      }
    }).detach();
    queue_->running = true;
  } catch (const std::system_error&) {
    // No thread: the names stay empty.
    queue_->waiting.clear();
  }
  return QString();
}

QString HostNames::known(const QString& address) const {
  const auto found = names_.find(address.toStdString());
  return found != names_.end() ? found->second : QString();
}

void HostNames::clear() {
  names_.clear();
  const std::lock_guard<std::mutex> lock(queue_->mutex);
  queue_->waiting.clear();
}

void HostNames::take(const QString& address, const QString& name) {
  const auto found = names_.find(address.toStdString());
  if (found == names_.end() || name.isEmpty()) return;
  found->second = name;
  emit nameFound(address, name);
}

}  // namespace tarvelin
