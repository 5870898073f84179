// SPDX-License-Identifier: GPL-2.0-or-later

#pragma once

#include "gui/packet_pane/pane_text.h"

namespace tarvelin {

// Puts the selection of `text` on the clipboard as plain text with LF line
// ends. The lines are shared with the pane and joined only when someone
// pastes them, so copying the whole pane costs no more than a glance at it.
void CopySelection(const PaneText& text);

// Puts `text` on the clipboard as plain text.
void CopyText(const QString& text);

}  // namespace tarvelin
