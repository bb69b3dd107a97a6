// Observer notifications: an Observable sends events to the observers registered with it,
// synchronously and in registration order, on the thread that made the change.
#pragma once

#include <vector>

namespace kel {

class Observable;

// What changed; `id` is the node or edge id for the per-element kinds, else all ones.
enum class EventType {
  BeforeSetNodeValue,
  AfterSetNodeValue,
  BeforeSetEdgeValue,
  AfterSetEdgeValue,
  BeforeSetAllNodeValue,
  AfterSetAllNodeValue,
  BeforeSetAllEdgeValue,
  AfterSetAllEdgeValue,
  Deleted, // the sender is being destroyed: compare its address, call nothing on it

};

// One notification.
struct Event {
  Observable *sender;
  EventType type;
  unsigned int id;
};

// Sends events to registered observers and can itself observe others. A copy starts with no
// observers and observes nothing. An observable that is destroyed sends Deleted to its
// observers and withdraws from everything it observes, so no registration outlives either end.
class Observable {
public:
  Observable() = default;
  Observable(const Observable &) {}
  Observable &operator=(const Observable &) { return *this; }
  virtual ~Observable();

  // Called with the events of one batch; the default hands each to treatEvent.
  virtual void treatEvents(const std::vector<Event> &events);
  // Called for one event sent by an observed object; does nothing by default.
  virtual void treatEvent(const Event &event);

  // Registers `observer`; registering twice has no further effect.
  void addObserver(Observable *observer);
  // Withdraws `observer`; unknown observers are ignored. Safe during a delivery: a withdrawn
  // observer receives nothing more.
  void removeObserver(Observable *observer);
  // How many observers are registered.
  unsigned int countObservers() const;

protected:
  // Delivers `event` to every registered observer, in registration order. Observers added
  // during the delivery receive the events sent after it.
  void sendEvent(const Event &event);

private:
  // Drops the places of withdrawn observers once no delivery walks the list.
  void compact();

  // Registration order; a withdrawn observer leaves a null until compact().
  std::vector<Observable *> observers_;
  // What this object observes, so that its destruction can withdraw.
  std::vector<Observable *> subjects_;
  unsigned int deliveries_ = 0; // deliveries in progress (sendEvent may nest)
  bool hasHoles_ = false;
};

} // namespace kel
