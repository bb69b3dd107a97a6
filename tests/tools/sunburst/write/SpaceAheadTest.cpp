// SpaceAhead: the space reserved grows in doubling steps ahead of the writes, never changes
// the file's size, and where the file system cannot reserve the writes go on without.
#include "write/SpaceAhead.h"

#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using sunburst_cli::SpaceAhead;

namespace {

constexpr std::uint64_t MB = std::uint64_t(1) << 20;

struct Step {
  std::uint64_t end;
  std::size_t bytes;
  std::uint64_t reserved; // afterwards, where the file system reserves
};

TEST(SpaceAhead, GrowsInDoublingStepsAndLeavesTheSizeAndTheBytesAlone) {
  sunburst_test::ScratchFolder scratch;
  const std::string path = scratch.path() + "/grown";
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, "abc", 3), 3);
  SpaceAhead space;
  const Step steps[] = {
      {3, 1, MB},               // the first step
      {MB - 10, 10, MB},        // still inside it
      {MB, 1, 2 * MB},          // one byte past it: doubled
      {2 * MB, 3 * MB, 8 * MB}, // one large write: as many doublings as it needs
      {8 * MB - 1, 1, 8 * MB},  // the last byte reserved
  };
  space.before(fd, steps[0].end, steps[0].bytes);
  if (space.reserved() == 0) {
    ::close(fd);
    GTEST_SKIP() << "this file system reserves no space ahead";
  }
  for (const Step &step : steps) {
    space.before(fd, step.end, step.bytes);
    EXPECT_EQ(space.reserved(), step.reserved) << "at " << step.end << " + " << step.bytes;
  }
  struct stat info {};
  ASSERT_EQ(::fstat(fd, &info), 0);
  EXPECT_EQ(info.st_size, 3);
  EXPECT_GE(static_cast<std::uint64_t>(info.st_blocks) * 512, 8 * MB);
  space.release(fd, 3);
  EXPECT_EQ(space.reserved(), 0u);
  ASSERT_EQ(::fstat(fd, &info), 0);
  EXPECT_EQ(info.st_size, 3);
  EXPECT_LT(static_cast<std::uint64_t>(info.st_blocks) * 512, 64u << 10);
  char bytes[4] = {};
  EXPECT_EQ(::pread(fd, bytes, sizeof bytes, 0), 3);
  EXPECT_STREQ(bytes, "abc");
  ::close(fd);
}

TEST(SpaceAhead, WhereNothingCanBeReservedTheWritesGoOnWithout) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  SpaceAhead space;
  space.before(ends[1], 0, 10);
  space.before(ends[1], 10, 10);
  EXPECT_EQ(space.reserved(), 0u);
  EXPECT_EQ(::write(ends[1], "abc", 3), 3);
  space.release(ends[1], 3);
  char bytes[4] = {};
  EXPECT_EQ(::read(ends[0], bytes, 3), 3);
  EXPECT_STREQ(bytes, "abc");
  ::close(ends[0]);
  ::close(ends[1]);
}

} // namespace
