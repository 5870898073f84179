// SPDX-License-Identifier: GPL-2.0-or-later

#include "capture/live_capture.h"

#include <cerrno>

#include <linux/if_packet.h>
#include <sys/socket.h>

#include <pcap/pcap.h>

#include "core/link_layer.h"
#include "platform/interfaces.h"
#include "platform/system_error.h"

namespace tarvelin {
namespace {

SourceError SystemError(int code) { return {code, SystemErrorDescription(code)}; }

SourceError PcapFailure(pcap_t* handle, int status, const std::string& name) {
  switch (status) {
    case PCAP_ERROR_PERM_DENIED:
    case PCAP_ERROR_PROMISC_PERM_DENIED:
      return SystemError(EPERM);
    case PCAP_ERROR_NO_SUCH_DEVICE:
      return SystemError(ENODEV);
    case PCAP_ERROR_IFACE_NOT_UP:
      return SystemError(ENETDOWN);
    default:
      break;
  }
  std::string message = handle ? pcap_geterr(handle) : "";
  if (message.empty()) message = pcap_statustostr(status);
  return SourceError{0, name + ": " + message};
}

// The loopback interface hands every datagram to a capture twice, once
// leaving and once arriving. The kernel is told to leave the leaving copies
// out, so they take no room in the buffer; where it cannot, libpcap passes
// over them when reading. A capture filter on the direction ("inbound") is
// not used: libpcap 1.10 loses datagrams under it (the first after opening,
// and in buffered mode every one).
std::optional<SourceError> LeaveOutLeavingCopies(pcap_t* handle, const std::string& name) {
  const int one = 1;
  if (setsockopt(pcap_fileno(handle), SOL_PACKET, PACKET_IGNORE_OUTGOING, &one, sizeof one) == 0) {
    return std::nullopt;
  }
  if (pcap_setdirection(handle, PCAP_D_IN) != 0) return PcapFailure(handle, PCAP_ERROR, name);
  return std::nullopt;
}

}  // namespace

std::string BaseCaptureFilter(IpFamilies families, const std::string& name) {
  std::string filter = families == IpFamilies::kIpv4Only   ? "ip"
                       : families == IpFamilies::kIpv6Only ? "ip6"
                                                           : "ip or ip6";
  // Linux cooked capture: the packet type (4: sent by this computer) and the
  // device type (772: loopback) lead the header.
  if (name == kAllInterfaces) {
    filter = "(" + filter + ") and not (link[0:2] = 4 and link[2:2] = 772)";
  }
  return filter;
}

std::optional<SourceError> OpenLiveCapture(const std::string& name,
                                           const LiveCaptureSettings& settings, pcap_t*& handle) {
  handle = nullptr;
  if (settings.bufferKiB < kMinCaptureBufferKiB || settings.bufferKiB > kMaxCaptureBufferKiB) {
    return SystemError(EINVAL);
  }
  char errorText[PCAP_ERRBUF_SIZE] = {};
  pcap_t* opened = pcap_create(name.c_str(), errorText);
  if (!opened) return SourceError{0, errorText};
  auto fail = [&](SourceError error) {
    pcap_close(opened);
    return error;
  };
  pcap_set_promisc(opened, settings.promiscuous ? 1 : 0);
  // Buffered: the kernel packs frames into blocks of the buffer and hands on
  // a block at a time, which keeps bursts that fixed slots per frame would not.
  pcap_set_immediate_mode(opened, 0);
  pcap_set_timeout(opened, settings.timeoutMs);
  pcap_set_buffer_size(opened, settings.bufferKiB * 1024);
  pcap_set_snaplen(opened, kCaptureSnapLength);
  const int status = pcap_activate(opened);
  if (status < 0) return fail(PcapFailure(opened, status, name));

  const int linkType = pcap_datalink(opened);
  if (!IsSupportedLinkType(linkType)) {
    const char* linkName = pcap_datalink_val_to_name(linkType);
    return fail(SourceError{0, name + ": link type " +
                                   (linkName ? std::string(linkName) : std::to_string(linkType)) +
                                   " is not supported"});
  }
  bpf_program program{};
  if (pcap_compile(opened, &program, BaseCaptureFilter(settings.families, name).c_str(), 1,
                   PCAP_NETMASK_UNKNOWN) != 0) {
    return fail(PcapFailure(opened, PCAP_ERROR, name));
  }
  const int filtered = pcap_setfilter(opened, &program);
  pcap_freecode(&program);
  if (filtered != 0) return fail(PcapFailure(opened, PCAP_ERROR, name));
  if (IsLoopbackInterface(name)) {
    if (auto error = LeaveOutLeavingCopies(opened, name)) return fail(*error);
  }
  handle = opened;
  return std::nullopt;
}

}  // namespace tarvelin
