// SPDX-License-Identifier: GPL-2.0-or-later

#pragma once

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include <QObject>
#include <QString>

namespace tarvelin {

// The host names of the statistics window's addresses, looked up one at a
// time on a thread of their own: a name server that does not answer holds
// only that thread. Each answer comes back on the window's thread through
// nameFound(); an address is asked once. The thread ends when nothing is
// left to ask, and drops what it finds once this object is gone.
class HostNames : public QObject {
  Q_OBJECT

 public:
  using Resolve = std::function<std::string(const std::string& address)>;
  explicit HostNames(Resolve resolve, QObject* parent = nullptr);
  ~HostNames() override;

  // The name found for `address`; the empty text while it is not known (or
  // has none). Asks for it when it was never asked.
  QString name(const QString& address);
  // The name found for `address`, without asking.
  QString known(const QString& address) const;
  // Forgets the names (a new capture may meet other hosts).
  void clear();

 signals:
  void nameFound(const QString& address, const QString& name);

 private:
  struct Queue;
  void take(const QString& address, const QString& name);

  Resolve resolve_;
  std::unordered_map<std::string, QString> names_;  // empty: asked, no answer yet or none
  std::shared_ptr<Queue> queue_;
};

}  // namespace tarvelin
