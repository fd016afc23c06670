// The simulator's real-time push link: a second listener on 127.0.0.1. A link logs in with the
// session the request link handed out, subscribes name-table rows, and receives the moving
// quotes of its instruments, market times and states, notices, server commands and faults.
// Quotes move by a seeded walk, so the same calls give the same records.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quote_sim {

struct QuoteSimOptions;
class DayModel;

enum class PushCompression { None, Lzw, Zlib };

// Faults of the push link, on demand (PushLink::ApplyFault) or every few rounds of the command.
enum class PushFault {
  None,
  DropLink,     // close every push connection
  LyingLength,  // one frame: a quote, a record shorter than its type, a quote, a head longer
                // than the bytes left
  Flood,        // a burst of rounds back to back
  SlowMarker,   // the next round's frames carry the marker '#'
};

// A time of the market's own clock as the push records carry it: yyyymmdd and hhmmss. On a
// market whose session runs past midnight (close at 24:00 or later), a time outside the
// session that belongs to the previous trading day keeps that day's date with hours 24 to 47.
struct TradingTime {
  uint32_t date;
  uint32_t time;
};
// local: the market's calendar time; open and close as hhmm of the market's clock.
TradingTime ToTradingClock(const std::tm& local, int openHhmm, int closeHhmm);

// Quote record type the link sends for an instrument: index quotes (10) for indexes of stock
// markets, 5-level quotes (2) for their other rows, extended 5-level quotes (6) for futures
// markets (kind 1), 3-level quotes (4) for spot markets of kind 5, 10-level quotes (3) for
// foreign futures, 1-level quotes (1) for options.
int QuoteRecordType(uint8_t marketKind, uint8_t typeCode);

class PushLink {
 public:
  // clockUtc: the simulator's clock (seconds since 1970); sessionKnown: whether the request
  // link handed out a session id.
  PushLink(const QuoteSimOptions& options, std::function<int64_t()> clockUtc,
           std::function<bool(uint32_t)> sessionKnown);
  ~PushLink();  // stops
  PushLink(const PushLink&) = delete;
  PushLink& operator=(const PushLink&) = delete;

  // Today's market: instruments start from its images and every step is written back to it.
  // Before Start.
  void UseDayModel(std::shared_ptr<DayModel> day);

  // Loads the folder's markets and listens; false with a message in *error.
  bool Start(std::string* error);
  void Stop();
  uint16_t port() const;

  // Logins accepted so far, links now logged in, and keys of their current subscriptions.
  int loginCount() const;
  int linkCount() const;
  int subscribedKeys() const;
  // The command of every frame the links sent in, keep-alives included, in order.
  std::vector<uint8_t> receivedCommands() const;

  // Moves every subscribed instrument of a live market one step and sends each link its own;
  // slowMarker sends the round's frames with '#'. The number of quote records sent.
  int PushRound(bool slowMarker = false);
  // count quotes of the subscribed instruments in turn, from where the last call stopped;
  // each link gets those of its own subscription. The number of quote records sent.
  int PushQuotes(int count);
  // Quotes per second from now on (0: none) while the link runs by rate (pushRate above 0 at
  // Start).
  void SetPushRate(int quotesPerSecond);
  // Market time records of every market, on every link.
  void PushMarketTimes();
  // Sets a market's state (quotes move only while it is 2) and sends its state record.
  void SetMarketState(uint16_t marketId, uint8_t state);
  void PushServerCommand(uint16_t code);
  void PushMessageNotice();
  // The '4' notice; session 0 sends each link its own session id.
  void PushNotice(const std::string& text, uint32_t session = 0);
  // flood: rounds of a Flood fault.
  void ApplyFault(PushFault fault, int flood = 200);

  // The 254-byte real-time image the link holds for a subscribed instrument (empty when the
  // instrument was never subscribed).
  std::vector<uint8_t> Quote(uint16_t marketId, uint16_t row) const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace quote_sim
