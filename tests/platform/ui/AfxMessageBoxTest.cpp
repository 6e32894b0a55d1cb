// The plain message box without a display: the text is kept for the seam and reaches the
// debugger output; a test's answer comes back without any box.

#include "platform/ui/AfxMessageBox.h"

#include "platform/os/DebugOutputSink.h"
#include "platform/ui/CWindowWnd.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using corvane::ui::MessageBoxSeam;

class AfxMessageBoxTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The seam and the debugger sink hold static state shared by the whole process, so whatever an
    // earlier test showed or answered would otherwise turn up here.
    MessageBoxSeam::Clear();
    MessageBoxSeam::StopAnswering();
    corvane::os::DebugOutputSink::Clear();
  }
  // A fixed answer left set would carry over into later tests in the same process.
  void TearDown() override { MessageBoxSeam::StopAnswering(); }
};

TEST_F(AfxMessageBoxTest, HeadlessBoxIsAnsweredOkAndItsTextReadable) {
  EXPECT_EQ(AfxMessageBox(L"ConfLibInit called failed!", MB_OK), IDOK);
  // A null text is accepted and kept as an empty string, which is why the list below has a second
  // entry.
  EXPECT_EQ(AfxMessageBox(nullptr), IDOK);
  EXPECT_EQ(MessageBoxSeam::ShownTexts(), (std::vector<std::wstring>{L"ConfLibInit called failed!", L""}));
  EXPECT_TRUE(corvane::os::DebugOutputSink::Contains(L"ConfLibInit called failed!"));
}

TEST_F(AfxMessageBoxTest, TestAnswerIsReturnedAndTheTextStillKept) {
  MessageBoxSeam::Answer(7);
  EXPECT_EQ(AfxMessageBox(L"Update failed!"), 7);
  EXPECT_EQ(MessageBoxSeam::ShownTexts(), std::vector<std::wstring>{L"Update failed!"});
  // With an answer set, the text is kept in the seam's list but does not go to the debugger
  // output.
  EXPECT_FALSE(corvane::os::DebugOutputSink::Contains(L"Update failed!"));
}

TEST_F(AfxMessageBoxTest, KeepsOnlyTheNewestTexts) {
  MessageBoxSeam::Answer(IDOK);
  // The bound is inclusive, so this shows kMaxTexts + 1 boxes; text "0" is pushed out and "1"
  // becomes the oldest one kept.
  for (std::size_t i = 0; i <= MessageBoxSeam::kMaxTexts; ++i) (void)AfxMessageBox(std::to_wstring(i).c_str());
  const auto texts = MessageBoxSeam::ShownTexts();
  ASSERT_EQ(texts.size(), MessageBoxSeam::kMaxTexts);
  EXPECT_EQ(texts.front(), L"1");
  EXPECT_EQ(texts.back(), std::to_wstring(MessageBoxSeam::kMaxTexts));
}

}  // namespace
