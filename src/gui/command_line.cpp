// SPDX-License-Identifier: GPL-2.0-or-later

#include "gui/command_line.h"

#include <memory>
#include <optional>
#include <utility>

#include <QCoreApplication>

#include "capture/capture_filter.h"
#include "capture/capture_target.h"
#include "core/remote_command.h"
#include "gui/program_info.h"
#include "platform/interfaces.h"

namespace tarvelin {

namespace {

// A text of the command line's, translated, with its argument filled in.
std::string Text(const QString& translated, const std::string& argument = std::string()) {
  return (argument.empty() ? translated : translated.arg(QString::fromStdString(argument)))
      .toStdString();
}

}  // namespace

std::string WindowUsage() {
  return Text(QCoreApplication::translate(
      "WindowCommandLine",
      "Использование: tarvelin [-i АДРЕС|ИНТЕРФЕЙС] [ФАЙЛ]\n"
      "       tarvelin -i ssh://[ПОЛЬЗОВАТЕЛЬ@]КОМПЬЮТЕР[:ПОРТ][/ИНТЕРФЕЙС] [ФАЙЛ]\n"
      "\n"
      "Показывает каждую датаграмму IPv4 и IPv6 отчётом, захваченную на интерфейсе\n"
      "или прочитанную из файла.\n"
      "\n"
      "  -i АДРЕС|ИНТЕРФЕЙС    захватывать на интерфейсе, у которого есть АДРЕС, или на\n"
      "                        ИНТЕРФЕЙСЕ (по умолчанию: собственный адрес компьютера)\n"
      "  -i ssh://[ПОЛЬЗОВАТЕЛЬ@]КОМПЬЮТЕР[:ПОРТ][/ИНТЕРФЕЙС]\n"
      "                        захватывать на другом компьютере через ssh (вход без\n"
      "                        пароля; TARVELIN_SSH заменяет команду ssh), на его\n"
      "                        ИНТЕРФЕЙСЕ (по умолчанию: тот, по которому идёт сеанс SSH)\n"
      "  ФАЙЛ                  открыть при запуске файл захвата pcap или pcapng\n"
      "  -h, --help            вывести эту справку и завершиться\n"
      "  --version             вывести версию и завершиться\n"));
}

std::string WindowVersion() {
  return std::string("tarvelin ") + kProgramVersion + "\n" + LibpcapVersion() + "\n";
}

WindowCommandLine ParseWindowCommandLine(const std::vector<std::string>& arguments) {
  WindowCommandLine line;
  auto fail = [&line](std::string message) {
    if (line.error.empty()) line.error = std::move(message);
    return line;
  };
  bool targetGiven = false;
  bool optionsEnded = false;  // after "--" every argument is a file
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& arg = arguments[i];
    const bool option = !optionsEnded && arg.size() > 1 && arg[0] == '-';
    if (option && arg == "--") {
      optionsEnded = true;
    } else if (option && (arg == "-h" || arg == "--help")) {
      line.help = true;
    } else if (option && arg == "--version") {
      line.version = true;
    } else if (option && arg == "-i") {
      if (targetGiven)
        return fail(
            Text(QCoreApplication::translate("WindowCommandLine", "параметр -i указан дважды")));
      if (i + 1 >= arguments.size() || arguments[i + 1].empty()) {
        return fail(Text(QCoreApplication::translate("WindowCommandLine",
                                                     "параметр -i требует адрес или интерфейс")));
      }
      targetGiven = true;
      line.captureTarget = arguments[++i];
    } else if (option) {
      return fail(
          Text(QCoreApplication::translate("WindowCommandLine", "неизвестный параметр %1"), arg));
    } else if (!line.file.empty()) {
      return fail(Text(
          QCoreApplication::translate("WindowCommandLine",
                                      "лишний аргумент '%1': открывается один файл захвата за раз"),
          arg));
    } else if (arg.empty()) {
      return fail(
          Text(QCoreApplication::translate("WindowCommandLine", "пустое имя файла захвата")));
    } else {
      line.file = arg;
    }
  }
  return line;
}

std::string ApplyCaptureTarget(Form1Environment& env, const std::string& target,
                               const std::vector<NetworkInterface>& interfaces,
                               HelperSource::Options helper) {
  // Another computer's: read as tarvelin-cli reads it, and told in its words.
  if (IsRemoteTarget(target)) {
    RemoteTargetProblem problem = RemoteTargetProblem::kNone;
    env.remoteTarget = ParseRemoteTarget(target, &problem);
    if (!env.remoteTarget) {
      return QCoreApplication::translate("tarvelin-cli", RemoteTargetRefusal())
          .arg(QString::fromStdString(target),
               QCoreApplication::translate("tarvelin-cli", RemoteTargetProblemReason(problem)))
          .toStdString();
    }
    return std::string();
  }
  CaptureTarget found = ParseCaptureTarget(target);
  if (std::string problem = FindCaptureTarget(found, interfaces); !problem.empty()) return problem;
  env.getLocalIP = [address = found.bindAddress] { return address; };
  helper.interfaceName = found.interfaceName;
  env.sourceFactory = [helper]() -> std::unique_ptr<DatagramSource> {
    return std::make_unique<HelperSource>(helper);
  };
  // The interface list leaves loopback out; asked for, it is listed first, so
  // that a computer whose only interface it is can capture there too.
  const std::optional<std::string> chosen = found.interfaceName.empty()
                                                ? InterfaceForAddress(found.bindAddress, interfaces)
                                                : std::optional<std::string>(found.interfaceName);
  for (const NetworkInterface& interface : interfaces) {
    if (!chosen || interface.name != *chosen || !interface.loopback) continue;
    NetworkInterface listed = interface;
    listed.loopback = false;
    env.listInterfaces = [own = InterfaceList({listed}), others = std::move(env.listInterfaces)] {
      std::vector<InterfaceListItem> items = own;
      if (others) {
        for (InterfaceListItem& item : others()) items.push_back(std::move(item));
      }
      return items;
    };
    break;
  }
  // The interface asked for is the one whose IPv6 addresses are the computer's own.
  if (!found.interfaceName.empty()) {
    env.defaultIpv6Interface = nullptr;
    env.interfaceIpv6Addresses = [name = found.interfaceName](const std::string&) {
      return InterfaceIpv6Addresses(name);
    };
  }
  return std::string();
}

}  // namespace tarvelin
