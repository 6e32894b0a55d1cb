// Runs the update reply fuzz target's seeds, and every input it once crashed on, through the
// same entry point the fuzzer drives.
#include "tests/fuzz/FuzzUpdateReply.h"
#include "tests/support/CorpusReplay.h"

namespace {

TEST(FuzzCorpusReplay, UpdateReplySeeds) {
  corvane::test::ReplayCorpus("FuzzUpdateReply", 5, corvane::fuzz::FuzzUpdateReplyOne);
}

}  // namespace
