// Today's market as the simulator serves it: for every instrument of the folder, the minutes of
// its trading day from the open up to the simulator's clock (the night session that belongs to
// the day included) and the real-time image that ends them. The request link answers the day
// trend, the ticks and the bars from it and the push link trades every instrument through it,
// so the trend, the quotes and the rankings tell one story: the cumulative volume of the last
// minute is the quote's volume, and the next trade adds only its own lots.
//
// Trading days follow the folder's calendar (cfg/holiday.ini): a night session belongs to the
// next trading day, and the days between the folder's last and the clock's are made whole
// before the clock's day begins. Prices move on each product's tick within its limits; index
// futures follow their index at a small basis that closes on their last day, and options are
// priced by the model against their underlying (futures, or the index's forward).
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

  // Reads the markets, name tables and the calendar; false with a message in *error.
  bool Load(std::string* error);

  // The instrument's real-time image now (254 bytes); false for an unknown instrument.
  bool Image(uint16_t marketId, uint16_t row, std::vector<uint8_t>* image);
  // One step of the push link: a trade at the bid or the ask, sized so that a minute trades the
  // model's volume however often the link steps, or only a change of the book; the day's first
  // trade sets its open. *image gets the image after it; false for an unknown instrument.
  bool Trade(uint16_t marketId, uint16_t row, std::vector<uint8_t>* image);
  // Whether the instrument trades now: its trading day's session holds the clock's minute.
  bool Trading(uint16_t marketId, uint16_t row);
  // For an option: the option figures record's body (market id, code, then the expiry, the
  // style, the volatilities and the Greeks of its price now against its underlying's, from the
  // model that prices it); false for any other instrument.
  bool OptionFigures(uint16_t marketId, uint16_t row, std::vector<uint8_t>* body);
  // Day bars in the stored 48-byte layout, each dated with its trading day: those of the
  // trading days the model made since the folder's last, then today's (none before its first
  // trade).
  bool RecentDayBars(uint16_t marketId, uint16_t row, std::vector<std::vector<uint8_t>>* bars);
  // For an instrument the folder keeps no bars of: count trading days before the model's first,
  // walking back from its previous close.
  bool PastDayBars(uint16_t marketId, uint16_t row, int count, std::vector<std::vector<uint8_t>>* bars);
  // Minute bars of minutes each (1, 5, 60) of the days the model made and of today so far,
  // stamped with their closing minute on the calendar; a group never spans two sessions.
  bool TodayMinuteBars(uint16_t marketId, uint16_t row, int minutes, std::vector<std::vector<uint8_t>>* bars);
  // Today's ticks in the stored 21-byte layout: one at the end of every minute so far, at the
  // minute's last price and cumulative volume, on the minute's calendar time.
  bool Ticks(uint16_t marketId, uint16_t row, std::vector<std::vector<uint8_t>>* ticks);
  // The price minutes minutes before the clock's minute: that minute's close, or the day's
  // reference (the previous settlement, else close) while the day has not traded that long;
  // false for an unknown instrument.
  bool PriceMinutesBefore(uint16_t marketId, uint16_t row, int minutes, int32_t* price);
  // The day trend in the stored layout (49-byte head, 56-byte minutes), minutes 0 up to the
  // clock's; false for an unknown instrument.
  bool TrendFile(uint16_t marketId, uint16_t row, std::vector<uint8_t>* file);

  struct Market;
  struct Day;

 private:
  Day* Find(uint16_t marketId, uint16_t row);
  // Brings the instrument to the clock: its trading day (the days between made whole), its
  // minutes up to the clock's and its image.
  void Extend(Day& day);

  std::string root_;
  uint32_t seed_;
  std::function<int64_t()> clock_;
  std::mutex mu_;
  std::vector<std::unique_ptr<Market>> markets_;
  std::map<uint32_t, std::unique_ptr<Day>> days_;
};

}  // namespace quote_sim
