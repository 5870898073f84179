// SPDX-License-Identifier: GPL-2.0-or-later
// The windows' language, chosen by the environment as the program starts:
// every caption in Russian or in English, and tarvelin-cli choosing as the
// windows do.
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/cli_run.h"

namespace {

using tarvelin::test::Quoted;
using tarvelin::test::RunCommand;

// Runs the probe with `mode` in an environment whose language variables are
// only `variables` ("LANG=C.UTF-8 LANGUAGE=en"); everything else is kept.
std::string Probe(const std::string& mode, const std::string& variables) {
  const tarvelin::test::Run run =
      RunCommand("env -u LANGUAGE -u LC_ALL -u LC_MESSAGES -u LANG QT_QPA_PLATFORM=offscreen " +
                 variables + " " + Quoted(TARVELIN_WINDOW_TEXTS_PROBE) + " " + mode);
  EXPECT_EQ(run.status, 0) << variables;
  return run.output;
}

std::map<std::string, std::string> Texts(const std::string& variables) {
  std::map<std::string, std::string> texts;
  const std::string output = Probe("texts", variables);
  std::size_t start = 0;
  while (start < output.size()) {
    const std::size_t end = output.find('\n', start);
    const std::string line = output.substr(start, end - start);
    start = end == std::string::npos ? output.size() : end + 1;
    const std::size_t tab = line.find('\t');
    if (tab != std::string::npos) texts[line.substr(0, tab)] += line.substr(tab + 1);
  }
  return texts;
}

struct Caption {
  const char* name;
  const char* russian;
  const char* english;
};

// The captions of the controls, as the program is specified to show them and
// as the catalogue gives them in English.
const Caption kCaptions[] = {
    {"Form1:Form1.windowTitle", "Tarvelin", "Tarvelin"},
    {"Form1:StaticText1.text", "Tarvelin", "Tarvelin"},
    {"Form1:Button1.text", "Cписок процессов", "Process list"},
    {"Form1:BitBtn10.text", "Помощь", "Help"},
    {"Form1:BitBtn11.text", "Информация", "Information"},
    {"Form1:BitBtn12.text", "&Выход", "E&xit"},
    {"Form1:ListView1.header0", "Процесс", "Process"},
    {"Form1:ListView1.header1", "Протокол", "Protocol"},
    {"Form1:ListView1.header2", "Локал.порт", "Local port"},
    {"Form1:ListView1.header3", "Удал.порт", "Remote port"},
    {"Form1:ListView1.header4", "Удал.адрес", "Remote address"},
    {"Form1:ListView1.header5", "Состояние", "State"},
    {"Form1:ListView1.row0.5", "Слушает", "Listening"},
    {"Form1:GroupBox1.title", "Параметры сканирования", "Scan parameters"},
    {"Form1:RadioButton1.text", "Все пакеты", "All packets"},
    {"Form1:RadioButton2.text", "Мои исходящие пакеты ", "My outgoing packets "},
    {"Form1:RadioButton3.text", "Пакеты с  IP ", "Packets from IP "},
    {"Form1:Label2.text", "на IP ", "to IP "},
    {"Form1:RadioButton5.text", "Пакеты между ", "Packets between "},
    {"Form1:Label6.text", "и", "and"},
    {"Form1:GroupBox4.title", "Сохранение", "Saving"},
    {"Form1:CheckBox1.text", "Писать пакеты в ~/KVR.log", "Write packets to ~/KVR.log"},
    {"Form1:CheckBox3.text", "Заголовок IP", "IP header"},
    {"Form1:CheckBox4.text", "Заголовок ТСР", "TCP header"},
    {"Form1:GroupBox5.title", "Отображение", "Display"},
    {"Form1:CheckBox2.text", "Показывать пакеты в окне", "Show packets in the window"},
    {"Form1:GroupBox2.title", "Общие итоги", "Totals"},
    {"Form1:Label3.text", "Время скан-я (сек)", "Scan time (s)"},
    {"Form1:Label4.text", "Общий трафик (байт)", "Total traffic (bytes)"},
    {"Form1:BitBtn6.text", "Старт", "Start"},
    {"Form1:BitBtn8.text", "Границы", "Bounds"},
    {"Form1:BitBtn9.text", "Очистить", "Clear"},
    {"Form1:StatusPanel0.text", "Мой компьютер: ", "My computer: "},
    {"Form1:StatusPanel2.text", "IP", "IP"},
    {"Form1:FindCase.text", "Учитывать регистр", "Match case"},
    {"Form1:FindUp.toolTip", "Найти выше", "Find previous"},
    {"Form1:FindDown.toolTip", "Найти ниже", "Find next"},
    {"Form1:FindClose.toolTip", "Закрыть поиск", "Close search"},
    {"Form1:RichEdit1.menu", "КопироватьВыделить всёНайти…Найти далееСохранить пакеты…",
     "CopySelect AllFind…Find NextSave Packets…"},
    {"Form1:message0", "Нет списка процессов! Нажмите кнопку <Выдать>",
     "No process list! Press the <Process list> button"},
    {"Form1:message1", "Нет помеченного процесса!", "No process is selected!"},
    {"Form1:ErrorReport", "Ошибка: Operation not permitted", "Error: Operation not permitted"},
    {"Form1:noInterfaces",
     "Сетевые интерфейсы не обнаружены.\\r\\nПродолжение работы программы не возможно.",
     "No network interfaces were found.\\r\\nThe program cannot go on working."},
    {"Form3:Form3.windowTitle", "Помощь", "Help"},
    {"Form3:GroupBox1.title", "Краткое руководство по работе с программой",
     "A short guide to the program"},
    {"Form3:BitBtn1.text", "Закрыть", "Close"},
    {"Form4:Form4.windowTitle", "Информация", "Information"},
    {"Form4:Label3.text", "Версия 1.1", "Version 1.1"},
    {"Form4:Label7.text", "Сайт программы:", "Program's web site:"},
};

bool HasCyrillic(const std::string& text) {
  // Cyrillic letters are U+0400 to U+04FF: lead bytes D0 to D3 in UTF-8.
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0xD0 && byte <= 0xD3) return true;
  }
  return false;
}

TEST(WindowLanguage, CaptionsFollowTheEnvironment) {
  struct Case {
    const char* variables;
    bool english;
  } cases[] = {
      {"LANG=C.UTF-8", false},
      {"LANG=ru_RU.UTF-8", false},
      {"LANGUAGE=en LANG=C.UTF-8", true},
      {"LANGUAGE=en LANG=ru_RU.UTF-8", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.variables);
    const auto texts = Texts(c.variables);
    for (const Caption& caption : kCaptions) {
      const auto found = texts.find(caption.name);
      ASSERT_NE(found, texts.end()) << caption.name;
      EXPECT_EQ(found->second, c.english ? caption.english : caption.russian) << caption.name;
    }
    if (!c.english) continue;
    // Nothing that the windows show is left in Russian.
    for (const auto& [name, text] : texts) EXPECT_FALSE(HasCyrillic(text)) << name << ": " << text;
  }
}

// The windows read the UI languages through Qt, tarvelin-cli reads the
// environment itself: both come to the same language.
TEST(WindowLanguage, TheCliChoosesAsTheWindows) {
  struct Case {
    const char* variables;
    const char* language;
  } cases[] = {
      {"", "ru"},  // no locale at all: C
      {"LANG=C", "ru"},
      {"LANG=C.UTF-8", "ru"},
      {"LANG=POSIX", "ru"},
      {"LANG=ru_RU.UTF-8", "ru"},
      {"LANG=ru_UA.KOI8-U", "ru"},
      {"LANG=en_US.UTF-8", "en"},
      {"LANG=de_DE.UTF-8", "en"},
      {"LANG=uk_UA.UTF-8", "en"},
      {"LANG=rue_UA.UTF-8", "en"},  // Rusyn, not Russian
      {"LANGUAGE=en LANG=ru_RU.UTF-8", "en"},
      {"LANGUAGE=en LANG=C.UTF-8", "en"},
      {"LANGUAGE=ru LANG=en_US.UTF-8", "ru"},
      {"LANGUAGE=de:ru LANG=ru_RU.UTF-8", "en"},  // the first choice decides
      {"LANGUAGE=ru:en LANG=C", "ru"},
      {"LANGUAGE=:en LANG=ru_RU.UTF-8", "ru"},  // an empty entry: the locale
      {"LANGUAGE=:en LANG=C", "en"},
      {"LANGUAGE=C LANG=en_US.UTF-8", "ru"},
      {"LC_ALL=C LANG=en_US.UTF-8", "ru"},
      {"LC_ALL=en_US.UTF-8 LANG=ru_RU.UTF-8", "en"},
      {"LC_MESSAGES=ru_RU.UTF-8 LANG=en_US.UTF-8", "ru"},
      {"LC_MESSAGES=en_GB.UTF-8 LANG=ru_RU.UTF-8", "en"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.variables);
    const std::string language = c.language;
    EXPECT_EQ(Probe("language", c.variables), "window " + language + "\ncli " + language + "\n");
  }
}

}  // namespace
