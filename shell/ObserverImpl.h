#pragma once
// A subject and its receivers: the subject keeps its receivers in key order and calls each one
// with its own copy of a message; each receiver keeps the subjects it is registered with. Either
// side that dies first unregisters from the other, so no call ever reaches a deleted object.
// One thread (the caller's); no locks.

#include <map>

template <typename ReturnT, typename ParamT>
class ReceiverImplBase;

template <typename ReturnT, typename ParamT>
class ObserverImplBase {
public:
  virtual ~ObserverImplBase() = default;
  virtual void AddReceiver(ReceiverImplBase<ReturnT, ParamT>* receiver) = 0;
  virtual void RemoveReceiver(ReceiverImplBase<ReturnT, ParamT>* receiver) = 0;
  virtual ReturnT Broadcast(ParamT param) = 0;
  virtual ReturnT Notify(ParamT param) = 0;
  // A dying receiver leaves every entry it holds here.
  virtual void ForgetReceiver(ReceiverImplBase<ReturnT, ParamT>* receiver) = 0;
};

template <typename ReturnT, typename ParamT>
class ReceiverImplBase {
public:
  virtual ~ReceiverImplBase() = default;
  virtual int AddObserver(ObserverImplBase<ReturnT, ParamT>* observer) = 0;
  virtual void RemoveObserver() = 0;
  virtual ReturnT Receive(ParamT param) = 0;
  virtual ReturnT Respond(ParamT param, ObserverImplBase<ReturnT, ParamT>* observer) = 0;
  // A dying subject leaves every entry it holds here.
  virtual void ForgetObserver(ObserverImplBase<ReturnT, ParamT>* observer) = 0;
};

template <typename ReturnT, typename ParamT>
class ObserverImpl : public ObserverImplBase<ReturnT, ParamT> {
public:
  using Receiver = ReceiverImplBase<ReturnT, ParamT>;

  ObserverImpl() = default;
  ObserverImpl(const ObserverImpl&) = delete;
  ObserverImpl& operator=(const ObserverImpl&) = delete;
  ~ObserverImpl() override {
    const auto receivers = m_receivers;
    m_receivers.clear();
    for (const auto& [key, receiver] : receivers) receiver->ForgetObserver(this);
  }

  void AddReceiver(Receiver* receiver) override {
    if (receiver == nullptr) return;
    m_receivers[m_count] = receiver;
    receiver->AddObserver(this);
    ++m_count;
  }

  // The first entry in key order only: a receiver added twice stays once.
  void RemoveReceiver(Receiver* receiver) override {
    if (receiver == nullptr) return;
    for (auto it = m_receivers.begin(); it != m_receivers.end(); ++it) {
      if (it->second == receiver) {
        m_receivers.erase(it);
        return;
      }
    }
  }

  // Walks a copy, and calls only entries still registered, so a receiver may remove itself or
  // another (or die) during its own call.
  ReturnT Broadcast(ParamT param) override {
    const auto receivers = m_receivers;
    for (const auto& [key, receiver] : receivers) {
      if (IsRegistered(key, receiver)) (void)receiver->Receive(param);
    }
    return ReturnT();
  }

  ReturnT Notify(ParamT param) override {
    const auto receivers = m_receivers;
    for (const auto& [key, receiver] : receivers) {
      if (IsRegistered(key, receiver)) (void)receiver->Respond(param, this);
    }
    return ReturnT();
  }

  void ForgetReceiver(Receiver* receiver) override {
    for (auto it = m_receivers.begin(); it != m_receivers.end();) {
      it = it->second == receiver ? m_receivers.erase(it) : std::next(it);
    }
  }

  std::size_t ReceiverCount() const { return m_receivers.size(); }

private:
  bool IsRegistered(int key, Receiver* receiver) const {
    auto it = m_receivers.find(key);
    return it != m_receivers.end() && it->second == receiver;
  }

  std::map<int, Receiver*> m_receivers;
  int m_count = 0;
};

template <typename ReturnT, typename ParamT>
class ReceiverImpl : public ReceiverImplBase<ReturnT, ParamT> {
public:
  using Observer = ObserverImplBase<ReturnT, ParamT>;

  ReceiverImpl() = default;
  ReceiverImpl(const ReceiverImpl&) = delete;
  ReceiverImpl& operator=(const ReceiverImpl&) = delete;
  ~ReceiverImpl() override {
    const auto observers = m_observers;
    m_observers.clear();
    for (const auto& [key, observer] : observers) observer->ForgetReceiver(this);
  }

  int AddObserver(Observer* observer) override {
    m_observers[m_count] = observer;
    return ++m_count;
  }

  void RemoveObserver() override {
    const auto observers = m_observers;
    for (const auto& [key, observer] : observers) observer->RemoveReceiver(this);
  }

  ReturnT Receive(ParamT) override { return ReturnT(); }
  ReturnT Respond(ParamT, Observer*) override { return ReturnT(); }

  void ForgetObserver(Observer* observer) override {
    for (auto it = m_observers.begin(); it != m_observers.end();) {
      it = it->second == observer ? m_observers.erase(it) : std::next(it);
    }
  }

  std::size_t ObserverCount() const { return m_observers.size(); }

private:
  std::map<int, Observer*> m_observers;
  int m_count = 0;
};
