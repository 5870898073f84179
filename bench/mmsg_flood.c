// SPDX-License-Identifier: GPL-2.0-or-later

/* The sender and the sink of live_flood.sh, with sendmmsg() and recvmmsg():
 * batches of datagrams in one system call each, so one sender fills a link
 * as a busy peer would (75 MB of full-size datagrams in about 0.1 s).
 *
 *   tarvelin_mmsg_flood send TO PORT COUNT SIZE RATE
 *       sends COUNT UDP datagrams of SIZE payload bytes to TO:PORT, RATE a
 *       second (0: as fast as one sender can), and says how long it took
 *   tarvelin_mmsg_flood sink ADDRESS PORT
 *       takes datagrams at ADDRESS:PORT until killed, so that none is
 *       answered with port unreachable
 */
#define _GNU_SOURCE
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

enum { kBatch = 64, kMaxSize = 65507 };

static struct sockaddr_in Address(const char* dotted, int port) {
  struct sockaddr_in a;
  memset(&a, 0, sizeof a);
  a.sin_family = AF_INET;
  a.sin_port = htons((unsigned short)port);
  inet_pton(AF_INET, dotted, &a.sin_addr);
  return a;
}

static double Now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static void Pause(long microseconds) {
  struct timespec t = {0, microseconds * 1000};
  nanosleep(&t, NULL);
}

static int Send(const char* to, int port, long count, long size, long rate) {
  if (count < 0 || size < 0 || size > kMaxSize || rate < 0) {
    fputs("tarvelin_mmsg_flood: COUNT, SIZE (up to 65507) and RATE must be 0 or more\n", stderr);
    return 2;
  }
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  const struct sockaddr_in target = Address(to, port);
  if (fd < 0 || connect(fd, (const struct sockaddr*)&target, sizeof target) != 0) {
    perror("tarvelin_mmsg_flood");
    return 1;
  }
  char* payload = malloc((size_t)size + 1);
  if (!payload) return 1;
  memset(payload, 'f', (size_t)size);
  struct iovec iov = {payload, (size_t)size};
  struct mmsghdr messages[kBatch];
  memset(messages, 0, sizeof messages);
  for (int i = 0; i < kBatch; ++i) {
    messages[i].msg_hdr.msg_iov = &iov;
    messages[i].msg_hdr.msg_iovlen = 1;
  }
  const double start = Now();
  long sent = 0;
  while (sent < count) {
    if (rate > 0) {
      /* Datagram `sent` is due sent / rate seconds after the start. */
      const double due = start + (double)sent / (double)rate;
      while (Now() < due) Pause(100);
    }
    const long left = count - sent;
    const int batch = left < kBatch ? (int)left : kBatch;
    const int n = sendmmsg(fd, messages, (unsigned)batch, 0);
    if (n < 0) {
      /* A full queue in the sender's own kernel is waited for, not counted as sent. */
      if (errno != ENOBUFS && errno != EAGAIN && errno != EINTR) {
        perror("tarvelin_mmsg_flood: sendmmsg");
        return 1;
      }
      Pause(50);
      continue;
    }
    sent += n;
  }
  const double took = Now() - start;
  printf("%ld datagrams of %ld bytes sent in %.3f s (%.0f/s)\n", sent, size + 28, took,
         took > 0 ? (double)sent / took : 0.0);
  free(payload);
  close(fd);
  return 0;
}

static int Sink(const char* address, int port) {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  const struct sockaddr_in at = Address(address, port);
  if (fd < 0 || bind(fd, (const struct sockaddr*)&at, sizeof at) != 0) {
    perror("tarvelin_mmsg_flood: sink");
    return 1;
  }
  static char buffers[kBatch][2048];
  struct iovec iov[kBatch];
  struct mmsghdr messages[kBatch];
  memset(messages, 0, sizeof messages);
  for (int i = 0; i < kBatch; ++i) {
    iov[i].iov_base = buffers[i];
    iov[i].iov_len = sizeof buffers[i];
    messages[i].msg_hdr.msg_iov = &iov[i];
    messages[i].msg_hdr.msg_iovlen = 1;
  }
  for (;;) {
    if (recvmmsg(fd, messages, kBatch, MSG_WAITFORONE, NULL) < 0 && errno != EINTR) return 1;
  }
}

int main(int argc, char** argv) {
  if (argc == 7 && strcmp(argv[1], "send") == 0) {
    return Send(argv[2], atoi(argv[3]), atol(argv[4]), atol(argv[5]), atol(argv[6]));
  }
  if (argc == 4 && strcmp(argv[1], "sink") == 0) return Sink(argv[2], atoi(argv[3]));
  fputs(
      "usage: tarvelin_mmsg_flood send TO PORT COUNT SIZE RATE\n"
      "       tarvelin_mmsg_flood sink ADDRESS PORT\n",
      stderr);
  return 2;
}
