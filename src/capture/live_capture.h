// SPDX-License-Identifier: GPL-2.0-or-later

#pragma once

#include <optional>
#include <string>

#include "core/datagram_source.h"
#include "core/ip_address.h"

typedef struct pcap pcap_t;

namespace tarvelin {

// How every live capture is opened, whichever program reads it.
struct LiveCaptureSettings {
  // The kernel's capture buffer, in KiB. Frames are packed into it by their
  // length (a datagram of 92 bytes takes about 200), so the default keeps a
  // burst of some 300,000 small datagrams while the reader catches up. It is
  // taken from memory when the capture opens and held until it closes.
  int bufferKiB = 64 * 1024;
  // Frames are handed on a block of the buffer (256 KiB) at a time: when the
  // block is full, or once it has been in use for one to two of these
  // periods. A block so handed on is not filled further, so a flood too thin
  // to fill blocks leaves them partly empty: the period sets how well a flood
  // is packed as much as how soon a datagram is seen. 10 ms packs a flood of
  // 85,000 small datagrams a second nearly whole, and brings a datagram on a
  // quiet link within 20 ms.
  int timeoutMs = 10;
  // The IP versions the kernel lets through: both unless asked otherwise.
  IpFamilies families = IpFamilies::kBoth;
  // Whether the interface is put in promiscuous mode, so that frames to
  // other computers on its link are captured too.
  bool promiscuous = true;
};

// The range that LiveCaptureSettings::bufferKiB accepts.
inline constexpr int kMinCaptureBufferKiB = 1024;
inline constexpr int kMaxCaptureBufferKiB = 1024 * 1024;
// The largest kernel buffer a user who is not root may ask tarvelin-capture
// for: the buffer is the kernel's memory, counted in no limit of the user's.
inline constexpr int kMaxUserCaptureBufferKiB = 256 * 1024;

// Bytes kept of each frame: a whole datagram of 65,535 bytes behind the
// link-layer header, VLAN tags and MPLS labels included.
inline constexpr int kCaptureSnapLength = 65535 + 256;

// The name of the device that captures on every interface at once, in
// Linux cooked capture.
inline constexpr const char* kAllInterfaces = "any";

// The kernel's filter of every live capture on the interface `name`: IPv4 and
// IPv6 frames ("ip or ip6"), or those of the one version asked for; on every
// interface at once (kAllInterfaces) without the copies of datagrams leaving
// through a loopback interface, which arrive there too. A capture filter of
// the user's is set together with it, never in its place.
std::string BaseCaptureFilter(IpFamilies families, const std::string& name);

// Opens a live capture on the interface `name` into `handle`: promiscuous
// unless `settings` say otherwise,
// `settings` applied, only IP frames of the versions asked for passed by
// the kernel (the base filter), and on a loopback interface the leaving copy of each datagram left
// out (the arriving copy is the one captured, so every datagram comes once).
// Its link type is one that StripLinkLayer reads. Datagrams that reach the
// interface after it returns are captured. Reads block unless the caller
// sets non-blocking mode; the caller closes the handle with pcap_close(). On
// failure returns the error, with the system error number where there is
// one, and leaves `handle` null.
std::optional<SourceError> OpenLiveCapture(const std::string& name,
                                           const LiveCaptureSettings& settings, pcap_t*& handle);

}  // namespace tarvelin
