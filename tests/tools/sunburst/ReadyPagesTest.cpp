// readyPages: a large block's pages are in memory afterwards with their content kept; a small
// block is left alone.
#include "ReadyPages.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

using sunburst_cli::readyPages;

namespace {

// A fresh anonymous mapping, unmapped at the end.
struct Mapping {
  explicit Mapping(std::size_t bytes) : size(bytes) {
    void *p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    data = p == MAP_FAILED ? nullptr : static_cast<unsigned char *>(p);
  }
  ~Mapping() {
    if (data != nullptr)
      ::munmap(data, size);
  }
  unsigned char *data;
  std::size_t size;
};

// How many pages of [begin, begin + bytes) (page-aligned) are in memory.
std::size_t residentPages(const unsigned char *begin, std::size_t bytes) {
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  std::vector<unsigned char> in((bytes + page - 1) / page);
  if (::mincore(const_cast<unsigned char *>(begin), bytes, in.data()) != 0)
    return 0;
  std::size_t count = 0;
  for (unsigned char c : in)
    count += c & 1;
  return count;
}

TEST(ReadyPages, LargeBlocksAreBackedWithTheirContentKeptSmallOnesLeftAlone) {
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  Mapping probe(page);
  ASSERT_NE(probe.data, nullptr);
#ifdef MADV_POPULATE_WRITE
  if (::madvise(probe.data, page, MADV_POPULATE_WRITE) != 0)
    GTEST_SKIP() << "the system cannot make pages ready (errno " << errno << ")";
#else
  GTEST_SKIP() << "the system cannot make pages ready";
#endif
  const std::size_t pages = (std::size_t(16) << 20) / page;
  Mapping large(pages * page);
  ASSERT_NE(large.data, nullptr);
  // A few pages written first, whose content must stay; the block handed over starts and ends
  // inside a page, whose partial pages are left to fault.
  for (std::size_t k = 0; k < pages; k += 1000)
    large.data[k * page + 7] = static_cast<unsigned char>(k % 251 + 1);
  readyPages(large.data + 100, large.size - 200);
  EXPECT_GE(residentPages(large.data, large.size), pages - 2);
  for (std::size_t k = 0; k < pages; k += 1000)
    EXPECT_EQ(large.data[k * page + 7], static_cast<unsigned char>(k % 251 + 1)) << k;

  Mapping small(std::size_t(1) << 20);
  ASSERT_NE(small.data, nullptr);
  readyPages(small.data, small.size);
  EXPECT_EQ(residentPages(small.data, small.size), 0u);
}

} // namespace
