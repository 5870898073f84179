#include "connections/tcp_state.h"

#include <array>

namespace tarvelin {

std::string TcpStateToText(std::uint32_t state) {
  static constexpr std::array<const char*, 12> kTexts = {
      "Закрытый",                        // 1  closed
      "Слушает",                         // 2  listen
      "Ожидание запроса на соединение",  // 3  SYN sent
      "Получение пакета на инициацию",   // 4  SYN received
      "Установлено",                     // 5  established
      "Ожидание запроса",                // 6  FIN wait 1
      "Ожидание запроса на закрытие",    // 7  FIN wait 2
      "Ожидание закрытия",               // 8  close wait
      "Закрытие",                        // 9  closing
      "Ожидание подтверждения",          // 10 last ACK
      "Закрытое соединение в ожидании",  // 11 time wait
      "MIB_TCP_STATE_DELETE_TCB",        // 12 delete TCB
  };
  std::string text;
  if (state >= 1 && state <= kTexts.size()) text = kTexts[state - 1];
  return text;
}

std::uint32_t LinuxTcpStateToNumber(std::uint32_t linuxState) {
  switch (linuxState) {
    case 1:  return 5;   // TCP_ESTABLISHED
    case 2:  return 3;   // TCP_SYN_SENT
    case 3:  return 4;   // TCP_SYN_RECV
    case 4:  return 6;   // TCP_FIN_WAIT1
    case 5:  return 7;   // TCP_FIN_WAIT2
    case 6:  return 11;  // TCP_TIME_WAIT
    case 7:  return 1;   // TCP_CLOSE
    case 8:  return 8;   // TCP_CLOSE_WAIT
    case 9:  return 10;  // TCP_LAST_ACK
    case 10: return 2;   // TCP_LISTEN
    case 11: return 9;   // TCP_CLOSING
    case 12: return 4;   // TCP_NEW_SYN_RECV
    default: return 0;
  }
}

}  // namespace tarvelin
