// Runs the profile import fuzz target over its seed corpus, with its checks.

#include "tests/fuzz/FuzzProfileImport.h"
#include "tests/support/CorpusReplay.h"

TEST(FuzzProfileImportReplayTest, EverySeedKeepsRowsEntriesAndFilesAgreeing) {
  corvane::test::ReplayCorpus("FuzzProfileImport", 1, corvane::fuzz::FuzzProfileImportOne);
  corvane::fuzz::FuzzProfileImportEnd();
}
