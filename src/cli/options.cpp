#include "cli/options.h"

#include <charconv>
#include <set>
#include <string>

#include "core/translation.h"
#include "platform/live_capture.h"
#include "platform/translation.h"

namespace tarvelin::cli {

namespace {

// The largest --spool: 1 TiB.
constexpr std::int64_t kMaxSpoolMiB = 1 << 20;

class Reader {
 public:
  Reader(int argc, const char* const* argv) : argc_(argc), argv_(argv) {}
  bool Done() const { return next_ >= argc_; }
  std::string_view Take() { return argv_[next_++]; }
  bool HasValue() const { return next_ < argc_; }
  // The next argument when it is not an option.
  bool HasPlainValue() const {
    return next_ < argc_ && !(argv_[next_][0] == '-' && argv_[next_][1] != '\0');
  }

 private:
  int argc_;
  const char* const* argv_;
  int next_ = 0;
};

// "option ARG needs WHAT".
std::string Needs(std::string_view option, std::string_view what) {
  return Substitute(Translate("tarvelin-cli", "параметр %1 требует %2"), {option, what});
}

std::string CannotCombine(std::string_view option, std::string_view other) {
  return Substitute(Translate("tarvelin-cli", "%1 нельзя сочетать с %2"), {option, other});
}

bool ParseCount(std::string_view text, std::int64_t& count) {
  if (text.empty() || text.front() < '0' || text.front() > '9') return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
  return error == std::errc() && end == text.data() + text.size() && count > 0;
}

}  // namespace

std::string Usage() {
  return Translate(
      "tarvelin-cli",
      "Использование: tarvelin-cli -r ФАЙЛ [-w ФАЙЛ] [-c N] [--ip-header] [--tcp-header] [ФИЛЬТР]\n"
      "               tarvelin-cli -i [АДРЕС|ИНТЕРФЕЙС] [-B КиБ] [--spool МиБ] [-w ФАЙЛ]\n"
      "                            [-c N] [--ip-header] [--tcp-header] [ФИЛЬТР]\n"
      "               tarvelin-cli --connections\n"
      "\n"
      "Печатает отчёт о каждой датаграмме IPv4 длиннее 20 байт.\n"
      "\n"
      "  -r ФАЙЛ             читать датаграммы из файла захвата pcap или pcapng\n"
      "                      (- для стандартного ввода)\n"
      "  -i [АДРЕС|ИНТЕРФЕЙС]\n"
      "                      захватывать на интерфейсе, у которого есть АДРЕС, или на\n"
      "                      ИНТЕРФЕЙСЕ (по умолчанию: собственный адрес компьютера)\n"
      "  -B КиБ              с -i: буфер захвата в ядре, в КиБ (по умолчанию 65536;\n"
      "                      память занята им, пока идёт захват)\n"
      "  --spool МиБ         с -i: сколько самое большее держит файл очереди, где кадры\n"
      "                      ждут своих отчётов (по умолчанию 1024 или четверть\n"
      "                      свободного места в его папке, если это меньше; 0: без файла)\n"
      "  -w ФАЙЛ             ещё и сохранять кадры в ФАЙЛ (pcap): с -i все захваченные\n"
      "                      кадры, с -r кадры датаграмм, о которых напечатан отчёт\n"
      "  -c N                остановиться после N отчётов\n"
      "  --ip-header         печатать текст заголовка IP перед каждым отчётом\n"
      "  --tcp-header        печатать текст заголовка TCP перед каждым отчётом\n"
      "  --connections       вывести TCP-соединения компьютера и завершиться\n"
      "  -h, --help          вывести эту справку и завершиться\n"
      "\n"
      "ФИЛЬТР (адреса сравниваются так, как написаны, например 10.0.0.1; скрытые\n"
      "датаграммы всё равно получают свои номера пакетов):\n"
      "  --outgoing A        только датаграммы от A\n"
      "  --from A --to B     только датаграммы от A к B\n"
      "  --between A B       только датаграммы между A и B, в обе стороны\n");
}

CommandLine ParseCommandLine(int argc, const char* const* argv) {
  CommandLine line;
  Options& o = line.options;
  Reader reader(argc, argv);
  std::set<std::string_view> seen;
  bool fromGiven = false;
  bool toGiven = false;
  std::string_view filterOption;  // the first filter option given

  auto fail = [&line](std::string message) {
    if (line.error.empty()) line.error = std::move(message);
    return line;
  };
  auto chooseFilter = [&](std::string_view option, FilterMode mode) {
    if (!filterOption.empty() && !(mode == FilterMode::kFromTo && o.filter.mode == mode)) {
      return false;
    }
    if (filterOption.empty()) filterOption = option;
    o.filter.mode = mode;
    return true;
  };

  while (!reader.Done()) {
    const std::string_view arg = reader.Take();
    if (arg == "-h" || arg == "--help") {
      line.help = true;
      continue;
    }
    if (!seen.insert(arg).second && arg.size() > 1 && arg[0] == '-') {
      return fail(Substitute(Translate("tarvelin-cli", "параметр %1 указан дважды"), {arg}));
    }
    auto value = [&](std::string& into, const std::string& what) {
      if (!reader.HasValue()) {
        fail(Needs(arg, what));
        return false;
      }
      into = std::string(reader.Take());
      return true;
    };
    if (arg == "-r") {
      const std::string what = Translate("tarvelin-cli", "имя файла захвата");
      if (!value(o.readFile, what)) return line;
      if (o.readFile.empty()) return fail(Needs(arg, what));
    } else if (arg == "-i") {
      o.live = true;
      if (reader.HasPlainValue()) o.liveTarget = std::string(reader.Take());
    } else if (arg == "-w") {
      const std::string what = Translate("tarvelin-cli", "имя файла");
      if (!value(o.writeFile, what)) return line;
      if (o.writeFile.empty()) return fail(Needs(arg, what));
    } else if (arg == "-B") {
      std::string text;
      if (!value(text, Translate("tarvelin-cli", "размер в КиБ"))) return line;
      std::int64_t kib = 0;
      if (!ParseCount(text, kib) || kib < kMinCaptureBufferKiB || kib > kMaxCaptureBufferKiB) {
        return fail(Substitute(
            Translate("tarvelin-cli", "параметр -B требует размер в КиБ от %1 до %2, а не '%3'"),
            {std::to_string(kMinCaptureBufferKiB), std::to_string(kMaxCaptureBufferKiB), text}));
      }
      o.bufferKiB = static_cast<int>(kib);
    } else if (arg == "--spool") {
      std::string text;
      if (!value(text, Translate("tarvelin-cli", "размер в МиБ"))) return line;
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), o.spoolMiB);
      if (text.empty() || text[0] == '-' || error != std::errc() ||
          end != text.data() + text.size() || o.spoolMiB > kMaxSpoolMiB) {
        return fail(
            Substitute(Translate("tarvelin-cli",
                                 "параметр --spool требует размер в МиБ от 0 до %1, а не '%2'"),
                       {std::to_string(kMaxSpoolMiB), text}));
      }
    } else if (arg == "-c") {
      std::string text;
      if (!value(text, Translate("tarvelin-cli", "число"))) return line;
      if (!ParseCount(text, o.count)) {
        return fail(Substitute(
            Translate("tarvelin-cli", "параметр -c требует целое число больше 0, а не '%1'"),
            {text}));
      }
    } else if (arg == "--ip-header") {
      o.ipHeader = true;
    } else if (arg == "--tcp-header") {
      o.tcpHeader = true;
    } else if (arg == "--connections") {
      o.connections = true;
    } else if (arg == "--outgoing") {
      if (!chooseFilter(arg, FilterMode::kOutgoing)) {
        return fail(CannotCombine(arg, filterOption));
      }
      if (!value(o.filter.localIP, Translate("tarvelin-cli", "адрес"))) return line;
    } else if (arg == "--from" || arg == "--to") {
      if (!chooseFilter(arg, FilterMode::kFromTo)) {
        return fail(CannotCombine(arg, filterOption));
      }
      const bool from = arg == "--from";
      (from ? fromGiven : toGiven) = true;
      if (!value(from ? o.filter.from : o.filter.to, Translate("tarvelin-cli", "адрес"))) {
        return line;
      }
    } else if (arg == "--between") {
      if (!chooseFilter(arg, FilterMode::kBetween)) {
        return fail(CannotCombine(arg, filterOption));
      }
      const std::string what = Translate("tarvelin-cli", "два адреса");
      if (!value(o.filter.first, what)) return line;
      if (!value(o.filter.second, what)) return line;
    } else if (arg.size() > 1 && arg[0] == '-') {
      return fail(Substitute(Translate("tarvelin-cli", "неизвестный параметр %1"), {arg}));
    } else {
      return fail(Substitute(Translate("tarvelin-cli", "лишний аргумент '%1'"), {arg}));
    }
  }

  if (line.help) return line;
  if (fromGiven != toGiven) {
    return fail(fromGiven ? Translate("tarvelin-cli", "--from требует --to")
                          : Translate("tarvelin-cli", "--to требует --from"));
  }
  const int sources = !o.readFile.empty() + o.live + o.connections;
  if (sources == 0) {
    return fail(Translate("tarvelin-cli", "укажите, что читать: -r ФАЙЛ, -i или --connections"));
  }
  if (sources > 1) return fail(Translate("tarvelin-cli", "-r, -i и --connections нельзя сочетать"));
  if (!o.writeFile.empty() && o.connections) {
    return fail(Translate("tarvelin-cli", "-w используется только с -i или -r"));
  }
  if (o.bufferKiB != 0 && !o.live) {
    return fail(Translate("tarvelin-cli", "-B используется только с -i"));
  }
  if (o.spoolMiB >= 0 && !o.live) {
    return fail(Translate("tarvelin-cli", "--spool используется только с -i"));
  }
  return line;
}

}  // namespace tarvelin::cli
