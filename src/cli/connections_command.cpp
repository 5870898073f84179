// SPDX-License-Identifier: GPL-2.0-or-later

#include <string>

#include "cli/commands.h"
#include "cli/output.h"
#include "core/connection_rows.h"
#include "platform/collation.h"
#include "platform/tcp_table.h"
#include "platform/translation.h"

namespace tarvelin::cli {

int RunConnections(const Options&) {
  const TcpTable table = ReadTcpTable();
  switch (table.status) {
    case TcpTable::Status::kOk:
      break;
    case TcpTable::Status::kInvalidParameter:
      Tell("ERROR_INVALID_PARAMETER.");
      return 1;
    case TcpTable::Status::kFailed:
      Tell(Translate("tarvelin-cli", "не удалось прочитать таблицу TCP-соединений"));
      return 1;
  }
  // Names in the order the window lists them: the user's locale, case aside.
  const LocaleCollator collator;
  const std::vector<ConnectionEntry> entries = BuildConnectionEntries(
      table.rows, [](int pid) { return ProcessImagePath(pid); },
      [&](const std::string& a, const std::string& b) { return collator.Less(a, b); });
  // The window's columns, then the local address and the process id. Ports
  // have columns of their own, so an IPv6 address stands bare, as in the
  // window: "::1", never "[::1]". The header and the states are English in
  // every language, so that scripts read the same bytes anywhere.
  constexpr Language kTable = Language::kEnglish;
  constexpr const char* kLocalAddress = Translatable("tarvelin-cli", "Локал.адрес");
  std::string out = Translate("tarvelin::TForm1", "Процесс", kTable) + '\t' +
                    Translate("tarvelin::TForm1", "Протокол", kTable) + '\t' +
                    Translate("tarvelin::TForm1", "Локал.порт", kTable) + '\t' +
                    Translate("tarvelin::TForm1", "Удал.порт", kTable) + '\t' +
                    Translate("tarvelin::TForm1", "Удал.адрес", kTable) + '\t' +
                    Translate("tarvelin::TForm1", "Состояние", kTable) + '\t' +
                    Translate("tarvelin-cli", kLocalAddress, kTable) + "\tPID\n";
  out.reserve(entries.size() * 80);
  for (ConnectionEntry entry : entries) {
    entry.row[5] = Translate("TcpState", entry.row[5], kTable);
    out += JoinColumns(entry.row, '\t');
    out += '\t';
    out += LocalAddressText(entry.endpoint);
    out += '\t';
    if (entry.endpoint.pid != 0) out += std::to_string(entry.endpoint.pid);
    out += '\n';
  }
  return PrintToStandardOutput(
      out, Translate("tarvelin-cli", "не удалось записать таблицу соединений: %1"));
}

}  // namespace tarvelin::cli
