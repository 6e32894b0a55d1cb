// Runs the recoil file fuzzer's seeds, and every input it once crashed on, through its entry point.
#include "tests/fuzz/FuzzShootFile.h"
#include "tests/support/CorpusReplay.h"

#include <filesystem>
#include <string>
#include <system_error>

namespace {

TEST(FuzzShootFileReplay, SeedsAndTheHostileTable) {
  corvane::test::ReplayCorpus("FuzzShootFile", 10, corvane::fuzz::FuzzShootFileOne);
  // Inputs no file holds: empty, a zero byte inside, past the size limit.
  const std::string inline_rows[] = {"", std::string("{\"Events\":[]}\0junk", 18), std::string((8u << 20) + 1, ' ')};
  for (const std::string& bytes : inline_rows) {
    SCOPED_TRACE(bytes.size());
    EXPECT_TRUE(corvane::test::RunOnBytes(bytes, corvane::fuzz::FuzzShootFileOne));
  }
  std::error_code ec;
  std::filesystem::remove_all(corvane::fuzz::FuzzShoot().folder, ec);
}

}  // namespace
