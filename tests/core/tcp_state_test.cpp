// SPDX-License-Identifier: GPL-2.0-or-later

#include "core/tcp_state.h"

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

namespace tarvelin {
namespace {

TEST(TcpStateToText, EveryStateNumberHasItsText) {
  const struct {
    std::uint32_t state;
    const char* text;
  } kCases[] = {
      {0, ""},
      {1, "Закрытый"},
      {2, "Слушает"},
      {3, "Ожидание запроса на соединение"},
      {4, "Получение пакета на инициацию"},
      {5, "Установлено"},
      {6, "Ожидание запроса"},
      {7, "Ожидание запроса на закрытие"},
      {8, "Ожидание закрытия"},
      {9, "Закрытие"},
      {10, "Ожидание подтверждения"},
      {11, "Закрытое соединение в ожидании"},
      {12, "MIB_TCP_STATE_DELETE_TCB"},
      {13, ""},
      {0x7fffffffu, ""},
      {0x80000000u, ""},  // no negative reading of a large number
      {0xffffffffu, ""},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(TcpStateToText(c.state), c.text) << "state " << c.state;
  }
}

TEST(LinuxTcpStateToNumber, KernelStatesMapToListStates) {
  // Kernel numbering (include/net/tcp_states.h) -> state number of the list.
  const struct {
    std::uint32_t linuxState;
    std::uint32_t number;
    const char* text;
  } kCases[] = {
      {1, 5, "Установлено"},                      // ESTABLISHED
      {2, 3, "Ожидание запроса на соединение"},   // SYN_SENT
      {3, 4, "Получение пакета на инициацию"},    // SYN_RECV
      {4, 6, "Ожидание запроса"},                 // FIN_WAIT1
      {5, 7, "Ожидание запроса на закрытие"},     // FIN_WAIT2
      {6, 11, "Закрытое соединение в ожидании"},  // TIME_WAIT
      {7, 1, "Закрытый"},                         // CLOSE
      {8, 8, "Ожидание закрытия"},                // CLOSE_WAIT
      {9, 10, "Ожидание подтверждения"},          // LAST_ACK
      {10, 2, "Слушает"},                         // LISTEN
      {11, 9, "Закрытие"},                        // CLOSING
      {12, 4, "Получение пакета на инициацию"},   // NEW_SYN_RECV
      {0, 0, ""},
      {13, 0, ""},
      {255, 0, ""},
  };
  for (const auto& c : kCases) {
    const std::uint32_t number = LinuxTcpStateToNumber(c.linuxState);
    EXPECT_EQ(number, c.number) << "kernel state " << c.linuxState;
    EXPECT_EQ(TcpStateToText(number), c.text) << "kernel state " << c.linuxState;
  }
}

}  // namespace
}  // namespace tarvelin
