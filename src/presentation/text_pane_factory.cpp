// The one place that chooses the widget behind the packet pane.
#include "presentation/packet_pane.h"
#include "presentation/plain_text_pane.h"

namespace tarvelin {

std::unique_ptr<TextPane> CreateTextPane(QWidget* parent) {
  return CreatePacketPane(parent);
}

}  // namespace tarvelin
