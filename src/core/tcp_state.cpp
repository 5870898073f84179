// SPDX-License-Identifier: GPL-2.0-or-later

#include "core/tcp_state.h"

#include <array>

#include "core/translation.h"

namespace tarvelin {

std::string TcpStateToText(std::uint32_t state) {
  static constexpr std::array<const char*, 12> kTexts = {
      Translatable("TcpState", "Закрытый"),                        // 1  closed
      Translatable("TcpState", "Слушает"),                         // 2  listen
      Translatable("TcpState", "Ожидание запроса на соединение"),  // 3  SYN sent
      Translatable("TcpState", "Получение пакета на инициацию"),   // 4  SYN received
      Translatable("TcpState", "Установлено"),                     // 5  established
      Translatable("TcpState", "Ожидание запроса"),                // 6  FIN wait 1
      Translatable("TcpState", "Ожидание запроса на закрытие"),    // 7  FIN wait 2
      Translatable("TcpState", "Ожидание закрытия"),               // 8  close wait
      Translatable("TcpState", "Закрытие"),                        // 9  closing
      Translatable("TcpState", "Ожидание подтверждения"),          // 10 last ACK
      Translatable("TcpState", "Закрытое соединение в ожидании"),  // 11 time wait
      "MIB_TCP_STATE_DELETE_TCB",                                  // 12 delete TCB
  };
  std::string text;
  if (state >= 1 && state <= kTexts.size()) text = kTexts[state - 1];
  return text;
}

std::uint32_t LinuxTcpStateToNumber(std::uint32_t linuxState) {
  // Indexed by the kernel's state number.
  static constexpr std::array<std::uint32_t, 13> kNumbers = {
      0,   // (none)
      5,   // TCP_ESTABLISHED
      3,   // TCP_SYN_SENT
      4,   // TCP_SYN_RECV
      6,   // TCP_FIN_WAIT1
      7,   // TCP_FIN_WAIT2
      11,  // TCP_TIME_WAIT
      1,   // TCP_CLOSE
      8,   // TCP_CLOSE_WAIT
      10,  // TCP_LAST_ACK
      2,   // TCP_LISTEN
      9,   // TCP_CLOSING
      4,   // TCP_NEW_SYN_RECV
  };
  return linuxState < kNumbers.size() ? kNumbers[linuxState] : 0;
}

}  // namespace tarvelin
