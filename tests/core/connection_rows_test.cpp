// SPDX-License-Identifier: GPL-2.0-or-later

#include "core/connection_rows.h"

#include <cctype>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <arpa/inet.h>

#include <gtest/gtest.h>

#include "core/ip_address.h"
#include "core/log_format.h"

namespace tarvelin {
namespace {

std::uint32_t Address(const char* dotted) {
  in_addr address{};
  EXPECT_EQ(inet_pton(AF_INET, dotted, &address), 1) << dotted;
  return address.s_addr;
}

TEST(ConnectionRows, ColumnsOfOneEndpoint) {
  TcpRow row;
  row.state = 2;
  row.localAddr = Address("127.0.0.1");
  row.localPort = 80;
  row.remoteAddr = Address("0.0.0.0");
  row.remotePort = 0;
  row.pid = 42;
  EXPECT_EQ(MakeConnectionRow(row, "/usr/sbin/nginx"),
            (ConnectionRow{"nginx", "TCP", "80", "0", "0.0.0.0", "Слушает"}));

  row.state = 5;
  row.localPort = 65535;
  row.remoteAddr = Address("192.168.1.5");
  row.remotePort = 443;
  EXPECT_EQ(MakeConnectionRow(row, ""),
            (ConnectionRow{"", "TCP", "65535", "443", "192.168.1.5", "Установлено"}));

  row.state = 0;
  row.remoteAddr = Address("255.255.255.255");
  EXPECT_EQ(MakeConnectionRow(row, "prog")[5], "");
  EXPECT_EQ(MakeConnectionRow(row, "prog")[4], "255.255.255.255");
}

std::uint32_t Dotted(const char* text) {
  std::uint32_t address = 0;
  const auto bytes = ParseIpv4(text);
  EXPECT_TRUE(bytes) << text;
  if (bytes) std::memcpy(&address, bytes->data(), sizeof address);
  return address;
}

// IPv6 endpoints show RFC 5952 texts, without brackets: the ports have
// columns of their own.
TEST(ConnectionRows, AddressTextsOfIpv4AndIpv6Endpoints) {
  const struct {
    const char* local;
    const char* remote;
  } kCases[] = {
      {"127.0.0.1", "0.0.0.0"},
      {"::", "::"},
      {"::1", "::1"},
      {"2001:0DB8:0:0:1:0:0:1", "fe80::0001"},  // written back in the recommended form
      {"2001:db8:aaaa:bbbb:cccc:dddd:eeee:ffff", "::ffff:c000:0201"},
  };
  const struct {
    const char* local;
    const char* remote;
  } kTexts[] = {
      {"127.0.0.1", "0.0.0.0"},
      {"::", "::"},
      {"::1", "::1"},
      {"2001:db8::1:0:0:1", "fe80::1"},
      {"2001:db8:aaaa:bbbb:cccc:dddd:eeee:ffff", "::ffff:192.0.2.1"},
  };
  for (std::size_t i = 0; i < std::size(kCases); ++i) {
    SCOPED_TRACE(kCases[i].local);
    TcpRow row;
    row.state = 5;
    row.localPort = 8080;
    row.remotePort = 51000;
    const auto local6 = ParseIpv6(kCases[i].local);
    const auto remote6 = ParseIpv6(kCases[i].remote);
    if (local6 && remote6) {
      row.ipv6 = true;
      row.localAddr6 = *local6;
      row.remoteAddr6 = *remote6;
    } else {
      row.localAddr = Dotted(kCases[i].local);
      row.remoteAddr = Dotted(kCases[i].remote);
    }
    EXPECT_EQ(LocalAddressText(row), kTexts[i].local);
    EXPECT_EQ(RemoteAddressText(row), kTexts[i].remote);
    EXPECT_EQ(MakeConnectionRow(row, "/usr/sbin/server"),
              (ConnectionRow{"server", "TCP", "8080", "51000", kTexts[i].remote, "Установлено"}));
  }
}

// IPv6 rows sort by the first column like IPv4 rows; equal names keep the
// table's order, whatever the address family.
TEST(ConnectionRows, Ipv6RowsSortAmongIpv4RowsByTheirFirstColumn) {
  std::vector<TcpRow> rows(4);
  const int pids[] = {20, 10, 20, 30};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    rows[i].pid = pids[i];
    rows[i].localPort = static_cast<std::uint16_t>(1000 + i);
    rows[i].ipv6 = i % 2 == 0;
    if (rows[i].ipv6) rows[i].remoteAddr6 = *ParseIpv6("::1");
  }
  const std::map<int, std::string> paths = {{10, "/bin/b"}, {20, "/bin/c"}, {30, "/bin/a"}};
  const std::vector<ConnectionEntry> list =
      BuildConnectionEntries(rows, [&](int pid) { return paths.at(pid); });
  std::vector<std::string> texts;
  for (const ConnectionEntry& entry : list) {
    texts.push_back(entry.row[0] + ":" + entry.row[2] + ":" + entry.row[4]);
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"a:1003:0.0.0.0", "b:1001:0.0.0.0", "c:1000:::1",
                                             "c:1002:::1"}));
}

TEST(ConnectionRows, FileNamePart) {
  const struct {
    const char* path;
    const char* name;
  } kCases[] = {
      {"/usr/bin/python3.11", "python3.11"},
      {"prog", "prog"},  // no slash: the whole path
      {"/usr/bin/", ""},
      {"", ""},
      {"/opt/my app/run me", "run me"},
      {"C:\\WINDOWS\\svchost.exe", "C:\\WINDOWS\\svchost.exe"},  // only "/" separates here
  };
  for (const auto& c : kCases) EXPECT_EQ(FileNamePart(c.path), c.name) << c.path;
}

TEST(ConnectionRows, DottedAddressFollowsNetworkByteOrder) {
  for (const char* dotted : {"0.0.0.0", "127.0.0.1", "10.20.30.40", "192.168.1.5",
                             "255.255.255.255", "1.0.0.0", "0.0.0.1"}) {
    EXPECT_EQ(DottedAddress(Address(dotted)), dotted);
  }
}

TEST(ConnectionRows, ListHasEveryEndpointSortedByFirstColumnAsksEachProcessOnce) {
  std::vector<TcpRow> rows(6);
  const int pids[] = {30, 10, 0, 20, 10, 99};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    rows[i].pid = pids[i];
    rows[i].localPort = static_cast<std::uint16_t>(1000 + i);
    rows[i].state = static_cast<std::uint32_t>(i == 5 ? 13 : 5);
  }
  const std::map<int, std::string> paths = {
      {10, "/usr/bin/sshd"}, {20, "/usr/lib/bin/Xorg"}, {30, "/bin/beta"}};
  std::map<int, int> asked;
  const auto imagePath = [&](int pid) {
    ++asked[pid];
    const auto found = paths.find(pid);
    return found == paths.end() ? std::string() : found->second;  // 99 cannot be read
  };
  const std::vector<ConnectionRow> list = BuildConnectionList(rows, imagePath);

  std::vector<std::string> firstAndPort;
  for (const ConnectionRow& row : list) firstAndPort.push_back(row[0] + ":" + row[2]);
  // Empty names sort first; equal names keep the table's order.
  EXPECT_EQ(firstAndPort, (std::vector<std::string>{":1002", ":1005", "Xorg:1003", "beta:1000",
                                                    "sshd:1001", "sshd:1004"}));
  EXPECT_EQ(asked, (std::map<int, int>{{10, 1}, {20, 1}, {30, 1}, {99, 1}}));  // never pid 0
}

TEST(ConnectionRows, ListInTheOrderGivenKeepsEqualNamesInTheTablesOrder) {
  std::vector<TcpRow> rows(4);
  const int pids[] = {20, 10, 30, 40};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    rows[i].pid = pids[i];
    rows[i].localPort = static_cast<std::uint16_t>(1000 + i);
  }
  const std::map<int, std::string> paths = {
      {10, "/bin/sshd"}, {20, "/bin/Xorg"}, {30, "/bin/beta"}, {40, "/bin/xorg"}};
  const auto lower = [](std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
  };
  const std::vector<ConnectionRow> list = BuildConnectionList(
      rows, [&](int pid) { return paths.at(pid); },
      [&](const std::string& a, const std::string& b) { return lower(a) < lower(b); });
  std::vector<std::string> firstAndPort;
  for (const ConnectionRow& row : list) firstAndPort.push_back(row[0] + ":" + row[2]);
  EXPECT_EQ(firstAndPort,
            (std::vector<std::string>{"beta:1002", "sshd:1001", "Xorg:1000", "xorg:1003"}));
}

TEST(ConnectionRows, EmptyTableGivesEmptyList) {
  EXPECT_TRUE(BuildConnectionList({}, [](int) { return std::string("x"); }).empty());
}

TEST(ConnectionRows, JoinColumnsAndTheErrorBoxTextOfTheList) {
  EXPECT_EQ(JoinColumns({"a", "TCP", "1", "2", "0.0.0.0", ""}, '\t'), "a\tTCP\t1\t2\t0.0.0.0\t");
  EXPECT_EQ(ErrorBoxText("ERROR_INVALID_PARAMETER"), "ERROR_INVALID_PARAMETER.");
  EXPECT_EQ(ErrorBoxText("ends with a stop."), "ends with a stop.");
  EXPECT_EQ(ErrorBoxText("ends with a blank "), "ends with a blank ");
  EXPECT_EQ(ErrorBoxText("comma,"), "comma,");  // ',' sorts before '.'
  EXPECT_EQ(ErrorBoxText("slash/"), "slash/.");
  EXPECT_EQ(ErrorBoxText("Нет памяти"), "Нет памяти.");
  EXPECT_EQ(ErrorBoxText(""), "");
}

}  // namespace
}  // namespace tarvelin
