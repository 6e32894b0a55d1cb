// The skin-change subject and its receivers: order, duplicates, removal, and that neither side
// is ever called after it died.

#include "shell/SkinChangedObserver.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Records what it receives into a log shared by the test's receivers.
class RecordingReceiver : public SkinChangedReceiver {
public:
  RecordingReceiver(std::string name, std::vector<std::string>& log) : m_name(std::move(name)), m_log(log) {}
  int Receive(SkinChangedParam param) override {
    m_log.push_back(m_name + ":" + std::to_string(param.bkcolor));
    if (m_onReceive) m_onReceive();
    return 1;
  }
  std::function<void()> m_onReceive;

private:
  std::string m_name;
  std::vector<std::string>& m_log;
};

SkinChangedParam Colour(std::uint32_t colour) { return SkinChangedParam{true, colour, L""}; }

TEST(SkinChangedObserver, BroadcastReachesReceiversInRegistrationOrderAndReturnsZero) {
  SkinChangedObserver observer;
  std::vector<std::string> log;
  EXPECT_EQ(0, observer.Broadcast(Colour(1)));  // nobody registered
  RecordingReceiver a("a", log);
  RecordingReceiver b("b", log);
  observer.AddReceiver(&b);
  observer.AddReceiver(&a);
  observer.AddReceiver(&b);  // twice: two keys, two calls
  observer.AddReceiver(nullptr);
  EXPECT_EQ(0, observer.Broadcast(Colour(7)));  // the receivers' 1 is not the result
  EXPECT_EQ((std::vector<std::string>{"b:7", "a:7", "b:7"}), log);
  EXPECT_EQ(2u, b.ObserverCount());
}

TEST(SkinChangedObserver, RemovingAReceiverErasesOnlyItsFirstEntry) {
  SkinChangedObserver observer;
  std::vector<std::string> log;
  RecordingReceiver a("a", log);
  RecordingReceiver b("b", log);
  observer.AddReceiver(&a);
  observer.AddReceiver(&b);
  observer.AddReceiver(&a);
  observer.RemoveReceiver(&a);
  observer.RemoveReceiver(nullptr);
  observer.Broadcast(Colour(2));
  EXPECT_EQ((std::vector<std::string>{"b:2", "a:2"}), log);
  // The receiver's own RemoveObserver leaves each subject once per registration.
  log.clear();
  a.RemoveObserver();
  observer.Broadcast(Colour(3));
  EXPECT_EQ((std::vector<std::string>{"b:3"}), log);
}

TEST(SkinChangedObserver, AReceiverThatDiedIsNeverCalled) {
  SkinChangedObserver observer;
  std::vector<std::string> log;
  RecordingReceiver first("first", log);
  auto doomed = std::make_unique<RecordingReceiver>("doomed", log);
  observer.AddReceiver(&first);
  observer.AddReceiver(doomed.get());
  observer.AddReceiver(doomed.get());
  // Dies in the middle of a broadcast, called by an earlier receiver.
  first.m_onReceive = [&] { doomed.reset(); };
  observer.Broadcast(Colour(4));
  EXPECT_EQ((std::vector<std::string>{"first:4"}), log);
  EXPECT_EQ(1u, observer.ReceiverCount());
  first.m_onReceive = nullptr;
  observer.Broadcast(Colour(5));
  EXPECT_EQ((std::vector<std::string>{"first:4", "first:5"}), log);
}

TEST(SkinChangedObserver, AReceiverOutlivesItsSubject) {
  std::vector<std::string> log;
  RecordingReceiver receiver("r", log);
  {
    SkinChangedObserver observer;
    observer.AddReceiver(&receiver);
    EXPECT_EQ(1u, receiver.ObserverCount());
  }
  // Its subject is gone: leaving it now touches nothing.
  EXPECT_EQ(0u, receiver.ObserverCount());
  receiver.RemoveObserver();
}

TEST(SkinChangedObserver, TheProcessSubjectIsOneAndBroadcastsCopies) {
  EXPECT_EQ(&GetSkinChangedObserver(), &GetSkinChangedObserver());
  std::vector<std::string> log;
  RecordingReceiver receiver("r", log);
  AddSkinReceiver(GetSkinChangedObserver(), &receiver);
  BroadcastSkinChanged(GetSkinChangedObserver(), Colour(9));
  EXPECT_EQ((std::vector<std::string>{"r:9"}), log);
}

}  // namespace
