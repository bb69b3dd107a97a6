// Delivery of notifications: order, registration changes during delivery, and lifetimes.
#include "StubProperty.h"

#include "host/Observable.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace kel;
using sunburst_test::StubProperty;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// An observable that can send arbitrary events.
class Subject : public Observable {
public:
  // The type is fixed and the id varies, so the id alone tells the events of a test apart in the
  // log.
  void send(unsigned int id) { sendEvent(Event{this, EventType::AfterSetNodeValue, id}); }
};

// Appends "<tag>:<id>" to a shared log for every event, then runs an optional action.
class Recorder : public Observable {
public:
  Recorder(std::vector<std::string> &log, std::string tag) : log_(log), tag_(std::move(tag)) {}
  // The entry is logged before the action runs, so the log shows the order of delivery even when
  // the action changes registrations.
  void treatEvent(const Event &event) override {
    log_.push_back(tag_ + ":" +
                   (event.type == EventType::Deleted ? "deleted" : std::to_string(event.id)));
    senders.push_back(reinterpret_cast<std::uintptr_t>(event.sender));
    types.push_back(event.type);
    // Calling an empty std::function would throw, so a recorder without an action has to skip this
    // step.
    if (onEvent)
      onEvent();
  }
  std::function<void()> onEvent;
  std::vector<std::uintptr_t> senders; // addresses: a Deleted sender is gone afterwards
  std::vector<EventType> types;

private:
  // The log is held by reference so that several recorders can share it and their relative order
  // shows. It must outlive them, which is why the tests declare it first.
  std::vector<std::string> &log_;
  std::string tag_;
};

} // namespace

TEST(Observable, DeliversToObserversInRegistrationOrderOnce) {
  std::vector<std::string> log;
  Subject subject;
  Recorder b(log, "b"), a(log, "a");
  subject.addObserver(&b);
  subject.addObserver(&a);
  subject.addObserver(&b); // no second registration
  subject.addObserver(nullptr);
  EXPECT_EQ(subject.countObservers(), 2u);
  subject.send(1);
  subject.send(2);
  // One event reaches both observers before the next is sent. b comes first because it registered
  // first, and its repeated registration neither moves it nor doubles its entries.
  EXPECT_THAT(log, ElementsAre("b:1", "a:1", "b:2", "a:2"));
  const auto address = reinterpret_cast<std::uintptr_t>(&subject);
  EXPECT_THAT(b.senders, ElementsAre(address, address));
}

TEST(Observable, RemovalTakesEffectAtOnceAlsoDuringDelivery) {
  std::vector<std::string> log;
  Subject subject;
  Recorder a(log, "a"), b(log, "b"), c(log, "c");
  for (Recorder *r : {&a, &b, &c})
    subject.addObserver(r);
  // a is served first, so b is still waiting for event 1 when it is withdrawn, and the log goes
  // straight from a:1 to c:1.
  a.onEvent = [&] { subject.removeObserver(&b); }; // b must not hear this event
  // c has logged event 1 by the time it leaves, so c:1 appears and c:2 does not.
  c.onEvent = [&] { subject.removeObserver(&c); }; // removing itself
  subject.send(1);
  a.onEvent = nullptr;
  subject.send(2);
  subject.removeObserver(&b); // not registered any more: ignored
  EXPECT_THAT(log, ElementsAre("a:1", "c:1", "a:2"));
  EXPECT_EQ(subject.countObservers(), 1u);
}

TEST(Observable, ObserversAddedDuringDeliveryHearOnlyLaterEvents) {
  std::vector<std::string> log;
  Subject subject;
  Recorder a(log, "a"), late(log, "late");
  subject.addObserver(&a);
  // This action runs again on event 2 and registers late a second time. The repeat is ignored, so
  // late:2 appears once.
  a.onEvent = [&] { subject.addObserver(&late); };
  subject.send(1);
  subject.send(2);
  EXPECT_THAT(log, ElementsAre("a:1", "a:2", "late:2"));
}

TEST(Observable, ADestroyedObserverIsWithdrawn) {
  std::vector<std::string> log;
  Subject subject;
  Recorder kept(log, "kept");
  auto gone = std::make_unique<Recorder>(log, "gone");
  subject.addObserver(gone.get());
  subject.addObserver(&kept);
  // The destructor has to withdraw the observer from the subject, since send(5) would otherwise
  // call through a dangling pointer.
  gone.reset();
  EXPECT_EQ(subject.countObservers(), 1u);
  subject.send(5);
  EXPECT_THAT(log, ElementsAre("kept:5"));
}

TEST(Observable, ADestroyedSubjectSaysSoAndLeavesNoRegistrationBehind) {
  std::vector<std::string> log;
  Recorder observer(log, "o");
  auto subject = std::make_unique<Subject>();
  // The address is taken while the subject exists, because the pointer is null after the reset.
  // Comparing integers avoids using a pointer to a destroyed object.
  const auto address = reinterpret_cast<std::uintptr_t>(subject.get());
  subject->addObserver(&observer);
  subject.reset();
  EXPECT_THAT(log, ElementsAre("o:deleted"));
  EXPECT_EQ(observer.senders.back(), address);
  // The observer observes nothing now; registering it elsewhere still works.
  Subject other;
  other.addObserver(&observer);
  other.send(3);
  EXPECT_THAT(log, ElementsAre("o:deleted", "o:3"));
}

TEST(Observable, ACopyHasNoObservers) {
  std::vector<std::string> log;
  Subject original;
  Recorder r(log, "r");
  original.addObserver(&r);
  // Registrations belong to the original object, so an event sent by the copy must not reach r.
  Subject copy(original);
  EXPECT_EQ(copy.countObservers(), 0u);
  copy.send(1);
  EXPECT_THAT(log, IsEmpty());
}

TEST(Observable, TheDefaultBatchHandlerTreatsEachEventInOrder) {
  std::vector<std::string> log;
  Recorder r(log, "r");
  // Recorder overrides treatEvent alone, so treatEvents is the inherited handler that passes the
  // events on one by one. The null sender does no harm, as the recorder merely stores its address.
  r.treatEvents({Event{nullptr, EventType::AfterSetEdgeValue, 4},
                 Event{nullptr, EventType::BeforeSetAllNodeValue, 9}});
  EXPECT_THAT(log, ElementsAre("r:4", "r:9"));
}

TEST(PropertyInterface, NotificationsCarryTheirKindAndElement) {
  std::vector<std::string> log;
  Recorder r(log, "r");
  {
    // The inner block destroys the property while r is still alive, so r can receive the final
    // Deleted event.
    StubProperty property;
    property.addObserver(&r);
    property.setNode(node(7));
    property.setAllEdges();
    EXPECT_THAT(r.types,
                ElementsAre(EventType::BeforeSetNodeValue, EventType::AfterSetNodeValue,
                            EventType::BeforeSetAllEdgeValue, EventType::AfterSetAllEdgeValue));
    // Setting node 7 sends a before and after pair with id 7. Setting all edges concerns no single
    // element, so that pair carries UINT_MAX.
    EXPECT_THAT(log, ElementsAre("r:7", "r:7", "r:" + std::to_string(UINT_MAX),
                                 "r:" + std::to_string(UINT_MAX)));
    EXPECT_EQ(r.senders[0], reinterpret_cast<std::uintptr_t>(&property));
  }
  EXPECT_EQ(r.types.back(), EventType::Deleted);
}
