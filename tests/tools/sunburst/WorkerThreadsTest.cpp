// When the command's worker threads start: before the input is read unless the input is a file
// known to be small and no address-space limit is set, under which a thread that cannot be
// created late would abort the run.
#include "WorkerThreads.h"
#include "read/InputFile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

using sunburst_cli::SMALL_INPUT_BELOW;
using sunburst_cli::threadsStartBeforeReading;

namespace {

TEST(WorkerThreads, StartBeforeReadingUnlessTheInputIsASmallFileAndNothingLimitsThem) {
  const struct {
    std::optional<std::uint64_t> inputBytes; // none: standard input or a folder
    bool limited;
    bool early;
  } cases[] = {
      {0, false, false},
      {SMALL_INPUT_BELOW - 1, false, false},
      {SMALL_INPUT_BELOW, false, true},
      {std::uint64_t(1) << 40, false, true},
      {std::nullopt, false, true},
      {0, true, true},
      {SMALL_INPUT_BELOW - 1, true, true},
      {std::nullopt, true, true},
  };
  for (const auto &c : cases)
    EXPECT_EQ(threadsStartBeforeReading(c.inputBytes, c.limited), c.early)
        << (c.inputBytes ? std::to_string(*c.inputBytes) + " bytes" : "unknown size")
        << (c.limited ? ", limited" : "");
}

} // namespace
