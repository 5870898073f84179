// SPDX-License-Identifier: GPL-2.0-or-later

#include "capture/capture_filter.h"

#include <pcap/pcap.h>

namespace tarvelin {

namespace {
// Long enough for any frame a capture keeps.
constexpr int kFilterSnapLength = 262144;
}  // namespace

struct CaptureFilter::Program {
  int linkType = -1;
  bool compiled = false;
  bpf_program code{};
  std::string error;  // when not compiled

  ~Program() {
    if (compiled) pcap_freecode(&code);
  }
};

CaptureFilter::CaptureFilter(std::string expression) : expression_(std::move(expression)) {}

CaptureFilter::~CaptureFilter() = default;

CaptureFilter::Program* CaptureFilter::ProgramFor(int linkType) {
  if (last_ && last_->linkType == linkType) return last_;
  for (const auto& program : programs_) {
    if (program->linkType == linkType) return last_ = program.get();
  }
  auto program = std::make_unique<Program>();
  program->linkType = linkType;
  pcap_t* dead = pcap_open_dead(linkType, kFilterSnapLength);
  if (!dead) {
    program->error = "pcap_open_dead: link type " + std::to_string(linkType);
  } else if (pcap_compile(dead, &program->code, expression_.c_str(), 1, PCAP_NETMASK_UNKNOWN) !=
             0) {
    program->error = pcap_geterr(dead);
  } else {
    program->compiled = true;
  }
  if (dead) pcap_close(dead);
  programs_.push_back(std::move(program));
  return last_ = programs_.back().get();
}

std::optional<std::string> CaptureFilter::Prepare(int linkType) {
  const Program* program = ProgramFor(linkType);
  if (program->compiled) return std::nullopt;
  return program->error;
}

bool CaptureFilter::Matches(const CapturedFrame& frame) {
  if (frame.linkType < 0) return false;  // a link type nobody knows: no IPv4 datagram in it
  const Program* program = ProgramFor(frame.linkType);
  if (!program->compiled) {
    if (!failed_.load()) {
      std::lock_guard lock(failureMutex_);
      failure_ = program->error;
      failed_.store(true);
    }
    return false;
  }
  pcap_pkthdr header{};
  header.ts.tv_sec = static_cast<time_t>(frame.seconds);
  header.ts.tv_usec = static_cast<suseconds_t>(frame.microseconds);
  header.caplen = static_cast<bpf_u_int32>(frame.bytes.size());
  header.len = frame.originalLength;
  return pcap_offline_filter(&program->code, &header, frame.bytes.data()) != 0;
}

std::optional<std::string> CaptureFilter::Failure() const {
  if (!failed_.load()) return std::nullopt;
  std::lock_guard lock(failureMutex_);
  return failure_;
}

std::string LibpcapVersion() { return pcap_lib_version(); }

}  // namespace tarvelin
