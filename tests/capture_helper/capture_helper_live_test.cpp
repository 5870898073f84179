// SPDX-License-Identifier: GPL-2.0-or-later
// tarvelin-capture capturing in network namespaces made here: run as nobody
// from a copy that holds cap_net_raw alone (promiscuous, exact counts); with
// its output unread while a burst overflows its buffers (the kernel's drops
// are told all the same); on an interface whose name holds bytes outside
// ASCII; ended by the end of its standard input. Root only; traffic stays
// inside the namespaces.

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <set>
#include <signal.h>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/capture_helper_protocol.h"
#include "support/helper_copy.h"
#include "support/helper_process.h"
#include "support/netns.h"
#include "support/udp_sender.h"

namespace tarvelin {
namespace {

using Helper = testing::HelperProcess;

constexpr int kProbePort = 9;
constexpr int kCountedPort = 7777;

// The UDP datagrams to `port` in a pcap stream of Ethernet frames.
int CountUdpTo(const std::string& stream, int port) {
  const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(stream[at]); };
  const auto le32 = [&](std::size_t at) {
    return std::uint32_t(byte(at)) | std::uint32_t(byte(at + 1)) << 8 |
           std::uint32_t(byte(at + 2)) << 16 | std::uint32_t(byte(at + 3)) << 24;
  };
  int count = 0;
  for (std::size_t at = 24; at + 16 <= stream.size();) {
    const std::size_t length = le32(at + 8);
    const std::size_t frame = at + 16;
    if (frame + length > stream.size()) break;
    at = frame + length;
    if (length < 14 + 20 + 8 || byte(frame + 12) != 0x08 || byte(frame + 13) != 0x00) continue;
    const std::size_t ip = frame + 14;
    const std::size_t udp = ip + (byte(ip) & 0x0f) * 4u;
    if (byte(ip + 9) != 17 || udp + 8 > frame + length) continue;
    if ((byte(udp + 2) << 8 | byte(udp + 3)) == port) ++count;
  }
  return count;
}

// What a command run here prints.
std::string CommandOutput(const std::string& command) {
  std::string text;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return text;
  std::array<char, 4096> chunk;
  for (std::size_t n; (n = fread(chunk.data(), 1, chunk.size(), pipe.get())) > 0;) {
    text.append(chunk.data(), n);
  }
  return text;
}

class CaptureHelperLive : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::IsRoot()) GTEST_SKIP() << "namespaces and capturing need root (CI runs as root)";
  }
  // Reads the helper's lines until its ready line; the interface it names.
  static std::optional<std::string> Ready(Helper& helper) {
    std::string name;
    if (!helper.WaitForLine([&](const std::string& line) {
          const auto read = helper_protocol::ParseLine(line);
          name = read.text;
          return read.kind == helper_protocol::Line::kReadyLine;
        })) {
      return std::nullopt;
    }
    return name;
  }
};

// The least right is enough: nobody, with a copy that holds cap_net_raw and
// nothing else, captures with the interface in promiscuous mode, exactly the
// datagrams sent.
TEST_F(CaptureHelperLive, CapNetRawAloneCapturesPromiscuously) {
  testing::VethPair net("tvcl" + std::to_string(getpid() % 10000), 219);
  ASSERT_TRUE(net.ok()) << "could not set up the network namespaces";
  testing::HelperCopy copy(TARVELIN_CAPTURE_HELPER_PATH, /*capable=*/true);
  ASSERT_TRUE(copy.ok()) << "setcap failed";
  EXPECT_EQ(CommandOutput("getcap " + copy.helper()), copy.helper() + " cap_net_raw=ep\n");
  constexpr int kDatagrams = 100;
  std::optional<Helper> helper;
  std::optional<std::string> name;
  std::string link;
  net.InA([&] {
    Helper::Launch launch;
    launch.program = copy.helper();
    launch.asNobody = true;
    helper.emplace(std::vector<std::string>{"--address", net.addressA()}, launch);
    name = Ready(*helper);
    if (name) link = CommandOutput("ip -d link show dev " + *name);
  });
  ASSERT_TRUE(name) << helper->Messages();
  EXPECT_NE(link.find(" promiscuity 1 "), std::string::npos) << link;
  net.InB([&] {
    testing::UdpSender sender(net.addressA());
    // The first datagram waits for the peer's link address; once it is
    // seen, the counted ones follow.
    sender.Send(kProbePort);
    helper->Output([](const std::string& s) { return CountUdpTo(s, kProbePort) > 0; });
    for (int i = 0; i < kDatagrams; ++i) sender.Send(kCountedPort);
  });
  helper->Output([](const std::string& s) { return CountUdpTo(s, kCountedPort) >= kDatagrams; });
  helper->Signal(SIGTERM);
  EXPECT_EQ(helper->Wait(), 0) << helper->Messages();
  const std::string& stream = helper->Output([](const std::string&) { return false; });
  EXPECT_EQ(CountUdpTo(stream, kProbePort), 1);
  EXPECT_EQ(CountUdpTo(stream, kCountedPort), kDatagrams);
}

// While nobody reads its output, the helper goes on telling the kernel's
// counts: a burst larger than the pipe, its own buffer and a 1 MiB kernel
// buffer together shows as drops before a byte more of the stream is read;
// and it still ends on SIGTERM.
TEST_F(CaptureHelperLive, TellsDropsWhileItsOutputIsBlocked) {
  testing::VethPair net("tvcb" + std::to_string(getpid() % 10000), 220);
  ASSERT_TRUE(net.ok()) << "could not set up the network namespaces";
  std::optional<Helper> helper;
  std::optional<std::string> name;
  net.InA([&] {
    helper.emplace(std::vector<std::string>{"--address", net.addressA(), "--buffer", "1024"});
    name = Ready(*helper);
  });
  ASSERT_TRUE(name) << helper->Messages();
  // 5,000 datagrams of 1,400 bytes: some 7 MB, against about 1.4 MB that the
  // kernel buffer, the pipe and the helper's own buffer hold.
  net.InB([&] {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(kCountedPort);
    inet_pton(AF_INET, net.addressA().c_str(), &to.sin_addr);
    const std::vector<char> payload(1400, 'x');
    for (int i = 0; i < 5000; ++i) {
      sendto(fd, payload.data(), payload.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
    ::close(fd);
  });
  std::string counts;
  EXPECT_TRUE(helper->WaitForLine([&](const std::string& line) {
    const auto read = helper_protocol::ParseLine(line);
    counts = line;
    return read.kind == helper_protocol::Line::kCountsLine && read.dropped > 0;
  })) << "last: "
      << counts;
  // Still unread, it ends on SIGTERM with its final counts.
  helper->Signal(SIGTERM);
  EXPECT_EQ(helper->Wait(), 0);
  const std::string messages = helper->Messages();
  const auto last = messages.rfind('\n', messages.size() - 2);
  EXPECT_EQ(messages.compare(last + 1, 7, "counts "), 0) << messages;
}

// An interface name the kernel allows with bytes outside ASCII (and one a
// terminal would act on): captured on, and named escaped.
TEST_F(CaptureHelperLive, NameWithBytesOutsideAscii) {
  testing::VethPair net("tvcn" + std::to_string(getpid() % 10000), 221);
  ASSERT_TRUE(net.ok()) << "could not set up the network namespaces";
  const std::string named = "tvl\xc3\xa9\x1b" + std::to_string(getpid() % 1000);
  std::optional<Helper> helper;
  std::optional<std::string> name;
  net.InA([&] {
    ASSERT_EQ(testing::Run("ip link add '" + named + "' type veth peer name tvlpeer"), 0);
    ASSERT_EQ(testing::Run("ip link set '" + named + "' up"), 0);
    ASSERT_EQ(testing::Run("ip link set tvlpeer up"), 0);
    helper.emplace(std::vector<std::string>{"--interface", named, "--buffer", "1024"});
    name = Ready(*helper);
  });
  ASSERT_TRUE(helper);
  ASSERT_TRUE(name) << helper->Messages();
  EXPECT_EQ(*name, "tvl\\xc3\\xa9\\x1b" + std::to_string(getpid() % 1000));
  helper->CloseOutput();
  EXPECT_EQ(helper->Wait(), 0) << helper->Messages();
}

// A caller that is gone while its helper captures on a quiet interface, with
// the helper's output still open (as an SSH channel's stays with the server
// that holds it): the end of standard input, a pipe or a socket, ends the
// capture. Standard input that is /dev/null, as every other test gives, is no
// channel: those helpers capture on until told otherwise.
TEST_F(CaptureHelperLive, EndsWhenItsCallersChannelCloses) {
  for (const bool socket : {false, true}) {
    SCOPED_TRACE(socket ? "a socket" : "a pipe");
    testing::VethPair net("tvci" + std::to_string(getpid() % 10000), 222);
    ASSERT_TRUE(net.ok()) << "could not set up the network namespaces";
    int channel[2] = {-1, -1};
    ASSERT_EQ(socket ? socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, channel)
                     : pipe2(channel, O_CLOEXEC),
              0);
    // The pipe's read end, the socket's either end, goes to the helper.
    const int helperEnd = channel[0];
    const int callerEnd = channel[1];
    std::optional<Helper> helper;
    std::optional<std::string> name;
    net.InA([&] {
      Helper::Launch launch;
      launch.input = helperEnd;
      helper.emplace(std::vector<std::string>{"--address", net.addressA()}, launch);
      name = Ready(*helper);
    });
    ::close(helperEnd);
    ASSERT_TRUE(name) << helper->Messages();
    // What the caller writes before its end is read and dropped.
    ASSERT_EQ(::write(callerEnd, "x\n", 2), 2);
    ::close(callerEnd);
    EXPECT_EQ(helper->Wait(), 0) << helper->Messages();
  }
}

// Before its ready line the helper tells the addresses of the interface it
// captures on, each on a line of its own: those of that interface alone, of
// every interface for "any".
TEST_F(CaptureHelperLive, TellsTheInterfaceAddressesBeforeReady) {
  const std::string prefix = "tvca" + std::to_string(getpid() % 10000);
  testing::VethPair net(prefix, 224);
  ASSERT_TRUE(net.ok()) << "could not set up the network namespaces";
  const std::string second = "10.224.0.9";
  ASSERT_EQ(testing::Run("ip -n " + prefix + "a addr add " + second + "/24 dev tv" +
                         std::to_string(getpid() % 100000) + "a"),
            0);
  struct Case {
    std::vector<std::string> args;
    std::set<std::string> addresses;
  };
  const std::vector<Case> cases = {
      {{"--address", net.addressA()}, {net.addressA(), second}},
      {{"--interface", "lo"}, {"127.0.0.1"}},
      {{"--interface", "any"}, {"127.0.0.1", net.addressA(), second}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    std::optional<Helper> helper;
    std::set<std::string> told;
    int afterReady = 0;
    bool ready = false;
    net.InA([&] {
      helper.emplace(c.args);
      ready = helper->WaitForLine([&](const std::string& line) {
        const auto read = helper_protocol::ParseLine(line);
        if (read.kind == helper_protocol::Line::kAddressLine) told.insert(read.text);
        return read.kind == helper_protocol::Line::kReadyLine;
      });
    });
    ASSERT_TRUE(ready) << helper->Messages();
    helper->Signal(SIGTERM);
    EXPECT_EQ(helper->Wait(), 0) << helper->Messages();
    helper->WaitForLine([&](const std::string& line) {
      afterReady += helper_protocol::ParseLine(line).kind == helper_protocol::Line::kAddressLine;
      return false;
    });
    EXPECT_EQ(told, c.addresses) << helper->Messages();
    EXPECT_EQ(afterReady, 0) << helper->Messages();
  }
}

}  // namespace
}  // namespace tarvelin
