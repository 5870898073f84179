// SPDX-License-Identifier: GPL-2.0-or-later

#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/tcp_row.h"

namespace tarvelin {

// One row of the connection list: process, protocol, local port, remote port,
// remote address, state text. The first column is the row's own caption.
using ConnectionRow = std::array<std::string, 6>;

// The file-name part of an executable's path: the text after its last "/",
// or the whole path when it holds none.
std::string FileNamePart(const std::string& path);

// An IPv4 address held in network byte order, as four decimal numbers.
std::string DottedAddress(std::uint32_t networkOrder);

// The text of an endpoint's local or remote address: dotted IPv4, or the
// RFC 5952 text of an IPv6 address (no brackets).
std::string LocalAddressText(const TcpRow& row);
std::string RemoteAddressText(const TcpRow& row);

// The six column texts of one endpoint; `imagePath` is the full path of the
// owning process's executable, empty when unknown.
ConnectionRow MakeConnectionRow(const TcpRow& row, const std::string& imagePath);

// Whether the first column `a` sorts before `b`.
using ColumnOrder = std::function<bool(const std::string& a, const std::string& b)>;

// One row per endpoint, every state and process, sorted by the first column
// in `before`'s order, by its bytes when `before` is empty (rows with equal
// first columns keep their order). `imagePath` is asked once for each process
// identifier other than 0.
std::vector<ConnectionRow> BuildConnectionList(const std::vector<TcpRow>& rows,
                                               const std::function<std::string(int pid)>& imagePath,
                                               const ColumnOrder& before = {});

// One row of the connection list and the endpoint it shows.
struct ConnectionEntry {
  ConnectionRow row;
  TcpRow endpoint;
};

// BuildConnectionList's rows, in its order, each with its endpoint.
std::vector<ConnectionEntry> BuildConnectionEntries(
    const std::vector<TcpRow>& rows, const std::function<std::string(int pid)>& imagePath,
    const ColumnOrder& before = {});

// The columns of a row joined by `separator`.
std::string JoinColumns(const ConnectionRow& row, char separator);

}  // namespace tarvelin
