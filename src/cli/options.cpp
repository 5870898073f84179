// SPDX-License-Identifier: GPL-2.0-or-later

#include "cli/options.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <getopt.h>
#include <unistd.h>

#include "capture/capture_filter.h"
#include "capture/live_capture.h"
#include "capture/pcap_file_writer.h"
#include "core/remote_command.h"
#include "core/translation.h"
#include "platform/translation.h"

namespace tarvelin::cli {

namespace {

// What each option is used with: a capture file (-r), a live capture (-i),
// the connection table (--connections).
enum Modes : unsigned {
  kAnyMode = 0,
  kFileMode = 1,
  kLiveMode = 2,
  kConnectionsMode = 4,
  kListMode = 8,
  kCaptureModes = kFileMode | kLiveMode,
};

// The options' identifiers: the short option's letter, or a number past them.
enum OptionId : int {
  kRead = 'r',
  kInterface = 'i',
  kWrite = 'w',
  kBuffer = 'B',
  kCount = 'c',
  kTimes = 't',
  kUnbuffered = 'U',
  kHelp = 'h',
  kListInterfaces = 'D',
  kNoPromiscuous = 'p',
  kIpHeader = 256,
  kTcpHeader,
  kCrlf,
  kConnections,
  kOutgoing,
  kFrom,
  kTo,
  kBetween,
  kVersion,
  kSpool,
  kProcess,
  kPid,
  kProgramName,
  kRemoteHelper,
  kStats,
  kIpv4Only = '4',
  kIpv6Only = '6',
};

// The longest --stats=SECONDS: a day.
constexpr std::int64_t kMaxStatsSeconds = 86400;

// The largest --spool: 1 TiB.
constexpr std::int64_t kMaxSpoolMiB = std::int64_t{1} << 20;

struct OptionEntry {
  OptionId id;
  char letter;           // the short option, 0 for none
  const char* longName;  // without "--", nullptr for none
  int argument;          // no_argument, required_argument or optional_argument
  unsigned modes;        // where it is used; kAnyMode: anywhere
};

// Every option. One more is one more line here and its case in ParseCommandLine.
constexpr OptionEntry kOptionEntries[] = {
    {kRead, 'r', nullptr, required_argument, kFileMode},
    {kInterface, 'i', nullptr, optional_argument, kLiveMode},
    {kBuffer, 'B', nullptr, required_argument, kLiveMode},
    {kNoPromiscuous, 'p', nullptr, no_argument, kLiveMode},
    {kSpool, 0, "spool", required_argument, kLiveMode},
    {kRemoteHelper, 0, "remote-helper", required_argument, kLiveMode},
    {kWrite, 'w', nullptr, required_argument, kCaptureModes},
    {kCount, 'c', nullptr, required_argument, kCaptureModes},
    {kTimes, 't', nullptr, no_argument, kCaptureModes},
    {kUnbuffered, 'U', nullptr, no_argument, kCaptureModes},
    {kIpv4Only, '4', nullptr, no_argument, kCaptureModes},
    {kIpv6Only, '6', nullptr, no_argument, kCaptureModes},
    {kIpHeader, 0, "ip-header", no_argument, kCaptureModes},
    {kTcpHeader, 0, "tcp-header", no_argument, kCaptureModes},
    {kCrlf, 0, "crlf", no_argument, kCaptureModes},
    {kProcess, 0, "process", no_argument, kCaptureModes},
    {kPid, 0, "pid", required_argument, kCaptureModes},
    {kProgramName, 0, "pname", required_argument, kCaptureModes},
    {kStats, 0, "stats", optional_argument, kCaptureModes},
    {kOutgoing, 0, "outgoing", required_argument, kCaptureModes},
    {kFrom, 0, "from", required_argument, kCaptureModes},
    {kTo, 0, "to", required_argument, kCaptureModes},
    {kBetween, 0, "between", required_argument, kCaptureModes},
    {kConnections, 0, "connections", no_argument, kConnectionsMode},
    {kListInterfaces, 'D', nullptr, no_argument, kListMode},
    {kHelp, 'h', "help", no_argument, kAnyMode},
    {kVersion, 0, "version", no_argument, kAnyMode},
};

const OptionEntry* EntryOf(int id) {
  for (const OptionEntry& entry : kOptionEntries) {
    if (entry.id == id) return &entry;
  }
  return nullptr;
}

// How messages name an option: "-r", "--ip-header".
std::string NameOf(const OptionEntry& entry) {
  return entry.letter != 0 ? std::string{'-', entry.letter} : "--" + std::string(entry.longName);
}

// What an option's value is, for "option X needs WHAT".
std::string ValueOf(int id) {
  switch (id) {
    case kRead:
      return Translate("tarvelin-cli", "имя файла захвата");
    case kWrite:
      return Translate("tarvelin-cli", "имя файла");
    case kBuffer:
      return Translate("tarvelin-cli", "размер в КиБ");
    case kSpool:
      return Translate("tarvelin-cli", "размер в МиБ");
    case kCount:
      return Translate("tarvelin-cli", "число");
    case kBetween:
      return Translate("tarvelin-cli", "два адреса");
    case kPid:
      return Translate("tarvelin-cli", "номер процесса");
    case kProgramName:
      return Translate("tarvelin-cli", "имя программы");
    case kRemoteHelper:
      return Translate("tarvelin-cli", "путь к программе или tcpdump");
    default:
      return Translate("tarvelin-cli", "адрес");
  }
}

// The modes an option is used with, for "X is used with ... only".
std::string ModesText(const std::string& option, unsigned modes) {
  if (modes == kCaptureModes) {
    return Substitute(Translate("tarvelin-cli", "%1 используется только с %2 или %3"),
                      {option, "-i", "-r"});
  }
  const char* mode = modes == kFileMode   ? "-r"
                     : modes == kLiveMode ? "-i"
                     : modes == kListMode ? "-D"
                                          : "--connections";
  return Substitute(Translate("tarvelin-cli", "%1 используется только с %2"), {option, mode});
}

// "option ARG needs WHAT".
std::string Needs(std::string_view option, std::string_view what) {
  return Substitute(Translate("tarvelin-cli", "параметр %1 требует %2"), {option, what});
}

std::string CannotCombine(std::string_view option, std::string_view other) {
  return Substitute(Translate("tarvelin-cli", "%1 нельзя сочетать с %2"), {option, other});
}

std::string Unknown(std::string_view option) {
  return Substitute(Translate("tarvelin-cli", "неизвестный параметр %1"), {option});
}

enum class Number { kRead, kNotANumber, kTooLarge };

// A whole number written in decimal digits alone.
Number ReadNumber(std::string_view text, std::int64_t& value) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) {
    return Number::kNotANumber;
  }
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error == std::errc::result_out_of_range) return Number::kTooLarge;
  return error == std::errc() && end == text.data() + text.size() ? Number::kRead
                                                                  : Number::kNotANumber;
}

// The element of argv that names the long option just read: the one before
// its separate value, if it took one.
std::string_view LongOptionElement(const OptionEntry& entry, char** argv) {
  const bool separateValue =
      entry.argument == required_argument && optarg != nullptr && optarg == argv[optind - 1];
  return argv[optind - (separateValue ? 2 : 1)];
}

// An option's name as written in `element` ("--name" or "--name=value").
std::string_view WrittenName(std::string_view element) {
  return element.substr(0, element.find('='));
}

}  // namespace

std::string Usage() {
  return Translate(
      "tarvelin-cli",
      "Использование: tarvelin-cli -r ФАЙЛ [-4|-6] [-w ФАЙЛ] [-c N] [-t] [--ip-header]\n"
      "                            [--tcp-header] [--crlf] [-U] [--process]\n"
      "                            [--pid PID] [--pname ИМЯ] [--stats[=СЕКУНДЫ]]\n"
      "                            [АДРЕСА] [ВЫРАЖЕНИЕ]\n"
      "               tarvelin-cli -i [АДРЕС|ИНТЕРФЕЙС|N|any] [-p] [-4|-6] [-B КиБ]\n"
      "                            [--spool МиБ] [-w ФАЙЛ] [-c N] [-t] [--ip-header]\n"
      "                            [--tcp-header] [--crlf] [-U] [--process]\n"
      "                            [--pid PID] [--pname ИМЯ] [--stats[=СЕКУНДЫ]]\n"
      "                            [АДРЕСА] [ВЫРАЖЕНИЕ]\n"
      "               tarvelin-cli -i ssh://[ПОЛЬЗОВАТЕЛЬ@]КОМПЬЮТЕР[:ПОРТ][/ИНТЕРФЕЙС]\n"
      "                            [--remote-helper ПУТЬ|tcpdump] [-p] [-4|-6] [-B КиБ]\n"
      "                            [--spool МиБ] [-w ФАЙЛ] [-c N] [-t] [--ip-header]\n"
      "                            [--tcp-header] [--crlf] [-U] [--stats[=СЕКУНДЫ]]\n"
      "                            [АДРЕСА] [ВЫРАЖЕНИЕ]\n"
      "               tarvelin-cli -D\n"
      "               tarvelin-cli --connections\n"
      "\n"
      "Печатает отчёт о каждой датаграмме IPv4 и IPv6 длиннее 20 байт.\n"
      "\n"
      "  -r ФАЙЛ             читать датаграммы из файла захвата pcap или pcapng\n"
      "                      (- для стандартного ввода)\n"
      "  -i [АДРЕС|ИНТЕРФЕЙС|N|any]\n"
      "                      захватывать на интерфейсе, у которого есть АДРЕС, на\n"
      "                      ИНТЕРФЕЙСЕ, на интерфейсе номер N из списка -D или на\n"
      "                      всех сразу (any) (по умолчанию: собственный адрес\n"
      "                      компьютера; тогда перед ВЫРАЖЕНИЕМ нужно --)\n"
      "  -i ssh://[ПОЛЬЗОВАТЕЛЬ@]КОМПЬЮТЕР[:ПОРТ][/ИНТЕРФЕЙС]\n"
      "                      захватывать на другом компьютере через ssh (вход без\n"
      "                      пароля: ключи, агент и ~/.ssh/config пользователя;\n"
      "                      TARVELIN_SSH заменяет команду ssh), на его ИНТЕРФЕЙСЕ\n"
      "                      или адресе (по умолчанию на интерфейсе, через который\n"
      "                      идёт сеанс SSH); трафик самого сеанса не захватывается\n"
      "  --remote-helper ПУТЬ|tcpdump\n"
      "                      с -i ssh://: программа захвата на том компьютере (по\n"
      "                      умолчанию tarvelin-capture из /usr/libexec/tarvelin/,\n"
      "                      /usr/local/libexec/tarvelin/ или PATH); tcpdump: tcpdump\n"
      "                      там вместо неё\n"
      "  -p                  с -i: не включать на интерфейсе приём чужих кадров\n"
      "                      (режим promiscuous)\n"
      "  -4, -6              только датаграммы IPv4 (отчёты те же, что у окна с\n"
      "                      «Только IPv4») или только IPv6\n"
      "  -B КиБ              с -i: буфер захвата в ядре, в КиБ (по умолчанию 65536;\n"
      "                      память занята им, пока идёт захват)\n"
      "  --spool МиБ         с -i: сколько самое большее держит файл очереди, где\n"
      "                      кадры ждут своих отчётов (по умолчанию 1024 или четверть\n"
      "                      свободного места в его папке, если это меньше; 0: без\n"
      "                      файла)\n"
      "  -w ФАЙЛ             ещё и сохранять кадры в ФАЙЛ (pcap): с -i кадры, которые\n"
      "                      пропускает ВЫРАЖЕНИЕ, с -r кадры датаграмм, о которых\n"
      "                      напечатан отчёт\n"
      "                      (ФАЙЛ на .pcapng: файл pcapng, с --process у каждого кадра\n"
      "                      комментарий с его программой)\n"
      "  -U                  записывать каждый кадр (-w) и каждый отчёт сразу, не\n"
      "                      копя их в буфере\n"
      "  -c N                остановиться после N отчётов\n"
      "  -t                  начинать каждый отчёт со строки времени захвата\n"
      "                      (ГГГГ-ММ-ДД ЧЧ:ММ:СС.мммммм, местное время)\n"
      "  --ip-header         печатать текст заголовка IP перед каждым отчётом\n"
      "  --tcp-header        печатать текст заголовка TCP перед каждым отчётом\n"
      "  --crlf              заканчивать строки отчётов на CR LF, как в окне и в\n"
      "                      журнале пакетов (по умолчанию на LF)\n"
      "  --process           называть в каждом отчёте программу его датаграммы (с -i\n"
      "                      по сокетам компьютера, с -r из комментариев файла pcapng)\n"
      "  --pid PID           только датаграммы процесса с номером PID (скрытые всё\n"
      "                      равно получают свои номера пакетов); с -r файл pcapng\n"
      "                      должен называть программы кадров, как у --process\n"
      "  --pname ИМЯ         только датаграммы программы ИМЯ (всё имя, как в «ИМЯ\n"
      "                      (PID)» строки Process); с --pid: она же с номером PID\n"
      "  --stats[=СЕКУНДЫ]   после отчётов (и каждые СЕКУНДЫ секунд) напечатать\n"
      "                      таблицы узлов, протоколов с портами и (с --process)\n"
      "                      программ по всем захваченным датаграммам, через\n"
      "                      табуляцию\n"
      "  -D                  вывести интерфейсы с их номерами для -i N, адресами и\n"
      "                      флагами и завершиться\n"
      "  --connections       вывести TCP-соединения компьютера и завершиться\n"
      "  -h, --help          вывести эту справку и завершиться\n"
      "  --version           вывести версию и завершиться\n"
      "\n"
      "АДРЕСА (адреса IPv4 сравниваются так, как написаны, например 10.0.0.1,\n"
      "адреса IPv6 как адреса в любой записи, например 2001:db8::1; скрытые\n"
      "датаграммы всё равно получают свои номера пакетов):\n"
      "  --outgoing A        только датаграммы от A\n"
      "  --from A --to B     только датаграммы от A к B\n"
      "  --between A B       только датаграммы между A и B, в обе стороны\n"
      "\n"
      "ВЫРАЖЕНИЕ: фильтр захвата на языке фильтров libpcap, например tcp port 80.\n"
      "Кадры, которые он не пропускает, не получают номеров пакетов, как будто их\n"
      "не захватывали.\n");
}

std::string Version() {
  return std::string("tarvelin-cli ") + TARVELIN_VERSION + "\n" + LibpcapVersion() + "\n";
}

CommandLine ParseCommandLine(int argc, char** argv) {
  CommandLine line;
  Options& o = line.options;
  std::set<int> seen;
  bool fromGiven = false;
  bool toGiven = false;
  std::string_view filterOption;  // the first address option given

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

  // ':' first: a missing value is told apart from an unknown option.
  std::string shortOptions = ":";
  std::vector<option> longOptions;
  for (const OptionEntry& entry : kOptionEntries) {
    if (entry.letter != 0) {
      shortOptions += entry.letter;
      if (entry.argument != no_argument) shortOptions += ':';
      if (entry.argument == optional_argument) shortOptions += ':';
    }
    if (entry.longName != nullptr) {
      longOptions.push_back({entry.longName, entry.argument, nullptr, entry.id});
    }
  }
  longOptions.push_back({nullptr, 0, nullptr, 0});

  opterr = 0;  // its messages are ours, in the program's language
  optind = 0;  // from the start, also when called again
  while (true) {
    int index = -1;
    const int id = getopt_long(argc, argv, shortOptions.c_str(), longOptions.data(), &index);
    if (id == -1) break;
    if (id == '?') {
      const OptionEntry* entry = EntryOf(optopt);
      if (entry == nullptr && optopt > 0 && optopt < 256) {
        return fail(Unknown(std::string{'-', static_cast<char>(optopt)}));
      }
      // A long option: unknown, or written with a value it does not take.
      const std::string_view element = argv[optind - 1];
      if (entry != nullptr && entry->longName != nullptr) {
        return fail(Substitute(Translate("tarvelin-cli", "параметр %1 не принимает значения"),
                               {"--" + std::string(entry->longName)}));
      }
      return fail(Unknown(WrittenName(element)));
    }
    if (id == ':') {
      const OptionEntry* entry = EntryOf(optopt);
      if (entry == nullptr) return fail(Unknown(WrittenName(argv[optind - 1])));
      return fail(Needs(NameOf(*entry), ValueOf(entry->id)));
    }
    const OptionEntry& entry = *EntryOf(id);
    const std::string name = NameOf(entry);
    // getopt_long takes any unambiguous beginning of a long name; only the whole name is.
    if (index >= 0 &&
        WrittenName(LongOptionElement(entry, argv)) != "--" + std::string(entry.longName)) {
      return fail(Unknown(WrittenName(LongOptionElement(entry, argv))));
    }
    if (!seen.insert(id).second && id != kHelp && id != kVersion) {
      return fail(Substitute(Translate("tarvelin-cli", "параметр %1 указан дважды"), {name}));
    }
    const std::string value = optarg != nullptr ? optarg : "";
    switch (entry.id) {
      case kRead:
        if (value.empty()) return fail(Needs(name, ValueOf(id)));
        o.readFile = value;
        break;
      case kInterface:
        o.live = true;
        // A value apart is taken when it is not an option: "-i eth0" as "-ieth0".
        if (optarg != nullptr) {
          o.liveTarget = value;
        } else if (optind < argc && argv[optind][0] == '\0') {
          return fail(Translate("tarvelin-cli",
                                "параметр -i: пустая строка — не адрес и не имя интерфейса"));
        } else if (optind < argc && argv[optind][0] != '-') {
          o.liveTarget = argv[optind++];
        }
        break;
      case kWrite:
        if (value.empty()) return fail(Needs(name, ValueOf(id)));
        o.writeFile = value;
        break;
      case kBuffer: {
        std::int64_t kib = 0;
        const Number read = ReadNumber(value, kib);
        if (read == Number::kNotANumber) {
          return fail(Substitute(
              Translate("tarvelin-cli", "параметр -B требует размер в КиБ от %1 до %2, а не '%3'"),
              {std::to_string(kMinCaptureBufferKiB), std::to_string(kMaxCaptureBufferKiB), value}));
        }
        if (read == Number::kTooLarge || kib > kMaxCaptureBufferKiB) {
          return fail(Substitute(
              Translate("tarvelin-cli", "параметр -B: %1 КиБ — слишком много (не больше %2)"),
              {value, std::to_string(kMaxCaptureBufferKiB)}));
        }
        if (kib < kMinCaptureBufferKiB) {
          return fail(Substitute(
              Translate("tarvelin-cli", "параметр -B: %1 КиБ — слишком мало (не меньше %2)"),
              {value, std::to_string(kMinCaptureBufferKiB)}));
        }
        o.bufferKiB = static_cast<int>(kib);
        break;
      }
      case kSpool: {
        const Number read = ReadNumber(value, o.spoolMiB);
        if (read != Number::kRead || o.spoolMiB > kMaxSpoolMiB) {
          return fail(Substitute(Translate("tarvelin-cli",
                                           "параметр --spool требует размер в МиБ от 0 до %1, "
                                           "а не '%2'"),
                                 {std::to_string(kMaxSpoolMiB), value}));
        }
        break;
      }
      case kCount: {
        const Number read = ReadNumber(value, o.count);
        if (read == Number::kTooLarge) {
          return fail(Substitute(
              Translate("tarvelin-cli", "параметр -c: число %1 слишком велико (не больше %2)"),
              {value, std::to_string(std::numeric_limits<std::int64_t>::max())}));
        }
        if (read == Number::kNotANumber || o.count <= 0) {
          return fail(Substitute(
              Translate("tarvelin-cli", "параметр -c требует целое число больше 0, а не '%1'"),
              {value}));
        }
        break;
      }
      case kTimes:
        o.timestamps = true;
        break;
      case kUnbuffered:
        o.unbuffered = true;
        break;
      case kIpHeader:
        o.ipHeader = true;
        break;
      case kTcpHeader:
        o.tcpHeader = true;
        break;
      case kCrlf:
        o.crlf = true;
        break;
      case kProcess:
        o.processes = true;
        break;
      case kPid: {
        std::int64_t pid = 0;
        if (ReadNumber(value, pid) != Number::kRead || pid <= 0 ||
            pid > std::numeric_limits<int>::max()) {
          return fail(Substitute(Translate("tarvelin-cli",
                                           "параметр --pid требует номер процесса, целое число "
                                           "от 1 до %1, а не '%2'"),
                                 {std::to_string(std::numeric_limits<int>::max()), value}));
        }
        o.programs.pid = static_cast<int>(pid);
        break;
      }
      case kProgramName:
        if (value.empty()) return fail(Needs(name, ValueOf(id)));
        o.programs.name = value;
        break;
      case kRemoteHelper:
        if (value.empty()) return fail(Needs(name, ValueOf(id)));
        o.remoteHelper = value;
        break;
      case kStats:
        o.statsSeconds = 0;
        if (optarg != nullptr && (ReadNumber(value, o.statsSeconds) != Number::kRead ||
                                  o.statsSeconds <= 0 || o.statsSeconds > kMaxStatsSeconds)) {
          return fail(Substitute(Translate("tarvelin-cli",
                                           "параметр --stats=СЕКУНДЫ требует число секунд от 1 "
                                           "до %1, а не '%2'"),
                                 {std::to_string(kMaxStatsSeconds), value}));
        }
        break;
      case kIpv4Only:
      case kIpv6Only:
        if (o.families != IpFamilies::kBoth) {
          return fail(CannotCombine(name, id == kIpv4Only ? "-6" : "-4"));
        }
        o.families = id == kIpv4Only ? IpFamilies::kIpv4Only : IpFamilies::kIpv6Only;
        break;
      case kConnections:
        o.connections = true;
        break;
      case kListInterfaces:
        o.listInterfaces = true;
        break;
      case kNoPromiscuous:
        o.promiscuous = false;
        break;
      case kHelp:
        line.help = true;
        break;
      case kVersion:
        line.version = true;
        break;
      case kOutgoing:
        if (!chooseFilter("--outgoing", FilterMode::kOutgoing)) {
          return fail(CannotCombine(name, filterOption));
        }
        o.filter.localIP = value;
        break;
      case kFrom:
      case kTo:
        if (!chooseFilter(id == kFrom ? "--from" : "--to", FilterMode::kFromTo)) {
          return fail(CannotCombine(name, filterOption));
        }
        (id == kFrom ? fromGiven : toGiven) = true;
        (id == kFrom ? o.filter.from : o.filter.to) = value;
        break;
      case kBetween:
        if (!chooseFilter("--between", FilterMode::kBetween)) {
          return fail(CannotCombine(name, filterOption));
        }
        // Its second address is the next argument, whatever it is.
        if (optind >= argc) return fail(Needs(name, ValueOf(id)));
        o.filter.first = value;
        o.filter.second = argv[optind++];
        break;
    }
  }
  // The words after the options: the capture filter expression.
  for (int i = optind; i < argc; ++i) {
    if (!o.expression.empty()) o.expression += ' ';
    o.expression += argv[i];
  }

  if (line.help || line.version) return line;
  if (fromGiven != toGiven) {
    return fail(fromGiven ? Translate("tarvelin-cli", "--from требует --to")
                          : Translate("tarvelin-cli", "--to требует --from"));
  }
  const int sources = !o.readFile.empty() + o.live + o.connections + o.listInterfaces;
  if (sources == 0) {
    return fail(Translate("tarvelin-cli", "укажите, что читать: -r ФАЙЛ, -i или --connections"));
  }
  if (sources > 1 && o.listInterfaces) {
    return fail(CannotCombine("-D", !o.readFile.empty() ? "-r" : o.live ? "-i" : "--connections"));
  }
  if (sources > 1) return fail(Translate("tarvelin-cli", "-r, -i и --connections нельзя сочетать"));
  const unsigned mode = o.listInterfaces ? kListMode
                        : o.connections  ? kConnectionsMode
                        : o.live         ? kLiveMode
                                         : kFileMode;
  for (const OptionEntry& entry : kOptionEntries) {
    if (seen.count(entry.id) != 0 && entry.modes != kAnyMode && (entry.modes & mode) == 0) {
      return fail(ModesText(NameOf(entry), entry.modes));
    }
  }
  if (!o.expression.empty() && (mode == kConnectionsMode || mode == kListMode)) {
    return fail(Substitute(
        Translate("tarvelin-cli", "выражение фильтра '%1' используется только с -i или -r"),
        {o.expression}));
  }

  // A capture on another computer: its address read here, so that a fault in
  // it is told before anything starts.
  if (o.live && IsRemoteTarget(o.liveTarget)) {
    RemoteTargetProblem problem = RemoteTargetProblem::kNone;
    ParseRemoteTarget(o.liveTarget, &problem);
    const char* why = RemoteTargetProblemReason(problem);
    if (why) {
      return fail(Substitute(Translate("tarvelin-cli", RemoteTargetRefusal()),
                             {o.liveTarget, Translate("tarvelin-cli", why)}));
    }
    // The sockets that name a datagram's program are this computer's.
    if (o.processes) return fail(CannotCombine("--process", "-i ssh://"));
    if (o.programs.pid) return fail(CannotCombine("--pid", "-i ssh://"));
    if (o.programs.name) return fail(CannotCombine("--pname", "-i ssh://"));
  } else if (!o.remoteHelper.empty()) {
    return fail(Translate("tarvelin-cli", "--remote-helper используется только с -i ssh://…"));
  }

  // A pcap file on standard output is for a program or a file, not for a terminal.
  if (o.writeFile == kStandardOutputPath && isatty(STDOUT_FILENO) != 0) {
    return fail(Translate("tarvelin-cli",
                          "-w - пишет файл захвата в стандартный вывод, а это терминал; "
                          "направьте вывод в файл или канал"));
  }

  // An address no report can match is compared all the same, as the window does.
  std::vector<std::string> addresses;
  switch (o.filter.mode) {
    case FilterMode::kAll:
      break;
    case FilterMode::kOutgoing:
      addresses = {o.filter.localIP};
      break;
    case FilterMode::kFromTo:
      addresses = {o.filter.from, o.filter.to};
      break;
    case FilterMode::kBetween:
      addresses = {o.filter.first, o.filter.second};
      break;
  }
  for (const std::string& address : addresses) {
    if (AddressCanMatch(address)) continue;
    line.warnings.push_back(
        Substitute(Translate("tarvelin-cli",
                             "'%1' — не адрес IPv4 вида 10.0.0.1: он сравнивается так, как "
                             "написан, и не совпадёт ни с одним отчётом"),
                   {address}));
  }
  return line;
}

}  // namespace tarvelin::cli
