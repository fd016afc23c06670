// Today's market as the simulator serves it: for every instrument of the folder, the minutes of
// the trading day from the open up to the simulator's clock (the night session included where the
// market has one) and the real-time image that ends them. The request link answers the day trend
// from it and the push link starts each instrument from its image and writes every trade back,
// so the trend, the quotes and the rankings tell one story: the cumulative volume of the last
// minute is the quote's volume, and the next trade adds only its own lots.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace quote_sim {

class DayModel {
 public:
  // seed: the push link's; clockUtc: the simulator's clock (seconds since 1970).
  DayModel(std::string dataRoot, uint32_t seed, std::function<int64_t()> clockUtc);
  ~DayModel();

  // Reads the markets and name tables; false with a message in *error.
  bool Load(std::string* error);

  // The instrument's real-time image now (254 bytes); false for an unknown instrument.
  bool Image(uint16_t marketId, uint16_t row, std::vector<uint8_t>* image);
  // The push link moved the instrument to *image: its last price and volume end the minute of
  // the clock. An option's price is the model's against its underlying's now: *image gets it.
  void Record(uint16_t marketId, uint16_t row, std::vector<uint8_t>* image);
  // Whether the instrument's sessions hold the clock's minute: outside them nothing trades.
  bool Trading(uint16_t marketId, uint16_t row);
  // For an option: the option figures record's body (market id, code, then the expiry, the
  // style, the volatilities and the Greeks of its price now against its underlying's, from the
  // model that prices it); false for any other instrument.
  bool OptionFigures(uint16_t marketId, uint16_t row, std::vector<uint8_t>* body);
  // Day bars in the stored 48-byte layout: today's, made of the minutes so far (none before the
  // open), and for an instrument the folder keeps no bars of, count weekdays before it walking
  // back from the previous close.
  bool TodayBar(uint16_t marketId, uint16_t row, std::vector<uint8_t>* bar);
  bool PastDayBars(uint16_t marketId, uint16_t row, int count, std::vector<std::vector<uint8_t>>* bars);
  // Today's minute bars of minutes each (1, 5, 60), stamped with their closing minute on the
  // calendar, made of the minutes so far; a group never spans two sessions.
  bool TodayMinuteBars(uint16_t marketId, uint16_t row, int minutes, std::vector<std::vector<uint8_t>>* bars);
  // Today's ticks in the stored 21-byte layout: one at the end of every minute so far, at the
  // minute's last price and cumulative volume.
  bool Ticks(uint16_t marketId, uint16_t row, std::vector<std::vector<uint8_t>>* ticks);
  // The day trend in the stored layout (49-byte head, 56-byte minutes), minutes 0 up to the
  // clock's; false for an unknown instrument.
  bool TrendFile(uint16_t marketId, uint16_t row, std::vector<uint8_t>* file);

  // The trend index of a trading-clock minute among sessions (hhmm of the trading clock), as the
  // terminal counts it; -1 before the first session's open.
  static int IndexOfMinute(const std::vector<std::pair<int, int>>& sessions, int minute);
  static int PointCount(const std::vector<std::pair<int, int>>& sessions);

  struct Market;
  struct Day;

 private:
  Day* Find(uint16_t marketId, uint16_t row);
  // Walks (an instrument nobody moved) or holds (one the push link moves) up to the clock.
  void Extend(Day& day);
  // An option's price (raw units) against its underlying's price now (raw units).
  int32_t OptionPrice(const Day& option, int32_t underlying) const;

  std::string root_;
  uint32_t seed_;
  std::function<int64_t()> clock_;
  std::mutex mu_;
  std::vector<std::unique_ptr<Market>> markets_;
  std::map<uint32_t, std::unique_ptr<Day>> days_;
};

}  // namespace quote_sim
