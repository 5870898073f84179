// SPDX-License-Identifier: GPL-2.0-or-later
// Cuts fuzzer seeds from real capture files: for each capture of CORPUS_DIR,
//   OUT_DIR/link_layer_fuzzer/NAME-N  frames spread over the file, each as the
//                                     link-layer fuzzer takes it (link type
//                                     index, then the frame);
//   OUT_DIR/report_fuzzer/NAME        the file's datagrams in order, each a
//                                     2-byte length and its bytes;
//   OUT_DIR/report_fuzzer/NAME-N      single datagrams spread over the file.
// IPv6 being rare in most captures, the frames and datagrams of IPv6 are also
// taken spread over their own count (NAME-v6-N), so that both fuzzers start
// from IPv6 wherever a capture holds some.
// The captures themselves seed the capture-file fuzzer (run.sh passes their
// folder as is). Usage: make_seeds CORPUS_DIR OUT_DIR
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>

#include "capture/capture_file.h"
#include "core/link_layer.h"
#include "link_types.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kFramesPerFile = 12;
constexpr std::size_t kDatagramsPerFile = 6;
constexpr std::size_t kIpv6PerFile = 6;
constexpr std::size_t kMaxSequence = 64 * 1024;

bool WriteFile(const std::string& path, const Bytes& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) {
    std::perror(path.c_str());
    return false;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written;
}

// Every n-th of `count` items, so that at most `wanted` are taken.
std::size_t Step(std::size_t count, std::size_t wanted) {
  return std::max<std::size_t>(1, (count + wanted - 1) / wanted);
}

struct Frame {
  int linkType;
  Bytes bytes;
};

bool ReadFrames(const std::string& path, std::vector<Frame>& frames) {
  tarvelin::CaptureFile file;
  if (const auto error = file.Open(path)) {
    std::fprintf(stderr, "make_seeds: %s (skipped)\n", error->description.c_str());
    return false;
  }
  std::span<const std::uint8_t> frame;
  while (file.NextFrame(frame) == tarvelin::CaptureFile::Next::kFrame) {
    frames.push_back({file.LinkType(), Bytes(frame.begin(), frame.end())});
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s CORPUS_DIR OUT_DIR\n", argv[0]);
    return 2;
  }
  const std::string corpus = argv[1];
  const std::string out = argv[2];
  const std::string linkDir = out + "/link_layer_fuzzer/";
  const std::string reportDir = out + "/report_fuzzer/";
  for (const std::string& dir : {out, linkDir, reportDir}) mkdir(dir.c_str(), 0755);

  std::vector<std::string> names;
  if (DIR* dir = opendir(corpus.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name.ends_with(".pcap") || name.ends_with(".pcapng")) names.push_back(name);
    }
    closedir(dir);
  }
  std::sort(names.begin(), names.end());

  int seeds = 0;
  for (const std::string& name : names) {
    std::vector<Frame> frames;
    if (!ReadFrames(corpus + "/" + name, frames)) continue;

    // Frame seeds: a link type index, then the frame.
    const auto writeFrame = [&](std::size_t i, const std::string& suffix) {
      const auto& types = tarvelin::fuzz::kLinkTypes;
      const auto found = std::find(std::begin(types), std::end(types), frames[i].linkType);
      if (found == std::end(types)) return;
      Bytes seed{static_cast<std::uint8_t>(found - std::begin(types))};
      seed.insert(seed.end(), frames[i].bytes.begin(), frames[i].bytes.end());
      seeds += WriteFile(linkDir + name + suffix + std::to_string(i), seed);
    };
    const std::size_t frameStep = Step(frames.size(), kFramesPerFile);
    for (std::size_t i = 0; i < frames.size(); i += frameStep) writeFrame(i, "-");

    std::vector<Bytes> datagrams;
    std::vector<std::size_t> ipv6Frames;     // indices into frames
    std::vector<std::size_t> ipv6Datagrams;  // indices into datagrams
    for (std::size_t i = 0; i < frames.size(); ++i) {
      const auto datagram = tarvelin::StripLinkLayer(frames[i].linkType, frames[i].bytes);
      if (datagram.empty()) continue;
      if ((datagram[0] >> 4) == 6) {
        ipv6Frames.push_back(i);
        ipv6Datagrams.push_back(datagrams.size());
      }
      datagrams.emplace_back(datagram.begin(), datagram.end());
    }
    const std::size_t ipv6Step = Step(ipv6Frames.size(), kIpv6PerFile);
    for (std::size_t k = 0; k < ipv6Frames.size(); k += ipv6Step) writeFrame(ipv6Frames[k], "-v6-");
    Bytes sequence;
    for (const Bytes& d : datagrams) {
      if (sequence.size() + 2 + d.size() > kMaxSequence) break;
      sequence.push_back(static_cast<std::uint8_t>(d.size() >> 8));
      sequence.push_back(static_cast<std::uint8_t>(d.size()));
      sequence.insert(sequence.end(), d.begin(), d.end());
    }
    if (!sequence.empty()) seeds += WriteFile(reportDir + name, sequence);
    // Datagram seeds: a 2-byte length, then the datagram.
    const auto writeDatagram = [&](std::size_t i, const std::string& suffix) {
      const Bytes& d = datagrams[i];
      Bytes seed{static_cast<std::uint8_t>(d.size() >> 8), static_cast<std::uint8_t>(d.size())};
      seed.insert(seed.end(), d.begin(), d.end());
      seeds += WriteFile(reportDir + name + suffix + std::to_string(i), seed);
    };
    const std::size_t datagramStep = Step(datagrams.size(), kDatagramsPerFile);
    for (std::size_t i = 0; i < datagrams.size(); i += datagramStep) writeDatagram(i, "-");
    for (std::size_t k = 0; k < ipv6Datagrams.size(); k += ipv6Step) {
      writeDatagram(ipv6Datagrams[k], "-v6-");
    }
  }
  std::printf("%d seeds cut from %zu captures\n", seeds, names.size());
  return 0;
}
