// SPDX-License-Identifier: GPL-2.0-or-later

#include <filesystem>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include "core/ip_address.h"
#include "gui/mainwindow/form1.h"
#include "support/process_names.h"

namespace tarvelin {
namespace {

std::uint32_t Address(const char* dotted) {
  in_addr address{};
  inet_pton(AF_INET, dotted, &address);
  return address.s_addr;
}

TcpRow Row(std::uint32_t state, int localPort, const char* remote, int remotePort, int pid) {
  TcpRow row;
  row.state = state;
  row.localAddr = Address("10.0.0.1");
  row.localPort = static_cast<std::uint16_t>(localPort);
  row.remoteAddr = Address(remote);
  row.remotePort = static_cast<std::uint16_t>(remotePort);
  row.pid = pid;
  return row;
}

TcpRow Row6(std::uint32_t state, const char* local, int localPort, const char* remote,
            int remotePort, int pid) {
  TcpRow row;
  row.state = state;
  row.ipv6 = true;
  row.localAddr6 = ParseIpv6(local).value_or(Ipv6Address{});
  row.localPort = static_cast<std::uint16_t>(localPort);
  row.remoteAddr6 = ParseIpv6(remote).value_or(Ipv6Address{});
  row.remotePort = static_cast<std::uint16_t>(remotePort);
  row.pid = pid;
  return row;
}

// A main window over a table the test sets, with recorded message boxes.
class ConnectionList : public ::testing::Test {
 protected:
  void SetUp() override {
    table.rows = {
        Row(5, 51000, "192.168.1.5", 443, 300),  // firefox-esr
        Row(2, 22, "0.0.0.0", 0, 100),           // sshd
        Row(11, 40000, "127.0.0.1", 80, 0),      // TIME_WAIT: no process
        Row(0, 9, "10.9.9.9", 9, 400),           // unknown state; cannot be read
        Row(12, 65535, "1.2.3.4", 1, 200),       // cupsd
        Row(5, 80, "172.16.0.2", 61000, 200),    // cupsd
    };
  }
  void TearDown() override { form.reset(); }

  void Open() {
    Form1Environment env;
    env.getLocalIP = [] { return std::string("10.0.0.1"); };
    env.resolveHostName = [](const std::string&) { return std::string(); };
    env.listInterfaces = [this] { return interfaces; };
    env.readTcpTable = [this] {
      ++queries;
      if (throwOnRead) throw std::bad_alloc();
      return table;
    };
    env.processImagePath = [this](int pid) {
      if (pid == failingPid) throw std::bad_alloc();
      const auto found = paths.find(pid);
      return found == paths.end() ? std::string() : found->second;
    };
    env.showMessage = [this](const QString& text) { messages.push_back(text.toStdString()); };
    env.showError = [this](const QString& text) { errors.push_back(text.toStdString()); };
    env.openUrl = [](const QString&) {};
    form = std::make_unique<TForm1>(std::move(env));
    form->show();
  }

  std::vector<std::string> Rows() const {
    std::vector<std::string> rows;
    for (int i = 0; i < form->ListView1->topLevelItemCount(); ++i) {
      const QTreeWidgetItem* item = form->ListView1->topLevelItem(i);
      std::string row;
      for (int column = 0; column < 6; ++column) {
        if (column > 0) row += '|';
        row += item->text(column).toStdString();
      }
      rows.push_back(row);
    }
    return rows;
  }

  // Selects the row whose local port column reads `port`.
  void Select(const char* port) {
    const auto found = form->ListView1->findItems(QString::fromLatin1(port), Qt::MatchExactly, 2);
    ASSERT_EQ(found.size(), 1);
    form->ListView1->setCurrentItem(found[0]);
    ASSERT_EQ(form->ListView1->selectedItems().size(), 1);
  }

  TcpTable table;
  std::map<int, std::string> paths = {
      {100, "/usr/sbin/sshd"}, {200, "/usr/sbin/cupsd"}, {300, "/usr/lib/firefox-esr/firefox-esr"}};
  std::vector<InterfaceItem> interfaces = {{"10.0.0.1", "eth0 (e1000e)"}, {"0.0.0.0", "wlan0"}};
  int queries = 0;
  int failingPid = -1;       // naming this process fails
  bool throwOnRead = false;  // reading the table fails
  std::vector<std::string> messages;
  std::vector<std::string> errors;
  std::unique_ptr<TForm1> form;
};

const std::vector<std::string> kSortedRows = {
    "|TCP|40000|80|127.0.0.1|Закрытое соединение в ожидании",
    "|TCP|9|9|10.9.9.9|",
    "cupsd|TCP|65535|1|1.2.3.4|MIB_TCP_STATE_DELETE_TCB",
    "cupsd|TCP|80|61000|172.16.0.2|Установлено",
    "firefox-esr|TCP|51000|443|192.168.1.5|Установлено",
    "sshd|TCP|22|0|0.0.0.0|Слушает",
};

// Rows with equal first columns may stand in either order.
std::vector<std::string> Sorted(std::vector<std::string> rows) {
  std::sort(rows.begin(), rows.end());
  return rows;
}

TEST_F(ConnectionList, ButtonFillsOneSortedRowPerEndpoint) {
  Open();
  EXPECT_EQ(form->ListView1->topLevelItemCount(), 0);  // empty at start
  form->Button1->click();
  EXPECT_EQ(queries, 1);
  const std::vector<std::string> rows = Rows();
  EXPECT_EQ(Sorted(rows), Sorted(kSortedRows));
  for (std::size_t i = 1; i < rows.size(); ++i) {
    EXPECT_LE(rows[i - 1].substr(0, rows[i - 1].find('|')), rows[i].substr(0, rows[i].find('|')))
        << "rows out of order by their first column";
  }
  EXPECT_TRUE(form->ListView1->selectedItems().isEmpty());
  EXPECT_TRUE(messages.empty());
  EXPECT_TRUE(errors.empty());

  // Rows added later still land in order.
  table.rows.push_back(Row(5, 1234, "8.8.4.4", 53, 100));
  table.rows.push_back(Row(2, 631, "0.0.0.0", 0, 300));
  paths[100] = "/usr/bin/aaa";
  form->Button1->click();
  ASSERT_EQ(form->ListView1->topLevelItemCount(), 8);
  EXPECT_EQ(form->ListView1->topLevelItem(6)->text(0).toStdString(), "firefox-esr");
  EXPECT_EQ(form->ListView1->topLevelItem(2)->text(0).toStdString(), "aaa");
}

TEST_F(ConnectionList, SecondClickReplacesRowsAndClearsTheSelection) {
  Open();
  form->Button1->click();
  Select("22");
  table.rows.resize(2);
  form->Button1->click();
  EXPECT_EQ(Sorted(Rows()), Sorted({"firefox-esr|TCP|51000|443|192.168.1.5|Установлено",
                                    "sshd|TCP|22|0|0.0.0.0|Слушает"}));
  EXPECT_TRUE(form->ListView1->selectedItems().isEmpty());
}

TEST_F(ConnectionList, FailuresLeaveTheListEmpty) {
  Open();
  form->Button1->click();
  ASSERT_GT(form->ListView1->topLevelItemCount(), 0);

  table.status = TcpTable::Status::kInvalidParameter;
  form->Button1->click();
  EXPECT_EQ(form->ListView1->topLevelItemCount(), 0);
  EXPECT_EQ(errors, std::vector<std::string>{"ERROR_INVALID_PARAMETER."});

  table.status = TcpTable::Status::kOk;
  form->Button1->click();
  ASSERT_GT(form->ListView1->topLevelItemCount(), 0);
  table.status = TcpTable::Status::kFailed;
  table.rows.clear();
  form->Button1->click();  // the list is not left with rows of an earlier click
  EXPECT_EQ(form->ListView1->topLevelItemCount(), 0);
  EXPECT_EQ(errors.size(), 1u);  // no message for the failed query

  table.status = TcpTable::Status::kOk;
  form->Button1->click();  // a table of no rows
  EXPECT_EQ(form->ListView1->topLevelItemCount(), 0);
  EXPECT_EQ(errors.size(), 1u);
  EXPECT_TRUE(messages.empty());
}

// The shared table's names, read in reverse, come in its order: the order
// tarvelin-cli --connections prints them in.
TEST_F(ConnectionList, RowsReadByProcessNameInTheUsersOrderWithoutRegardToCase) {
  const std::vector<std::string>& order = test::kProcessNamesInListOrder;
  paths.clear();
  table.rows.clear();
  for (int i = static_cast<int>(order.size()) - 1; i >= 0; --i) {
    paths[500 + i] = "/usr/bin/" + order[i];
    table.rows.push_back(Row(2, 1000 + i, "0.0.0.0", 0, 500 + i));
  }
  Open();
  form->Button1->click();
  std::vector<std::string> names;
  for (int i = 0; i < form->ListView1->topLevelItemCount(); ++i) {
    names.push_back(form->ListView1->topLevelItem(i)->text(0).toStdString());
  }
  EXPECT_EQ(names, order);
}

TEST_F(ConnectionList, HeaderShowsNoSortArrowAndTheLastColumnKeepsItsWidth) {
  Open();
  form->Button1->click();
  QHeaderView* header = form->ListView1->header();
  EXPECT_FALSE(header->sectionsClickable());
  EXPECT_FALSE(header->isSortIndicatorShown());
  EXPECT_FALSE(header->stretchLastSection());
  // Design widths at 120 dpi, scaled to this screen like the rest of the window.
  const int widths[6] = {250, 86, 98, 123, 148, 250};
  const double scale = form->logicalDpiY() / 120.0;
  for (int i = 0; i < 6; ++i) {
    EXPECT_NEAR(header->sectionSize(i), widths[i] * scale, 1.0) << "column " << i + 1;
  }
}

constexpr char kLongIpv6[] = "2001:db8:aaaa:bbbb:cccc:dddd:eeee:ffff";

// IPv6 rows show RFC 5952 texts; the address column widens to the longest of
// them and comes back to its design width when the list no longer needs it.
TEST_F(ConnectionList, Ipv6RowsShowTheirAddressesAndTheAddressColumnFitsThem) {
  table.rows.push_back(
      Row6(5, "fd00::10", 8443, "2001:DB8:AAAA:BBBB:CCCC:DDDD:EEEE:FFFF", 51000, 300));
  table.rows.push_back(Row6(2, "::", 2222, "::", 0, 100));
  Open();
  QHeaderView* header = form->ListView1->header();
  const int design = header->sectionSize(4);
  form->Button1->click();
  std::vector<std::string> expected = kSortedRows;
  expected.push_back("firefox-esr|TCP|8443|51000|" + std::string(kLongIpv6) + "|Установлено");
  expected.push_back("sshd|TCP|2222|0|::|Слушает");
  EXPECT_EQ(Sorted(Rows()), Sorted(expected));
  const int textWidth = form->ListView1->fontMetrics().horizontalAdvance(kLongIpv6);
  ASSERT_GT(textWidth, design) << "the address must not fit the design width";
  EXPECT_GT(header->sectionSize(4), textWidth);
  for (int column : {0, 1, 2, 3, 5}) {
    EXPECT_EQ(header->sectionSize(column), form->ListView1->columnWidth(column));
  }

  // Short IPv6 addresses fit as designed: the column comes back.
  table.rows.pop_back();
  table.rows.back() = Row6(5, "::1", 8443, "::1", 51000, 300);
  form->Button1->click();
  EXPECT_EQ(header->sectionSize(4), design);
  table.rows.back() = Row6(5, "::1", 8443, kLongIpv6, 51000, 300);
  form->Button1->click();
  EXPECT_GT(header->sectionSize(4), textWidth);
  table.rows.pop_back();  // IPv4 only, as before
  form->Button1->click();
  EXPECT_EQ(header->sectionSize(4), design);
  EXPECT_EQ(Sorted(Rows()), Sorted(kSortedRows));
}

// "Границы" fills the "between" filter with a row's addresses: an IPv6 row's
// own local address; an IPv4 row's interface address when the connection is
// on it or on every address, else its own (loopback, another interface); as
// plain address texts.
TEST_F(ConnectionList, BoundsOfIpv6RowsTakeTheirOwnLocalAddress) {
  table.rows.push_back(Row6(5, "FD00:0:0:0:0:0:0:10", 8443, kLongIpv6, 51000, 300));
  table.rows.push_back(Row6(2, "::", 2222, "::", 0, 100));
  table.rows.push_back(Row6(5, "::1", 8080, "::1", 40000, 0));
  TcpRow loopback = Row(5, 39896, "127.0.0.1", 8080, 300);
  loopback.localAddr = Address("127.0.0.1");
  table.rows.push_back(loopback);
  TcpRow other = Row(5, 39897, "192.168.7.1", 53, 300);
  other.localAddr = Address("192.168.7.2");
  table.rows.push_back(other);
  TcpRow any = Row(2, 39898, "0.0.0.0", 0, 300);
  any.localAddr = Address("0.0.0.0");
  table.rows.push_back(any);
  Open();
  form->Button1->click();
  const struct {
    const char* localPort;
    const char* first;
    const char* second;
  } kCases[] = {
      {"8443", "fd00::10", kLongIpv6},
      {"51000", "10.0.0.1", "192.168.1.5"},  // IPv4: the selected interface's address
      {"39896", "127.0.0.1", "127.0.0.1"},
      {"39897", "192.168.7.2", "192.168.7.1"},
      {"39898", "10.0.0.1", "0.0.0.0"},
      {"2222", "::", "::"},
      {"8080", "::1", "::1"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.localPort);
    form->RadioButton1->setChecked(true);
    Select(c.localPort);
    form->BitBtn8->click();
    EXPECT_EQ(form->Edit7->text().toStdString(), c.first);
    EXPECT_EQ(form->Edit8->text().toStdString(), c.second);
    EXPECT_TRUE(form->RadioButton5->isChecked());
  }
  EXPECT_TRUE(messages.empty());
}

TEST_F(ConnectionList, FailureWhileRowsAreAddedKeepsThemAndTellsOutOfMemory) {
  Open();
  // The fourth row's process (pid 400) cannot be named: memory is exhausted.
  failingPid = 400;
  form->Button1->click();
  EXPECT_EQ(Sorted(Rows()), Sorted({"|TCP|40000|80|127.0.0.1|Закрытое соединение в ожидании",
                                    "firefox-esr|TCP|51000|443|192.168.1.5|Установлено",
                                    "sshd|TCP|22|0|0.0.0.0|Слушает"}));
  EXPECT_EQ(errors, std::vector<std::string>{"Out of memory."});
  EXPECT_TRUE(form->ListView1->selectedItems().isEmpty());
}

TEST_F(ConnectionList, FailureWhileTheTableIsReadIsTold) {
  Open();
  form->Button1->click();
  throwOnRead = true;
  form->Button1->click();
  EXPECT_EQ(form->ListView1->topLevelItemCount(), 0);
  EXPECT_EQ(errors, std::vector<std::string>{"Out of memory."});
}

TEST_F(ConnectionList, BoundsWithoutListOrSelectionOnlyTellTheUser) {
  Open();
  form->Edit7->setText("1.1.1.1");
  form->Edit8->setText("2.2.2.2");
  form->BitBtn8->click();  // "Границы"
  EXPECT_EQ(messages, std::vector<std::string>{"Нет списка процессов! Нажмите кнопку <Выдать>"});

  form->Button1->click();
  form->BitBtn8->click();
  EXPECT_EQ(messages.back(), "Нет помеченного процесса!");
  EXPECT_EQ(messages.size(), 2u);
  EXPECT_EQ(form->Edit7->text(), "1.1.1.1");
  EXPECT_EQ(form->Edit8->text(), "2.2.2.2");
  EXPECT_TRUE(form->RadioButton1->isChecked());
  EXPECT_FALSE(form->RadioButton5->isChecked());
  EXPECT_TRUE(errors.empty());
}

TEST_F(ConnectionList, BoundsOfSelectedRowSwitchTheFilterToBetween) {
  Open();
  form->RadioButton2->setChecked(true);
  form->Button1->click();
  const struct {
    const char* localPort;
    const char* remote;
  } kCases[] = {
      {"51000", "192.168.1.5"},  // established
      {"22", "0.0.0.0"},         // listening
      {"9", ""},                 // empty state column: no address
      {"65535", "1.2.3.4"},      // the delete state counts like any other
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.localPort);
    Select(c.localPort);
    form->BitBtn8->click();
    EXPECT_EQ(form->Edit8->text().toStdString(), c.remote);
    EXPECT_EQ(form->Edit7->text().toStdString(), "10.0.0.1");  // the selected interface item
    EXPECT_TRUE(form->RadioButton5->isChecked());
    EXPECT_FALSE(form->RadioButton2->isChecked());
    EXPECT_EQ(form->RadioButton5->text().toStdString(), "Пакеты между ");
    // A second click gives the same.
    form->BitBtn8->click();
    EXPECT_EQ(form->Edit8->text().toStdString(), c.remote);
    EXPECT_EQ(form->Edit7->text().toStdString(), "10.0.0.1");
  }
  EXPECT_TRUE(messages.empty());

  form->cbInterfaces->setCurrentIndex(1);
  form->BitBtn8->click();
  EXPECT_EQ(form->Edit7->text().toStdString(), "0.0.0.0");
}

TEST_F(ConnectionList, BoundsWithoutInterfaceItemEmptyTheFirstAddress) {
  interfaces.clear();
  Open();
  form->Edit7->setText("typed");
  form->Button1->click();
  Select("51000");
  form->BitBtn8->click();
  EXPECT_EQ(form->Edit7->text(), "");
  EXPECT_EQ(form->Edit8->text().toStdString(), "192.168.1.5");
  EXPECT_TRUE(form->RadioButton5->isChecked());
}

TEST_F(ConnectionList, RealTableShowsOwnListenerWithThisProgramsName) {
  Open();
  // The real system behind the same window.
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const QString port = QString::number(ntohs(address.sin_port));

  Form1Environment env = form->Env();
  env.readTcpTable = [] { return ReadTcpTable(); };
  env.processImagePath = [](int pid) { return ProcessImagePath(pid); };
  form = std::make_unique<TForm1>(std::move(env));
  form->Button1->click();
  close(listener);

  const auto found = form->ListView1->findItems(port, Qt::MatchExactly, 2);
  ASSERT_EQ(found.size(), 1);
  EXPECT_EQ(found[0]->text(0).toStdString(),
            std::filesystem::read_symlink("/proc/self/exe").filename().string());
  EXPECT_EQ(found[0]->text(1), "TCP");
  EXPECT_EQ(found[0]->text(3), "0");
  EXPECT_EQ(found[0]->text(4), "0.0.0.0");
  EXPECT_EQ(found[0]->text(5).toStdString(), "Слушает");
}

}  // namespace
}  // namespace tarvelin
