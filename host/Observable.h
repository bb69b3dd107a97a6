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
  Deleted,
};

// One notification.
struct Event {
  Observable *sender;
  EventType type;
  unsigned int id;
};

// Sends events to registered observers and can itself observe others.
class Observable {
public:
  Observable() = default;
  Observable(const Observable &) : observers_() {}
  Observable &operator=(const Observable &) { return *this; }
  virtual ~Observable();

  // Called with the events of one batch; the default hands each to treatEvent.
  virtual void treatEvents(const std::vector<Event> &events);
  // Called for one event sent by an observed object; does nothing by default.
  virtual void treatEvent(const Event &event);

  // Registers `observer`; registering twice has no further effect.
  void addObserver(Observable *observer);
  // Withdraws `observer`; unknown observers are ignored.
  void removeObserver(Observable *observer);
  // How many observers are registered.
  unsigned int countObservers() const { return static_cast<unsigned>(observers_.size()); }

protected:
  // Delivers `event` to every registered observer, in registration order.
  void sendEvent(const Event &event);

private:
  std::vector<Observable *> observers_;
};

} // namespace kel
