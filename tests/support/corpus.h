// SPDX-License-Identifier: GPL-2.0-or-later

#pragma once

// The public captures of the corpus (TARVELIN_CORPUS_DIR, set for every test).

#include <algorithm>
#include <string>
#include <vector>

#include <dirent.h>

namespace tarvelin::test {

// The names of the corpus's pcap and pcapng files, sorted; none when it is absent.
inline std::vector<std::string> CorpusFiles() {
  std::vector<std::string> files;
  if (DIR* dir = opendir(TARVELIN_CORPUS_DIR)) {
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name.ends_with(".pcap") || name.ends_with(".pcapng")) files.push_back(name);
    }
    closedir(dir);
  }
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace tarvelin::test
