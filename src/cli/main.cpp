// SPDX-License-Identifier: GPL-2.0-or-later

#include <clocale>
#include <cstdio>
#include <string>

#include "cli/commands.h"
#include "cli/options.h"
#include "cli/output.h"
#include "platform/interrupt_signal.h"
#include "platform/translation.h"

namespace {

using namespace tarvelin;
using namespace tarvelin::cli;

// Writes the text that --help or --version asked for.
int PrintText(const std::string& text) {
  return PrintToStandardOutput(
      text, Translate("tarvelin-cli", "не удаётся записать в стандартный вывод: %1"));
}

int Run(int argc, char** argv) {
  const CommandLine line = ParseCommandLine(argc, argv);
  if (line.help) return PrintText(Usage());
  if (line.version) return PrintText(Version());
  if (!line.error.empty()) {
    Tell(line.error);
    Tell(Translate("tarvelin-cli", "Подробнее: 'tarvelin-cli --help'."));
    return 2;
  }
  for (const std::string& warning : line.warnings) Tell(warning);
  const Options& options = line.options;
  if (options.connections) return RunConnections(options);
  if (options.listInterfaces) return RunListInterfaces(options);
  // Ctrl-C ends a capture after its last report, and a reader that goes
  // away ends it too: both are seen where the program can end in order.
  CatchInterruptSignals();
  if (options.live) return RunLive(options);
  return RunFile(options);
}

}  // namespace

int main(int argc, char** argv) {
  // English unless the user's language is Russian, the C locale included:
  // the convention of command-line tools. The system's texts (those libpcap
  // passes on too) in the same language: the user's locale for Russian, the
  // system's own English otherwise, so that no message mixes two languages.
  const tarvelin::Language language = tarvelin::LanguageOfLocale(
      tarvelin::UiLanguageFromEnvironment(), tarvelin::Language::kEnglish);
  tarvelin::SetProgramLanguage(language);
  std::setlocale(LC_CTYPE, "");
  std::setlocale(LC_MESSAGES, language == tarvelin::Language::kRussian ? "" : "C");
  // A write to a reader that has gone away fails rather than ending the
  // program at once; it ends the same way once all is cleaned up.
  tarvelin::IgnoreBrokenPipe();
  const int status = Run(argc, argv);
  if (status == tarvelin::cli::kReaderGone) tarvelin::EndByBrokenPipe();
  return status;
}
