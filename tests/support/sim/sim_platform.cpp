/*
 * Time moves only inside wait(), which jumps the clock to the next scripted event or the deadline
 * instead of sleeping. Scripted keys and answers both end up in one ready queue, which next_key()
 * empties from the front. Whatever is due at the current time takes effect before a wait, a key
 * read or a size query goes on.
 */
#include "sim/sim_platform.h"

#include <algorithm>

namespace cooldad {

SimPlatform::SimPlatform() : SimPlatform(Options{}) {}

SimPlatform::SimPlatform(Options options) : options_(options) {}

void SimPlatform::key_at(Nanos at, Key key) {
  // upper_bound gives the place after equal times: with keys at 5, 5 and 9, a new one at 5 goes
  // third.
  auto it = std::upper_bound(script_.begin(), script_.end(), at,
                             [](Nanos t, const Scripted& s) { return t < s.at; });
  script_.insert(it, Scripted{at, key});
}

void SimPlatform::type_at(Nanos at, std::string_view text, bool enter) {
  for (char c : text) key_at(at, Key::chr(c));
  if (enter) key_at(at, Key{KeyKind::enter});
}

void SimPlatform::answer(std::string line) {
  answers_.push_back(std::move(line));
}

void SimPlatform::deliver_due() {
  while (!resizes_.empty() && resizes_.front().at <= now_) {
    options_.size = resizes_.front().size;
    resizes_.pop_front();
  }
  while (!script_.empty() && script_.front().at <= now_) {
    ready_.push_back(script_.front().key);
    script_.pop_front();
  }
}

void SimPlatform::wait(std::optional<Nanos> deadline) {
  deliver_due();
  if (!ready_.empty()) return;
  if (!deadline && !answers_.empty()) {  // a read: the next answer is typed now
    // The whole line becomes ready at once without moving the clock; an empty answer still gives
    // Enter.
    for (char c : answers_.front()) ready_.push_back(Key::chr(c));
    ready_.push_back(Key{KeyKind::enter});
    answers_.pop_front();
    ++answers_used_;
    return;
  }
  const bool key_due = !script_.empty() && (!deadline || script_.front().at <= *deadline);
  // On a tie the key branch runs, and its deliver_due() applies both. With a resize at 4, a key at
  // 7 and a deadline of 10, this wait ends at 4 and the next at 7.
  const bool resize_first = !resizes_.empty() && (!deadline || resizes_.front().at <= *deadline) &&
                            (!key_due || resizes_.front().at < script_.front().at);
  if (resize_first) {
    now_ = std::max(now_, resizes_.front().at);
    deliver_due();
    return;
  }
  if (key_due) {
    now_ = std::max(now_, script_.front().at);
    deliver_due();
    return;
  }
  if (deadline) {
    // A deadline already past must not turn the clock back.
    now_ = std::max(now_, *deadline);
    return;
  }
  throw SimExhausted{};
}

TermSize SimPlatform::size() {
  deliver_due();
  return options_.size;
}

std::optional<Key> SimPlatform::next_key() {
  deliver_due();
  if (ready_.empty()) return std::nullopt;
  Key key = ready_.front();
  ready_.pop_front();
  return key;
}

void SimPlatform::present(const Screen& screen) {
  // Only the previous screen is compared, so one that returns later is recorded again.
  if (screen == shown_) return;
  shown_ = screen;
  if (options_.record_snapshots) snapshots_.push_back({now_, screen});
}

bool SimPlatform::request_size(TermSize want) {
  if (options_.grant_size_request) {
    options_.size.rows = std::max(options_.size.rows, want.rows);
    options_.size.cols = std::max(options_.size.cols, want.cols);
  }
  return options_.size.rows >= want.rows && options_.size.cols >= want.cols;
}

int SimPlatform::seconds_since_midnight() {
  return options_.time_of_day;
}

void SimPlatform::schedule(const SoundStep& step) {
  sound_log_.push_back(step);
}

void SimPlatform::stop() {
  sound_stops_.push_back(now_);
}

}  // namespace cooldad
