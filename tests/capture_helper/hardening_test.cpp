// SPDX-License-Identifier: GPL-2.0-or-later
// The programs are built hardened, the capture helper above all: position-
// independent, relocations resolved at start and then read-only (RELRO with
// BIND_NOW), stack protection, and in optimised builds the checked buffer
// calls of _FORTIFY_SOURCE. Read from each program's ELF file, with the
// shared libraries each one loads.

#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <elf.h>

#include <gtest/gtest.h>

namespace tarvelin {
namespace {

struct ElfFacts {
  bool read = false;
  bool positionIndependent = false;  // ET_DYN with DF_1_PIE
  bool relro = false;                // a PT_GNU_RELRO segment
  bool bindNow = false;              // DF_BIND_NOW or DF_1_NOW
  std::set<std::string> imports;     // the names of the dynamic symbols
  std::set<std::string> needed;      // the shared libraries it loads (DT_NEEDED)
};

template <typename T>
bool At(const std::vector<char>& file, std::size_t offset, T& out) {
  if (offset > file.size() || file.size() - offset < sizeof(T)) return false;
  std::memcpy(&out, file.data() + offset, sizeof(T));
  return true;
}

ElfFacts ReadElf(const std::string& path) {
  ElfFacts facts;
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> file((std::istreambuf_iterator<char>(in)), {});
  Elf64_Ehdr header;
  if (!At(file, 0, header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
      header.e_ident[EI_CLASS] != ELFCLASS64) {
    return facts;
  }
  bool pieFlag = false;
  std::vector<std::size_t> neededNames;  // offsets into the dynamic string table
  for (int i = 0; i < header.e_phnum; ++i) {
    Elf64_Phdr segment;
    if (!At(file, header.e_phoff + std::size_t(i) * header.e_phentsize, segment)) return facts;
    if (segment.p_type == PT_GNU_RELRO) facts.relro = true;
    if (segment.p_type != PT_DYNAMIC) continue;
    for (std::size_t at = segment.p_offset; at < segment.p_offset + segment.p_filesz;
         at += sizeof(Elf64_Dyn)) {
      Elf64_Dyn entry;
      if (!At(file, at, entry) || entry.d_tag == DT_NULL) break;
      if (entry.d_tag == DT_NEEDED) neededNames.push_back(entry.d_un.d_val);
      if (entry.d_tag == DT_FLAGS && (entry.d_un.d_val & DF_BIND_NOW)) facts.bindNow = true;
      if (entry.d_tag == DT_FLAGS_1 && (entry.d_un.d_val & DF_1_NOW)) facts.bindNow = true;
      if (entry.d_tag == DT_FLAGS_1 && (entry.d_un.d_val & DF_1_PIE)) pieFlag = true;
    }
  }
  facts.positionIndependent = header.e_type == ET_DYN && pieFlag;
  const auto nameAt = [&file](std::size_t at) {
    return std::string(file.data() + at, strnlen(file.data() + at, file.size() - at));
  };
  for (int i = 0; i < header.e_shnum; ++i) {
    Elf64_Shdr section;
    Elf64_Shdr names;
    if (!At(file, header.e_shoff + std::size_t(i) * header.e_shentsize, section)) return facts;
    if (section.sh_type != SHT_DYNSYM) continue;
    if (!At(file, header.e_shoff + std::size_t(section.sh_link) * header.e_shentsize, names)) {
      return facts;
    }
    // The dynamic symbols' string table is the dynamic section's too.
    for (const std::size_t offset : neededNames) {
      if (names.sh_offset + offset >= file.size()) return facts;
      facts.needed.insert(nameAt(names.sh_offset + offset));
    }
    for (std::size_t at = section.sh_offset;
         at + sizeof(Elf64_Sym) <= section.sh_offset + section.sh_size; at += sizeof(Elf64_Sym)) {
      Elf64_Sym symbol;
      if (!At(file, at, symbol)) return facts;
      const std::size_t name = names.sh_offset + symbol.st_name;
      if (name >= file.size()) return facts;
      facts.imports.insert(nameAt(name));
    }
  }
  facts.read = true;
  return facts;
}

// Whether a checked call of _FORTIFY_SOURCE (__memcpy_chk, __fprintf_chk,
// ...) is among the imports.
bool HasCheckedCall(const std::set<std::string>& imports) {
  for (const auto& name : imports) {
    if (name.starts_with("__") && name.ends_with("_chk") && name != "__stack_chk_fail") return true;
  }
  return false;
}

TEST(Hardening, EveryProgram) {
  std::vector<std::string> programs = {TARVELIN_CAPTURE_HELPER_PATH, TARVELIN_CLI_PATH};
#ifdef TARVELIN_GUI_PATH
  programs.push_back(TARVELIN_GUI_PATH);
#endif
  for (const auto& program : programs) {
    SCOPED_TRACE(program);
    const ElfFacts facts = ReadElf(program);
    ASSERT_TRUE(facts.read);
    EXPECT_TRUE(facts.positionIndependent);
    EXPECT_TRUE(facts.relro);
    EXPECT_TRUE(facts.bindNow);
    EXPECT_TRUE(facts.imports.count("__stack_chk_fail"));
  }
}

// The helper, which holds the right to capture, calls the checked forms.
TEST(Hardening, CaptureHelperIsFortified) {
#ifndef TARVELIN_FORTIFIED
  GTEST_SKIP() << "_FORTIFY_SOURCE needs an optimised build without sanitizers";
#endif
  const ElfFacts facts = ReadElf(TARVELIN_CAPTURE_HELPER_PATH);
  ASSERT_TRUE(facts.read);
  EXPECT_TRUE(HasCheckedCall(facts.imports));
}

// The helper, the one program that may read every packet, loads libpcap,
// libcap and the C and C++ runtime (and a sanitizer's, in such a build):
// nothing of libwiretap, libwsutil, GLib, Qt or a separate iconv. It is
// linked with every library on its link line kept, so this reads the link
// line, not what the linker happened to drop.
TEST(Hardening, CaptureHelperLoadsOnlyWhatItRuns) {
  const ElfFacts facts = ReadElf(TARVELIN_CAPTURE_HELPER_PATH);
  ASSERT_TRUE(facts.read);
  ASSERT_TRUE(facts.needed.count("libc.so.6"));
  const std::vector<std::string> allowed = {
      "libpcap.so.", "libcap.so.",   "libstdc++.so.", "libgcc_s.so.", "libc.so.",
      "libm.so.",    "libpthread.",  "libdl.so.",     "librt.so.",    "ld-linux",
      "libasan.so.", "libubsan.so.", "libtsan.so."};
  for (const auto& library : facts.needed) {
    SCOPED_TRACE(library);
    bool known = false;
    for (const auto& prefix : allowed) known = known || library.starts_with(prefix);
    EXPECT_TRUE(known) << "tarvelin-capture loads " << library;
  }
}

}  // namespace
}  // namespace tarvelin
