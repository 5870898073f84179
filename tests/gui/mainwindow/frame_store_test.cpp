// SPDX-License-Identifier: GPL-2.0-or-later
// The frames of the reports shown: the store's own copies, leaving with their
// reports.
#include "gui/mainwindow/frame_store.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tarvelin {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The bytes of frame `n`, `size` of them, unlike those of any other frame.
Bytes FrameBytes(int n, std::size_t size) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(n * 7 + i);
  return bytes;
}

// Frames stored while the buffer they came in is overwritten and then freed,
// as a capture's buffer is by the next datagram, read back as they were.
TEST(FrameStore, KeepsItsOwnCopyOfEachFrame) {
  FrameStore store;
  auto buffer = std::make_unique<Bytes>(FrameBytes(1, 60));
  CapturedFrame frame;
  frame.bytes = *buffer;
  frame.linkType = 1;
  frame.seconds = 1700000000;
  frame.microseconds = 250;
  frame.originalLength = 1514;
  store.Add(frame, 10);
  *buffer = FrameBytes(2, 60);  // the next frame, in the same buffer
  frame.bytes = *buffer;
  frame.seconds += 1;
  store.Add(frame, 20);
  buffer.reset();

  const std::vector<CapturedFrame> frames = store.Frames();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(Bytes(frames[0].bytes.begin(), frames[0].bytes.end()), FrameBytes(1, 60));
  EXPECT_EQ(Bytes(frames[1].bytes.begin(), frames[1].bytes.end()), FrameBytes(2, 60));
  EXPECT_EQ(frames[0].linkType, 1);
  EXPECT_EQ(frames[0].seconds, 1700000000);
  EXPECT_EQ(frames[1].seconds, 1700000001);
  EXPECT_EQ(frames[0].microseconds, 250u);
  EXPECT_EQ(frames[0].originalLength, 1514u);
  EXPECT_EQ(store.Bytes(), 120u);
}

// The programs the frames carry are the store's own too, each text kept once
// while a frame carries it: they outlive the texts of the capture's source.
TEST(FrameStore, KeepsTheProgramsOfItsFrames) {
  FrameStore store;
  auto texts = std::make_unique<std::vector<std::string>>(
      std::vector<std::string>{"firefox-esr (4242)", "?", std::string(40, 'n') + " (7)"});
  const Bytes bytes = FrameBytes(1, 60);
  const std::vector<std::size_t> carried = {0, 1, 0, 2, 0};
  CapturedFrame frame;
  frame.bytes = bytes;
  std::int64_t line = 0;
  for (const std::size_t text : carried) {
    frame.process = (*texts)[text];
    store.Add(frame, line += 10);
  }
  frame.process = {};
  store.Add(frame, line += 10);  // none
  const std::vector<std::string> expected = *texts;
  texts.reset();  // the source and its texts are gone

  auto processes = [&] {
    std::vector<std::string> all;
    for (const CapturedFrame& kept : store.Frames()) all.emplace_back(kept.process);
    return all;
  };
  EXPECT_EQ(processes(), (std::vector<std::string>{expected[0], expected[1], expected[0],
                                                   expected[2], expected[0], ""}));
  EXPECT_EQ(store.ProcessTexts(), 3u);
  store.DropBefore(21);  // the first two: "?" leaves with its only frame
  EXPECT_EQ(processes(), (std::vector<std::string>{expected[0], expected[2], expected[0], ""}));
  EXPECT_EQ(store.ProcessTexts(), 2u);
  store.DropBefore(line + 1);
  EXPECT_EQ(store.ProcessTexts(), 0u);
}

// Frames of every size (none, small, larger than a block) come and leave
// with their reports while others are kept: those kept read back whole, in
// order, however their bytes fell into blocks, and an emptied store holds
// nothing.
TEST(FrameStore, FramesLeaveWithTheirReportsAndTheRestStayWhole) {
  FrameStore store;
  std::vector<std::pair<int, std::size_t>> expected;  // frame number, size: those kept
  std::int64_t line = 0;
  int n = 0;
  auto add = [&](std::size_t size) {
    const Bytes bytes = FrameBytes(n, size);
    CapturedFrame frame;
    frame.bytes = bytes;
    frame.seconds = n;
    line += 3;
    store.Add(frame, line);
    expected.emplace_back(n++, size);
  };
  auto dropBefore = [&](std::int64_t firstLine) {
    store.DropBefore(firstLine);
    std::erase_if(expected, [&](const auto& e) { return (e.first + 1) * 3 < firstLine; });
  };
  auto check = [&] {
    const std::vector<CapturedFrame> frames = store.Frames();
    ASSERT_EQ(frames.size(), expected.size());
    ASSERT_EQ(store.Size(), expected.size());
    std::size_t total = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
      const auto [number, size] = expected[i];
      ASSERT_EQ(frames[i].seconds, number);
      ASSERT_EQ(Bytes(frames[i].bytes.begin(), frames[i].bytes.end()), FrameBytes(number, size))
          << "frame " << number;
      total += size;
    }
    EXPECT_EQ(store.Bytes(), total);
  };

  for (int i = 0; i < 2000; ++i) add(static_cast<std::size_t>(i * 37 % 1600));  // 0 included
  add(FrameStore::kBlockSize + 5);
  add(0);
  for (int i = 0; i < 1500; ++i) add(static_cast<std::size_t>(40 + i % 9000));
  check();
  dropBefore(3 * 1200);  // part of the first block goes
  check();
  dropBefore(3 * 2002);  // past the large frame
  add(FrameStore::kBlockSize);
  for (int i = 0; i < 300; ++i) add(1500);
  check();
  dropBefore(line);  // all but the newest
  check();
  ASSERT_EQ(store.Size(), 1u);
  dropBefore(line + 1);
  EXPECT_EQ(store.Size(), 0u);
  EXPECT_EQ(store.Bytes(), 0u);
  EXPECT_TRUE(store.Frames().empty());
  add(20);
  check();
}

}  // namespace
}  // namespace tarvelin
