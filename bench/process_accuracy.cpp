// SPDX-License-Identifier: GPL-2.0-or-later
// How often each datagram is given the program that really sent or received
// it, and what naming them costs a capture, side by side in one run:
//
// 1. Three programs of their own names (copies of tarvelin_accuracy_peer)
//    make TCP connections that live 0.1 s, 1 s and 10 s, and UDP exchanges,
//    over loopback and over a veth pair into a network namespace made for the
//    run, with a server of a fourth name. Both links are captured through
//    tarvelin-capture with the programs named (HelperSource's
//    attributeProcesses); each frame is also named by a socket table read
//    once a second and never on a miss (SocketOwners::Reread::kPeriodic).
//    Each program tells the ports of its sockets, so the right program of
//    every datagram is known: on the veth link the client's (the server is
//    in the other namespace); on loopback the sender's for TCP and the
//    client's for UDP (its socket is connected to the server's, which is not).
// 2. A flood of one-byte UDP datagrams across 1,000 connected pairs of
//    loopback sockets, captured with the programs named and without, in
//    turns: frames read per second, and this process's CPU time per frame.
//
//   process_accuracy [-v] [SECONDS]
//
// The accuracy part runs SECONDS (22 by default); -v lists every datagram
// named wrong (the program's name is the bench's own: no byte of it comes
// from the network).
//
// Needs root (for the namespace and the helper's capture) and `ip`. Removes
// every program, file and namespace it made.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <time.h>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "capture/helper_source.h"
#include "core/datagram_flow.h"
#include "core/link_layer.h"
#include "platform/socket_owners.h"

namespace {

using namespace tarvelin;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr const char* kVethAddress = "10.213.0.1";
constexpr const char* kPeerAddress = "10.213.0.2";

// Thrown to end the run; what was made is removed on the way out.
struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

[[noreturn]] void Fail(const std::string& what) { throw Failure(what); }

int Run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

// The copies of the peer program under their own names, in a folder of the
// run's own.
class Programs {
 public:
  Programs() {
    char pattern[] = "/tmp/tarvelin-accuracy-XXXXXX";
    if (mkdtemp(pattern) == nullptr) Fail(std::string("mkdtemp: ") + std::strerror(errno));
    folder_ = pattern;
    for (const char* name : {"acc-alpha", "acc-bravo", "acc-charlie", "acc-server", "acc-flood"}) {
      std::error_code error;
      fs::copy_file(TARVELIN_ACCURACY_PEER_PATH, folder_ / name, error);
      if (error) Fail(std::string("copy: ") + error.message());
    }
  }
  ~Programs() {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  Programs(const Programs&) = delete;
  Programs& operator=(const Programs&) = delete;
  std::string Path(const char* name) const { return (folder_ / name).string(); }

 private:
  fs::path folder_;
};

// The namespace and the veth pair into it, removed with the object.
class Namespace {
 public:
  Namespace()
      : name_("tarvelin-acc-" + std::to_string(getpid())),
        veth_("tvacc" + std::to_string(getpid() % 100000)) {
    Run("ip netns del " + name_);
    const bool ok =
        Run("ip netns add " + name_) == 0 &&
        Run("ip link add " + veth_ + " type veth peer name " + veth_ + "p netns " + name_) == 0 &&
        Run("sysctl -w net.ipv6.conf." + veth_ + ".disable_ipv6=1") == 0 &&
        Run("ip addr add " + std::string(kVethAddress) + "/24 dev " + veth_) == 0 &&
        Run("ip link set " + veth_ + " up") == 0 &&
        Run("ip netns exec " + name_ + " sysctl -w net.ipv6.conf.all.disable_ipv6=1") == 0 &&
        Run("ip -n " + name_ + " addr add " + kPeerAddress + "/24 dev " + veth_ + "p") == 0 &&
        Run("ip -n " + name_ + " link set " + veth_ + "p up") == 0 &&
        Run("ip -n " + name_ + " link set lo up") == 0;
    if (!ok) {
      Run("ip netns del " + name_);
      Fail("could not make the namespace and its veth pair (needs ip)");
    }
  }
  ~Namespace() { Run("ip netns del " + name_); }  // the pair goes with it
  Namespace(const Namespace&) = delete;
  Namespace& operator=(const Namespace&) = delete;
  const std::string& Name() const { return name_; }
  const std::string& Veth() const { return veth_; }

 private:
  std::string name_;
  std::string veth_;
};

// A peer program started with its standard input and output on pipes; in
// the namespace `ns` when given. Ends (stdin closed, then SIGKILL if need be)
// and is reaped with the object.
class Peer {
 public:
  Peer(const std::string& path, std::vector<std::string> arguments, const std::string& ns = {}) {
    int input[2];
    int output[2];
    if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0) Fail("pipe");
    // All made before fork(): other threads run, so the child allocates nothing.
    const std::string nsPath = ns.empty() ? std::string() : "/run/netns/" + ns;
    std::vector<char*> argv{const_cast<char*>(path.c_str())};
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ < 0) Fail("fork");
    if (pid_ == 0) {
      if (!nsPath.empty()) {
        const int target = open(nsPath.c_str(), O_RDONLY | O_CLOEXEC);
        if (target < 0 || setns(target, CLONE_NEWNET) != 0) _exit(120);
      }
      if (dup2(input[0], 0) < 0 || dup2(output[1], 1) < 0) _exit(121);
      execv(path.c_str(), argv.data());
      _exit(122);
    }
    close(input[0]);
    close(output[1]);
    stdin_ = input[1];
    stdout_ = fdopen(output[0], "r");
    if (stdout_ == nullptr) Fail("fdopen");
  }
  ~Peer() {
    CloseInput();
    if (pid_ > 0 && !reaped_) {
      // Given a moment to end by itself, then killed.
      for (int i = 0; i < 50 && waitpid(pid_, nullptr, WNOHANG) == 0; ++i) usleep(20000);
      if (waitpid(pid_, nullptr, WNOHANG) == 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
      }
    }
    if (stdout_) fclose(stdout_);
  }
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  int Pid() const { return pid_; }
  // The next line it writes, without its newline; nothing at its end.
  std::optional<std::string> Line() {
    char buffer[256];
    if (std::fgets(buffer, sizeof buffer, stdout_) == nullptr) return std::nullopt;
    std::string line(buffer);
    if (!line.empty() && line.back() == '\n') line.pop_back();
    return line;
  }
  void CloseInput() {
    if (stdin_ >= 0) close(stdin_);
    stdin_ = -1;
  }
  int Wait() {
    int status = 0;
    waitpid(pid_, &status, 0);
    reaped_ = true;
    return status;
  }

 private:
  int pid_ = -1;
  int stdin_ = -1;
  std::FILE* stdout_ = nullptr;
  bool reaped_ = false;
};

// "NAME (PID)" -> PID, else 0.
int PidOf(std::string_view text) {
  if (text.size() < 4 || text.back() != ')') return 0;
  const std::size_t open = text.rfind('(');
  if (open == std::string_view::npos) return 0;
  return std::atoi(std::string(text.substr(open + 1)).c_str());
}

std::unique_ptr<HelperSource> OpenCapture(const std::string& interfaceName, bool attribute) {
  HelperSource::Options options;
  options.interfaceName = interfaceName;
  options.attributeProcesses = attribute;
  auto source = std::make_unique<HelperSource>(std::move(options));
  if (const auto error = source->Open("")) {
    Fail("capture on " + interfaceName + ": " + error->description);
  }
  return source;
}

// One captured datagram of the servers' ports, named both ways.
struct Named {
  Flow flow;
  int ours = 0;
  int peer = 0;
  std::string_view oursText;  // lives as long as the capture
  double at = 0;              // seconds into the capture
};

// Reads one link's capture until it is interrupted; each frame of the
// servers' ports is named by the capture and by a table read once a second.
void ReadLink(HelperSource& source, const OwnAddresses& own, std::uint16_t tcpPort,
              std::uint16_t udpPort, std::vector<Named>& named) {
  SocketOwners::Policy policy;
  policy.reread = SocketOwners::Reread::kPeriodic;
  policy.period = std::chrono::seconds(1);
  SocketOwners onceASecond("/", policy);
  onceASecond.Refresh();
  auto buffer = std::make_unique<ReceiveBuffer>();
  while (source.Receive(*buffer) >= 0) {
    const std::optional<CapturedFrame> frame = source.LastFrame();
    if (!frame) continue;
    const auto datagram = StripLinkLayer(frame->linkType, frame->bytes);
    const std::optional<Flow> flow = TransportFlow(datagram.data(), datagram.size());
    if (!flow) continue;
    const std::uint16_t port = flow->protocol == 6 ? tcpPort : udpPort;
    if (flow->sourcePort != port && flow->destinationPort != port) continue;
    const std::string& peer = onceASecond.Attribute(*flow, own.EndsOf(*flow));
    named.push_back({*flow, PidOf(frame->process), PidOf(peer), frame->process,
                     static_cast<double>(frame->seconds) + frame->microseconds / 1e6});
  }
}

struct Tally {
  std::uint64_t datagrams = 0;
  std::uint64_t ours = 0;
  std::uint64_t peer = 0;
};

double Share(std::uint64_t part, std::uint64_t whole) {
  return whole ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 0.0;
}

void Accuracy(const Programs& programs, const Namespace& ns, int seconds, bool showMisses) {
  Peer loServer(programs.Path("acc-server"), {"server", "127.0.0.1"});
  Peer vethServer(programs.Path("acc-server"), {"server", kPeerAddress}, ns.Name());
  struct Ports {
    int tcp = 0;
    int udp = 0;
  } lo, veth;
  for (auto [server, ports] : {std::pair{&loServer, &lo}, std::pair{&vethServer, &veth}}) {
    const auto line = server->Line();
    if (!line || std::sscanf(line->c_str(), "ports %d %d", &ports->tcp, &ports->udp) != 2) {
      Fail("a server did not start");
    }
  }

  std::unique_ptr<HelperSource> loCapture = OpenCapture("lo", true);
  std::unique_ptr<HelperSource> vethCapture = OpenCapture(ns.Veth(), true);
  OwnAddresses loOwn;
  OwnAddresses vethOwn;
  const std::uint8_t vethAddress[4] = {10, 213, 0, 1};
  vethOwn.Add(MappedIpv4(vethAddress));
  std::vector<Named> loNamed;
  std::vector<Named> vethNamed;
  std::thread loReader(ReadLink, std::ref(*loCapture), std::cref(loOwn), lo.tcp, lo.udp,
                       std::ref(loNamed));
  std::thread vethReader(ReadLink, std::ref(*vethCapture), std::cref(vethOwn), veth.tcp, veth.udp,
                         std::ref(vethNamed));

  // The clients, and the ports each tells: (protocol, link, port) -> its
  // process and lifetime class; a port two of them told stands for neither.
  struct Client {
    const char* name;
    const char* lifetimeMs;
    int lifetimeClass;
  };
  const Client clients[] = {
      {"acc-alpha", "100", 0}, {"acc-bravo", "1000", 1}, {"acc-charlie", "10000", 2}};
  const std::string targets[] = {
      "lo:127.0.0.1:" + std::to_string(lo.tcp) + ":" + std::to_string(lo.udp),
      "veth:" + std::string(kPeerAddress) + ":" + std::to_string(veth.tcp) + ":" +
          std::to_string(veth.udp)};
  struct Owner {
    int pid = 0;
    int lifetimeClass = 0;  // 0, 1, 2 (TCP), 3 (UDP)
  };
  std::mutex ownersMutex;
  std::map<std::tuple<int, int, int>, Owner> owners;  // (protocol, link 0 lo 1 veth, port)
  std::vector<std::unique_ptr<Peer>> peers;
  std::vector<std::thread> listeners;
  for (const Client& client : clients) {
    peers.push_back(std::make_unique<Peer>(
        programs.Path(client.name),
        std::vector<std::string>{"client", client.lifetimeMs, std::to_string(seconds), targets[0],
                                 targets[1]}));
    Peer* peer = peers.back().get();
    listeners.emplace_back([&, peer, client] {
      while (const auto line = peer->Line()) {
        char protocol[8];
        char link[8];
        int port = 0;
        if (std::sscanf(line->c_str(), "%7s %7s %d", protocol, link, &port) != 3) continue;
        const bool tcp = std::strcmp(protocol, "tcp") == 0;
        const auto key = std::tuple{tcp ? 6 : 17, std::strcmp(link, "lo") == 0 ? 0 : 1, port};
        std::lock_guard lock(ownersMutex);
        const auto [it, added] =
            owners.try_emplace(key, Owner{peer->Pid(), tcp ? client.lifetimeClass : 3});
        if (!added && it->second.pid != peer->Pid()) it->second.pid = -1;
      }
    });
  }
  for (std::thread& listener : listeners) listener.join();
  for (auto& peer : peers) {
    const int status = peer->Wait();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) Fail("a client failed");
  }
  // The last datagrams (FIN, ACK) reach the capture.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  loCapture->Interrupt();
  vethCapture->Interrupt();
  loReader.join();
  vethReader.join();
  loCapture->Close();
  vethCapture->Close();

  // Right programs: on veth the client's (own end); on loopback the sender's
  // for TCP, the client's (the connected socket) for UDP.
  const char* classNames[] = {"TCP 0.1 s", "TCP 1 s", "TCP 10 s", "UDP"};
  Tally tallies[2][4] = {};
  std::uint64_t unknownPort = 0;
  const int loServerPid = loServer.Pid();
  for (int link = 0; link < 2; ++link) {
    const Ports& ports = link == 0 ? lo : veth;
    for (const Named& named : link == 0 ? loNamed : vethNamed) {
      const bool tcp = named.flow.protocol == 6;
      const int serverPort = tcp ? ports.tcp : ports.udp;
      const bool fromServer = named.flow.sourcePort == serverPort;
      const int clientPort = fromServer ? named.flow.destinationPort : named.flow.sourcePort;
      const auto owner = owners.find({named.flow.protocol, link, clientPort});
      if (owner == owners.end() || owner->second.pid <= 0) {
        ++unknownPort;
        continue;
      }
      const int right = link == 0 && tcp && fromServer ? loServerPid : owner->second.pid;
      Tally& tally = tallies[link][owner->second.lifetimeClass];
      ++tally.datagrams;
      tally.ours += named.ours == right;
      tally.peer += named.peer == right;
      if (showMisses && named.ours != right) {
        std::printf("missed: %s %s %u > %u at %.6f: \"%.*s\", not %d\n", link == 0 ? "lo" : "veth",
                    tcp ? "TCP" : "UDP", named.flow.sourcePort, named.flow.destinationPort,
                    named.at, static_cast<int>(named.oursText.size()), named.oursText.data(),
                    right);
      }
    }
  }
  std::printf("Datagrams named with the right process (%d s of traffic)\n", seconds);
  std::printf("%-10s %-5s %10s %12s %16s\n", "sockets", "link", "datagrams", "ours", "table 1/s");
  for (int lifetimeClass = 0; lifetimeClass < 4; ++lifetimeClass) {
    for (int link = 0; link < 2; ++link) {
      const Tally& t = tallies[link][lifetimeClass];
      std::printf("%-10s %-5s %10" PRIu64 " %11.2f%% %15.2f%%\n", classNames[lifetimeClass],
                  link == 0 ? "lo" : "veth", t.datagrams, Share(t.ours, t.datagrams),
                  Share(t.peer, t.datagrams));
    }
  }
  if (unknownPort > 0) {
    std::printf("(%" PRIu64 " datagrams of ports no client told left out)\n", unknownPort);
  }
}

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The CPU time process `pid` has taken so far, in seconds; 0 when unknown.
double ProcessCpuSeconds(int pid) {
  std::FILE* file = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
  if (file == nullptr) return 0;
  char text[1024];
  const std::size_t length = std::fread(text, 1, sizeof text - 1, file);
  std::fclose(file);
  text[length] = '\0';
  const char* rest = std::strrchr(text, ')');
  unsigned long long user = 0;
  unsigned long long system = 0;
  // Fields 14 and 15, counted from the state (field 3) after the command.
  if (rest == nullptr ||
      std::sscanf(rest + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &user,
                  &system) != 2) {
    return 0;
  }
  return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

struct FloodRun {
  std::uint64_t frames = 0;
  std::uint64_t dropped = 0;
  double seconds = 0;
  double cpu = 0;        // this process: the reading thread and the frames' reader
  double helperCpu = 0;  // tarvelin-capture
  // With the flows kept: SocketOwners::Attribute alone on them, in the order
  // captured, while their sockets still live: lookups, and their CPU time.
  std::uint64_t lookups = 0;
  double lookupCpu = 0;
};

double ThreadCpuSeconds() {
  timespec time{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) / 1e9;
}

FloodRun Flood(const Programs& programs, bool attribute, std::chrono::milliseconds length,
               bool keepFlows) {
  std::unique_ptr<HelperSource> capture = OpenCapture("lo", attribute);
  std::atomic<std::uint64_t> frames{0};
  std::atomic<bool> keeping{false};
  std::vector<Flow> flows;
  std::thread reader([&] {
    auto buffer = std::make_unique<ReceiveBuffer>();
    int length;
    while ((length = capture->Receive(*buffer)) >= 0) {
      frames.fetch_add(1, std::memory_order_relaxed);
      if (keeping.load(std::memory_order_relaxed) && flows.size() < 4000000) {
        if (const auto flow = TransportFlow(buffer->data(), static_cast<std::size_t>(length))) {
          flows.push_back(*flow);
        }
      }
    }
  });
  Peer flood(programs.Path("acc-flood"), {"flood", "1000"});
  if (flood.Line() != "ready") Fail("the flood did not start");
  const double cpuStart = CpuSeconds();
  const double helperCpuStart = ProcessCpuSeconds(capture->HelperPid());
  const std::uint64_t framesStart = frames.load();
  const auto start = Clock::now();
  keeping.store(keepFlows);
  std::this_thread::sleep_for(length);
  keeping.store(false);
  FloodRun run;
  run.frames = frames.load() - framesStart;
  run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  run.cpu = CpuSeconds() - cpuStart;
  run.helperCpu = ProcessCpuSeconds(capture->HelperPid()) - helperCpuStart;
  if (keepFlows) {
    // The capture is done with: its reader is stopped before the flows are read.
    capture->Interrupt();
    reader.join();
    SocketOwners owners;
    owners.Refresh();  // as a capture starts
    const OwnAddresses own;
    const double cpuStart = ThreadCpuSeconds();
    for (const Flow& flow : flows) owners.Attribute(flow, own.EndsOf(flow));
    run.lookupCpu = ThreadCpuSeconds() - cpuStart;
    run.lookups = flows.size();
  }
  flood.CloseInput();
  flood.Line();
  flood.Wait();
  capture->Interrupt();
  if (reader.joinable()) reader.join();
  run.dropped = capture->Dropped();
  capture->Close();
  return run;
}

void Throughput(const Programs& programs) {
  FloodRun off;
  FloodRun on;
  // In turns, so that the machine's other load falls on both alike.
  for (int turn = 0; turn < 2; ++turn) {
    for (const bool attribute : {false, true}) {
      const FloodRun run =
          Flood(programs, attribute, std::chrono::milliseconds(4000), !attribute && turn == 1);
      FloodRun& sum = attribute ? on : off;
      sum.frames += run.frames;
      sum.dropped += run.dropped;
      sum.seconds += run.seconds;
      sum.cpu += run.cpu;
      sum.helperCpu += run.helperCpu;
      sum.lookups += run.lookups;
      sum.lookupCpu += run.lookupCpu;
    }
  }
  const auto rate = [](const FloodRun& run) {
    return static_cast<double>(run.frames) / run.seconds;
  };
  const auto perFrame = [](double cpu, const FloodRun& run) {
    return cpu / static_cast<double>(std::max<std::uint64_t>(run.frames, 1));
  };
  std::printf("\nFlood of one-byte UDP datagrams across 1,000 connections on lo\n");
  std::printf("%-16s %12s %9s %15s %15s %12s\n", "", "frames/s", "dropped", "us/frame here",
              "us/frame helper", "here, core");
  for (const auto& [name, run] :
       {std::pair{"attribution off", off}, std::pair{"attribution on", on}}) {
    std::printf("%-16s %12.0f %9" PRIu64 " %15.3f %15.3f %11.1f%%\n", name, rate(run), run.dropped,
                1e6 * perFrame(run.cpu, run), 1e6 * perFrame(run.helperCpu, run),
                100.0 * run.cpu / run.seconds);
  }
  // The frames read per second follow the sender as long as nothing is
  // dropped; what the capture could take is told by its CPU time per frame
  // (the helper's and this process's; the kernel's part, the same in both,
  // left out, which makes the ratio smaller than it is).
  const double pathOff = perFrame(off.cpu + off.helperCpu, off);
  const double pathOn = perFrame(on.cpu + on.helperCpu, on);
  const double attribution = perFrame(on.cpu, on) - perFrame(off.cpu, off);
  std::printf("frames read per second, on/off: %.3f\n", rate(on) / rate(off));
  std::printf("capture capacity by CPU time per frame, on/off: %.3f\n", pathOff / pathOn);
  std::printf(
      "attribution, all told: %.3f us of CPU per frame, %.1f%% of a core at %.0f frames/s\n",
      1e6 * attribution, 100.0 * attribution * rate(on), rate(on));
  const double lookup =
      off.lookupCpu / static_cast<double>(std::max<std::uint64_t>(off.lookups, 1));
  std::printf("the lookup alone (%" PRIu64
              " flows as captured): %.3f us of CPU per frame, "
              "%.1f%% of a core at %.0f frames/s\n",
              off.lookups, 1e6 * lookup, 100.0 * lookup * rate(off), rate(off));
}

}  // namespace

int main(int argc, char** argv) {
  const bool showMisses = argc > 1 && std::strcmp(argv[1], "-v") == 0;
  if (showMisses) {
    --argc;
    ++argv;
  }
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 22;
  if (seconds < 1 || seconds > 60) {
    std::fputs("usage: process_accuracy [-v] [SECONDS]   (1 to 60, as root)\n", stderr);
    return 2;
  }
  if (geteuid() != 0) {
    std::fputs("process_accuracy: needs root (a network namespace, a capture)\n", stderr);
    return 2;
  }
  std::signal(SIGPIPE, SIG_IGN);
  try {
    const Programs programs;
    {
      const Namespace ns;
      Accuracy(programs, ns, seconds, showMisses);
    }
    Throughput(programs);
  } catch (const Failure& failure) {
    std::fprintf(stderr, "process_accuracy: %s\n", failure.what());
    return 1;
  }
  return 0;
}
