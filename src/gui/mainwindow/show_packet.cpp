// SPDX-License-Identifier: GPL-2.0-or-later

#include "gui/mainwindow/show_packet.h"

#include <string>
#include <string_view>

#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QRadioButton>

#include "core/filter.h"
#include "core/log_format.h"
#include "gui/mainwindow/form1.h"
#include "gui/packet_pane/text_pane.h"
#include "platform/charset.h"
#include "platform/local_time.h"

namespace tarvelin {

LogWriteError::LogWriteError(int error)
    : std::runtime_error("the packet log could not be written: " + IoErrorMessage(error)) {}

FilterSettings ReadFilterSettings(const TForm1& form) {
  FilterSettings settings;
  // The blocks are tested in this order; exactly one button is checked.
  if (form.RadioButton2->isChecked()) {
    settings.mode = FilterMode::kOutgoing;
  } else if (form.RadioButton3->isChecked()) {
    settings.mode = FilterMode::kFromTo;
  } else if (form.RadioButton5->isChecked()) {
    settings.mode = FilterMode::kBetween;
  } else if (form.RadioButton1->isChecked()) {
    settings.mode = FilterMode::kAll;
  } else {
    settings.display = false;  // no mode checked: nothing is shown
  }
  settings.display = settings.display && form.CheckBox2->isChecked();
  if (form.CaptureRemote()) {
    // The other computer's addresses, none until its helper has told them
    // (and none at all with tcpdump there, which tells none).
    settings.remoteIpv4.emplace();
    if (auto remote = form.RemoteAddresses()) {
      settings.remoteIpv4 = std::move(remote->ipv4);
      settings.ownIpv6 = std::move(remote->ipv6);
    }
  } else {
    settings.localIP = form.Edit1->text().toStdString();
    settings.ownIpv6 = form.OwnIpv6Addresses();
  }
  settings.from = form.Edit2->text().toStdString();
  settings.to = form.Edit3->text().toStdString();
  settings.first = form.Edit7->text().toStdString();
  settings.second = form.Edit8->text().toStdString();
  return settings;
}

void ShowPacket(TForm1& form, TSnifferThread& thread) {
  // A capture that ended by a failure says so whatever the filter: the
  // window goes back to Idle, and this is the only word of why.
  const ShowDecision decision =
      thread.EndedByFailure()
          ? ShowDecision::kReport
          : DecideShow(ReadFilterSettings(form), thread.texts.FSourceIP, thread.texts.FDestIP);
  if (decision == ShowDecision::kHide) return;
  // The program filter, on top of the address filter: the datagrams of other
  // programs, and those whose program is not known, are not shown. A failure's
  // report is no datagram's.
  if (const ProcessFilter& programs = form.ProgramFilter();
      programs.Active() && !thread.Failure()) {
    const CapturedFrame* frame = thread.Frame();
    if (!programs.Matches(frame != nullptr ? frame->process : std::string_view())) return;
  }
  // The host filter, on top of both: a datagram from the host or to it.
  if (const std::string& host = form.HostFilter(); !host.empty() && !thread.Failure() &&
                                                   !AddressMatch(thread.texts.FSourceIP, host) &&
                                                   !AddressMatch(thread.texts.FDestIP, host)) {
    return;
  }

  // On a line of its own, after what the pane holds; an error report with its
  // first word in the window's language.
  const std::string errorReport =
      thread.Failure() ? WindowErrorReport(thread.texts.FPacketText) : std::string();
  const std::string& report = thread.Failure() ? errorReport : thread.texts.FPacketText;
  if (decision == ShowDecision::kHeaderAndReport) {
    form.RichEdit1->appendUtf8({"\r\n", thread.texts.FIPHeaderText, "\r\n", report});
  } else {
    form.RichEdit1->appendUtf8({"\r\n", report});
  }
  form.FrameShown(thread.Frame());

  LogPacket(form, thread);
}

std::string WindowErrorReport(const std::string& report) {
  if (!report.starts_with(kErrorReportPrefix)) return report;
  return QCoreApplication::translate("ErrorReport", "Ошибка: ").toStdString() +
         report.substr(kErrorReportPrefix.size());
}

void LogPacket(TForm1& form, TSnifferThread& thread) {
  if (!form.CheckBox1->isChecked()) return;
  ReportTexts errorTexts;  // an error report, as the window shows it
  if (thread.Failure()) {
    errorTexts = thread.texts;
    errorTexts.FPacketText = WindowErrorReport(thread.texts.FPacketText);
  }
  const auto texts = LoggedTexts(thread.Failure() ? errorTexts : thread.texts,
                                 form.CheckBox3->isChecked(), form.CheckBox4->isChecked());
  for (const auto text : texts) {
    // Each entry reads the clock anew.
    const std::string entry = Utf8ToWindows1251(LogEntry(TimeOfDayNow(), text));
    if (const int error = thread.FLogFile.Write(entry); error != 0) throw LogWriteError(error);
  }
}

}  // namespace tarvelin
