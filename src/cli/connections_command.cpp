#include <cstdio>
#include <string>

#include "cli/commands.h"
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
      std::fputs("tarvelin-cli: ERROR_INVALID_PARAMETER.\n", stderr);
      return 1;
    case TcpTable::Status::kFailed:
      std::fprintf(
          stderr, "tarvelin-cli: %s\n",
          Translate("tarvelin-cli", "не удалось прочитать таблицу TCP-соединений").c_str());
      return 1;
  }
  // Names in the order the window lists them: the user's locale, case aside.
  const LocaleCollator collator;
  const std::vector<ConnectionRow> rows = BuildConnectionList(
      table.rows, [](int pid) { return ProcessImagePath(pid); },
      [&](const std::string& a, const std::string& b) { return collator.Less(a, b); });
  std::string out;
  out.reserve(rows.size() * 64);
  for (ConnectionRow row : rows) {
    row[5] = Translate("TcpState", row[5]);  // the state text in the program's language
    out += JoinColumns(row, '\t');
    out += '\n';
  }
  if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0) {
    std::fprintf(stderr, "tarvelin-cli: %s\n",
                 Translate("tarvelin-cli", "не удалось записать таблицу соединений").c_str());
    return 1;
  }
  return 0;
}

}  // namespace tarvelin::cli
