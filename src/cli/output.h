// SPDX-License-Identifier: GPL-2.0-or-later

#pragma once

#include <cstddef>
#include <string_view>

namespace tarvelin::cli {

// Tells the user `text` on standard error, on one line after
// "tarvelin-cli: ", the form every message of the program takes: its control
// bytes (line feeds too, but for one at its end), DEL and invalid UTF-8
// escaped as \xNN (EscapeForTerminal), so a name in it cannot drive the
// terminal or break the line. A message of two lines is two calls.
void Tell(std::string_view text);

// Tells each line of `text`, a message of the program's own of several lines
// (no name in it), as a message of its own.
void TellLines(std::string_view text);

// Writes all of `text` to the descriptor `fd`, resuming writes that a signal
// interrupts or that take part of it only, and waiting on an output left
// non-blocking by whoever shares it. Returns 0 or the errno value of the
// write that failed (EPIPE: the reader has gone away). Once Ctrl-C or
// SIGTERM has come (InterruptSignalled()), no write waits: the text goes on
// as fast as the reader takes it, and a reader that takes nothing for a
// quarter of a second ends the writing with EINTR. `written`, when given,
// receives how many bytes went out.
int WriteAll(int fd, std::string_view text, std::size_t* written = nullptr);

// Writes all of `text` to standard output. Returns 0; kReaderGone when its
// reader has gone away; or 1 once `failure`, with the system's description
// of the error for its %1, has been told.
int PrintToStandardOutput(std::string_view text, const std::string& failure);

}  // namespace tarvelin::cli
