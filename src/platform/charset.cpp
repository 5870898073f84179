// SPDX-License-Identifier: GPL-2.0-or-later

#include "platform/charset.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

#include <iconv.h>
#include <strings.h>

namespace tarvelin {

namespace {

bool IsAscii(std::string_view text) {
  // Eight bytes at a time: a report is thousands of them.
  constexpr std::uint64_t kHigh = 0x8080808080808080u;
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, sizeof word);
    if (word & kHigh) return false;
  }
  for (; i < text.size(); ++i)
    if (static_cast<unsigned char>(text[i]) >= 0x80) return false;
  return true;
}

bool IsUtf8Name(const char* name) {
  return strcasecmp(name, "UTF-8") == 0 || strcasecmp(name, "UTF8") == 0;
}

// Length of the sequence that begins with `lead`: a UTF-8 sequence's length
// when the text is UTF-8, else 1.
std::size_t SequenceLength(unsigned char lead, bool utf8) {
  if (!utf8) return 1;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
  if (lead >= 0xC2) return 2;
  return 1;
}

// The byte count of the sequence at `in` that one "?" stands for.
std::size_t BadSequenceLength(const char* in, std::size_t left, bool utf8) {
  std::size_t skip = SequenceLength(static_cast<unsigned char>(*in), utf8);
  if (skip > left) skip = left;
  for (std::size_t i = 1; i < skip; ++i) {
    if ((static_cast<unsigned char>(in[i]) & 0xC0) != 0x80) return i;
  }
  return skip;
}

}  // namespace

std::string ConvertText(std::string_view text, const char* from, const char* to) {
  if (IsAscii(text)) return std::string(text);
  const bool fromUtf8 = IsUtf8Name(from);
  const iconv_t cd = iconv_open(to, from);
  std::string out;
  out.reserve(text.size());
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    // No such conversion on this system: keep ASCII, mark everything else.
    for (std::size_t i = 0; i < text.size();) {
      const auto c = static_cast<unsigned char>(text[i]);
      if (c < 0x80) {
        out.push_back(static_cast<char>(c));
        ++i;
      } else {
        out.push_back('?');
        i += BadSequenceLength(text.data() + i, text.size() - i, fromUtf8);
      }
    }
    return out;
  }
  char* in = const_cast<char*>(text.data());
  std::size_t inLeft = text.size();
  char chunk[1024];
  while (inLeft > 0) {
    char* outPtr = chunk;
    std::size_t outLeft = sizeof chunk;
    const std::size_t result = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    out.append(chunk, static_cast<std::size_t>(outPtr - chunk));
    if (result != static_cast<std::size_t>(-1) || errno == E2BIG) continue;
    // EILSEQ: a character without a place in `to`, or a bad sequence; EINVAL:
    // a sequence cut short at the end. Either way one "?" stands for it.
    const std::size_t skip = BadSequenceLength(in, inLeft, fromUtf8);
    out.push_back('?');
    in += skip;
    inLeft -= skip;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  iconv_close(cd);
  return out;
}

std::string Utf8ToWindows1251(std::string utf8) {
  if (IsAscii(utf8)) return utf8;
  return ConvertText(utf8, "UTF-8", "WINDOWS-1251");
}

std::string LocaleTextToUtf8(std::string_view text, const char* codeset) {
  if (codeset == nullptr || *codeset == '\0' || IsUtf8Name(codeset)) return std::string(text);
  return ConvertText(text, codeset, "UTF-8");
}

}  // namespace tarvelin
