// SPDX-License-Identifier: GPL-2.0-or-later
// Set-up failures of the live source that need no right to capture.

#include <cerrno>

#include <gtest/gtest.h>

#include "core/report.h"
#include "platform/interfaces.h"
#include "platform/local_address.h"
#include "platform/system_error.h"
#include "support/capture_run.h"
#include "support/live_source.h"

namespace tarvelin {
namespace {

// A bound address that no interface carries, the empty address and text that
// is no address all give one EADDRNOTAVAIL report, and nothing else.
TEST(LiveSourceErrors, AddressNoInterfaceCarries) {
  for (const char* address : {"192.0.2.222", "", "not an address", "10.0.0.300"}) {
    SCOPED_TRACE(address);
    testing::CaptureRun run(address, 5);
    run.Start(std::make_unique<LiveSource>());
    ASSERT_TRUE(run.ServeUntilEnded());
    ASSERT_EQ(run.reports.size(), 1u);
    EXPECT_EQ(run.reports[0].FPacketText, ErrorReport(SystemErrorDescription(EADDRNOTAVAIL)));
    EXPECT_EQ(run.reports[0].FSourceIP, "");
    EXPECT_EQ(run.shared.FPacketCount.load(), 5);
  }
}

TEST(InterfaceForAddress, LoopbackNetworkMapsToTheLoopbackInterface) {
  std::string loopback;
  for (const auto& entry : ListInterfaceAddresses()) {
    if (entry.loopback) loopback = entry.name;
  }
  if (loopback.empty()) GTEST_SKIP() << "no loopback interface here";
  EXPECT_EQ(InterfaceForAddress("127.0.0.1"), loopback);
  EXPECT_EQ(InterfaceForAddress("127.0.1.1"), loopback);
  EXPECT_EQ(InterfaceForAddress("192.0.2.222"), std::nullopt);
  EXPECT_EQ(InterfaceForAddress(""), std::nullopt);
}

// Interrupt before and after Close, and Close twice, are harmless.
TEST(LiveSourceErrors, InterruptAndCloseWithoutOpen) {
  LiveSource source;
  source.Interrupt();
  auto buffer = std::make_unique<ReceiveBuffer>();
  EXPECT_EQ(source.Receive(*buffer), DatagramSource::kEndOfSource);
  source.Close();
  source.Close();
  source.Interrupt();
}

}  // namespace
}  // namespace tarvelin
