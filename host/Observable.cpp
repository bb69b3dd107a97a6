// Delivery of notifications from an observable to its observers, and the two-way bookkeeping
// that keeps registrations from outliving either side.
#include "Observable.h"

#include <algorithm>
#include <climits>

namespace kel {

// Deleted goes out while both lists are still intact, so an observer may call removeObserver from
// its handler; the loops then undo whatever registrations remain.
Observable::~Observable() {
  if (!observers_.empty())
    sendEvent(Event{this, EventType::Deleted, UINT_MAX});
  for (Observable *observer : observers_)
    if (observer) {
      auto &subjects = observer->subjects_;
      // The find needs no end check because addObserver writes both lists and removeObserver
      // clears both.
      subjects.erase(std::find(subjects.begin(), subjects.end(), this));
    }
  // removeObserver edits subjects_, so walk a copy.
  const std::vector<Observable *> subjects = subjects_;
  for (Observable *subject : subjects)
    subject->removeObserver(this);
}

void Observable::treatEvents(const std::vector<Event> &events) {
  for (const Event &event : events)
    treatEvent(event);
}

void Observable::treatEvent(const Event &event) {
  (void)event;
}

void Observable::addObserver(Observable *observer) {
  if (observer == nullptr)
    return;
  // Keeps one entry per pair, which the single erase on each side in removeObserver relies on.
  if (std::find(observers_.begin(), observers_.end(), observer) != observers_.end())
    return;
  observers_.push_back(observer);
  observer->subjects_.push_back(this);
}

void Observable::removeObserver(Observable *observer) {
  // A null would otherwise match a hole left in the list by an earlier withdrawal.
  if (observer == nullptr)
    return;
  auto it = std::find(observers_.begin(), observers_.end(), observer);
  if (it == observers_.end())
    return;
  auto &subjects = observer->subjects_;
  subjects.erase(std::find(subjects.begin(), subjects.end(), this));
  // Erasing here would shift the entries under sendEvent's index: with A, B, C, if A withdraws at
  // i = 0, B moves to 0 and i = 1 reaches C, skipping B.
  if (deliveries_ > 0) {
    *it = nullptr;
    hasHoles_ = true;
  } else {
    observers_.erase(it);
  }
}

unsigned int Observable::countObservers() const {
  return static_cast<unsigned int>(observers_.size() -
                                   std::count(observers_.begin(), observers_.end(), nullptr));
}

void Observable::sendEvent(const Event &event) {
  if (observers_.empty())
    return;
  const std::vector<Event> batch{event};
  // New observers are appended past this count; indexing also survives the reallocation that
  // push_back may cause.
  const std::size_t count = observers_.size();
  ++deliveries_;
  for (std::size_t i = 0; i < count; ++i)
    if (Observable *observer = observers_[i])
      observer->treatEvents(batch);
  // Only the outermost delivery compacts, since an outer loop still holds its index and count.
  if (--deliveries_ == 0 && hasHoles_)
    compact();
}

void Observable::compact() {
  observers_.erase(std::remove(observers_.begin(), observers_.end(), nullptr), observers_.end());
  hasHoles_ = false;
}

} // namespace kel
