// The text of ".series" files for the tests that load them.
#pragma once
#include <string>
#include <vector>

namespace series_fixture {

// One row of an event's points, padded with 0 to the 40 places of the gate
// order, each number followed by a space.
inline std::string numbers(std::vector<int> v) {
  v.resize(40, 0);
  std::string out;
  for (int x : v) out += std::to_string(x) + " ";
  return out + "\n";
}

struct event_text {
  std::string name, track;  // the name as written, quotes included when wanted
  int minutes, laps;
  std::vector<int> points, overall;  // padded with 0 to 40
};

// A whole file: the series' name line (as written), the robot count and
// skill, the robots' numbers, then the events.
inline std::string series_text(const std::string &name, int n, const std::string &skill,
                               const std::vector<int> &robots, const std::vector<event_text> &events) {
  std::string t = name + "\n" + std::to_string(n) + " " + skill + "\n";
  for (int r : robots) t += std::to_string(r) + " ";
  t += "\n" + std::to_string(events.size()) + "\n";
  for (const auto &e : events)
    t += e.name + " " + e.track + " " + std::to_string(e.minutes) + " " + std::to_string(e.laps) + "\n" +
         numbers(e.points) + numbers(e.overall);
  return t;
}

}  // namespace series_fixture
