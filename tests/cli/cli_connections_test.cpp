// tarvelin-cli --connections: the rows of the connection list, one per line.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

#ifdef TARVELIN_CLI_PATH

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, separator)) parts.push_back(part);
  if (!text.empty() && text.back() == separator) parts.push_back("");
  return parts;
}

TEST(CliConnections, PrintsTheListsRowsTabSeparatedInItsOrder) {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const std::string port = std::to_string(ntohs(address.sin_port));

  std::string output;
  int status = -1;
  {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(TARVELIN_CLI_PATH " --connections", "r"),
                                               pclose);
    ASSERT_TRUE(pipe);
    char buffer[4096];
    std::size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe.get())) > 0) output.append(buffer, got);
    status = pclose(pipe.release());
  }
  close(listener);
  EXPECT_EQ(status, 0);

  int ours = 0;
  std::string previous;
  for (const std::string& line : Split(output, '\n')) {
    if (line.empty()) continue;
    const std::vector<std::string> columns = Split(line, '\t');
    ASSERT_EQ(columns.size(), 6u) << line;
    EXPECT_EQ(columns[1], "TCP") << line;
    EXPECT_LE(previous, columns[0]) << "not sorted by the first column: " << line;
    previous = columns[0];
    if (columns[2] == port && columns[4] == "0.0.0.0") {
      ++ours;
      // The listener belongs to this test, whose executable the tool can read.
      EXPECT_EQ(columns[0], std::filesystem::read_symlink("/proc/self/exe").filename().string());
      EXPECT_EQ(columns[3], "0");
      EXPECT_EQ(columns[5], "Слушает");
    }
  }
  EXPECT_EQ(ours, 1) << output;
}

#endif

}  // namespace
