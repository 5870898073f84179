// SPDX-License-Identifier: GPL-2.0-or-later

#include "core/remote_command.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tarvelin {
namespace {

TEST(RemoteTarget, ReadAsTheUserWroteIt) {
  struct Case {
    std::string_view text;
    std::string_view user, host;
    int port;
    std::string_view interface;
  };
  const Case cases[] = {
      {"ssh://pi", "", "pi", 0, ""},
      {"ssh://pi/", "", "pi", 0, ""},
      {"ssh://admin@router.lan:2222/eth0", "admin", "router.lan", 2222, "eth0"},
      {"ssh://10.0.0.1/10.0.0.1", "", "10.0.0.1", 0, "10.0.0.1"},
      {"ssh://[2001:db8::1]:22/wlan0", "", "2001:db8::1", 22, "wlan0"},
      {"ssh://u@[fe80::1%eth0]/br-lan", "u", "fe80::1%eth0", 0, "br-lan"},
      {"ssh://a.b@host_1/if with; $(odd) bytes", "a.b", "host_1", 0, "if with; $(odd) bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    RemoteTargetProblem problem = RemoteTargetProblem::kNone;
    const auto target = ParseRemoteTarget(c.text, &problem);
    ASSERT_TRUE(target);
    EXPECT_EQ(problem, RemoteTargetProblem::kNone);
    EXPECT_EQ(target->user, c.user);
    EXPECT_EQ(target->host, c.host);
    EXPECT_EQ(target->port, c.port);
    EXPECT_EQ(target->interface, c.interface);
  }
}

TEST(RemoteTarget, RefusedWithTheReason) {
  using P = RemoteTargetProblem;
  struct Case {
    std::string_view text;
    P problem;
  };
  const Case cases[] = {
      {"eth0", P::kNoHost},
      {"ssh:/host", P::kNoHost},
      {"ssh://", P::kNoHost},
      {"ssh:///eth0", P::kNoHost},
      {"ssh://u@/eth0", P::kNoHost},
      {"ssh://:22/eth0", P::kNoHost},
      {"ssh://@host", P::kBadUser},
      {"ssh://-oProxyCommand=x@host", P::kBadUser},
      {"ssh://a b@host", P::kBadUser},
      {"ssh://a\nb@host", P::kBadUser},
      {"ssh://a:pw@host", P::kBadUser},
      {"ssh://x@y@host/eth0", P::kBadUser},
      {"ssh://-oProxyCommand=touch", P::kBadHost},
      {"ssh://ho st/eth0", P::kBadHost},
      {"ssh://host;id/eth0", P::kBadHost},
      {"ssh://h\x1b[0m/eth0", P::kBadHost},
      {"ssh://[2001:db8::1/eth0", P::kBadHost},
      {"ssh://[not-v6]/eth0", P::kBadHost},
      {"ssh://[::1]x/eth0", P::kBadHost},
      {"ssh://[fe80::1%]/eth0", P::kBadHost},
      {"ssh://host:/eth0", P::kBadPort},
      {"ssh://host:0", P::kBadPort},
      {"ssh://host:022", P::kBadPort},
      {"ssh://host:65536", P::kBadPort},
      {"ssh://host:22x/eth0", P::kBadPort},
      {"ssh://[::1]:/eth0", P::kBadPort},
      {"ssh://[::1]:-1", P::kBadPort},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    RemoteTargetProblem problem = RemoteTargetProblem::kNone;
    EXPECT_FALSE(ParseRemoteTarget(c.text, &problem));
    EXPECT_EQ(problem, c.problem);
  }
}

// What a POSIX shell makes of the quoted command line: the arguments it
// passes, each ended by a NUL.
std::string ArgumentsAfterTheShell(const std::vector<std::string>& arguments) {
  const std::string command = "printf '%s\\0' " + ShellCommandLine(arguments);
  std::unique_ptr<FILE, int (*)(FILE*)> shell(popen(command.c_str(), "r"), pclose);
  std::string out;
  if (!shell) return out;
  char chunk[4096];
  for (std::size_t n; (n = fread(chunk, 1, sizeof chunk, shell.get())) > 0;) out.append(chunk, n);
  return out;
}

// What the window remembers and shows of a target reads back as the same target.
TEST(RemoteTarget, WrittenAsItIsRead) {
  for (const std::string_view text :
       {"ssh://pi", "ssh://admin@router.lan:2222/eth0", "ssh://[2001:db8::1]:22/wlan0",
        "ssh://u@[fe80::1%eth0]/br-lan", "ssh://a.b@host_1/if with; $(odd) bytes"}) {
    SCOPED_TRACE(std::string(text));
    const auto target = ParseRemoteTarget(text);
    ASSERT_TRUE(target);
    EXPECT_EQ(RemoteTargetText(*target), text);
  }
}

TEST(SshCommandWords, SplitOnBlanksWithNoShell) {
  struct Case {
    std::string_view text;
    std::vector<std::string> words;
  } cases[] = {
      {"", {"ssh"}},
      {" \t\n", {"ssh"}},
      {"ssh -F ./config", {"ssh", "-F", "./config"}},
      {"  /opt/ssh\t-o 'a b' $HOME ", {"/opt/ssh", "-o", "'a", "b'", "$HOME"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    EXPECT_EQ(SshCommandWords(c.text), c.words);
  }
}

TEST(ShellCommandLine, EachArgumentArrivesAsOneLiteralArgument) {
  const std::vector<std::string> arguments = {
      "eth0",
      "a b  c",
      "x; touch /tmp/tarvelin-never",
      "$(id) `id` ${HOME} $HOME",
      "it's \"quoted\" 'twice'",
      "'",
      "''",
      "\\'\\",
      "line one\nline two\n",
      "tab\there * ? [a] ~ # &|<>",
      "-oProxyCommand=x",
      "",
      "\xc3\xa9\x1b[31m\x7f",
  };
  std::string expected;
  for (const std::string& argument : arguments) expected += argument + '\0';
  EXPECT_EQ(ArgumentsAfterTheShell(arguments), expected);
  EXPECT_EQ(ShellQuoted("it's"), "'it'\\''s'");
}

TEST(SshSessionExclusion, LeavesOutBothWaysOfTheSession) {
  EXPECT_EQ(SshSessionExclusion("192.0.2.7 50022 192.0.2.1 22"),
            "not (tcp and ((src host 192.0.2.7 and src port 50022 and dst host 192.0.2.1 and dst "
            "port 22) or (src host 192.0.2.1 and src port 22 and dst host 192.0.2.7 and dst port "
            "50022)))");
  EXPECT_EQ(SshSessionExclusion("2001:DB8:0::7 40000 2001:db8::1 2222"),
            "not (tcp and ((src host 2001:db8::7 and src port 40000 and dst host 2001:db8::1 and "
            "dst port 2222) or (src host 2001:db8::1 and src port 2222 and dst host 2001:db8::7 "
            "and dst port 40000)))");
  for (const std::string_view bad : {
           "",
           "192.0.2.7 50022 192.0.2.1",
           "192.0.2.7 50022 192.0.2.1 22 x",
           "192.0.2.7  50022 192.0.2.1 22",
           "192.0.2.7 50022 192.0.2.1 0",
           "192.0.2.7 70000 192.0.2.1 22",
           "host 50022 192.0.2.1 22",
           "192.0.2.7 50022 192.0.2.1 22) or (1",
           "192.0.2.7 50022 1.2.3.4;id 22",
       }) {
    EXPECT_FALSE(SshSessionExclusion(bad)) << bad;
  }
}

}  // namespace
}  // namespace tarvelin
