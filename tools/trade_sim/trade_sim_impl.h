// Internals of the simulator shared by its books and its transport.
#pragma once

#include <atomic>
#include <condition_variable>
#include <list>
#include <map>
#include <mutex>
#include <thread>

#include "tools/trade_sim/trade_sim.h"

typedef struct ssl_ctx_st SSL_CTX;

namespace trade_sim {

std::string ReqName(const std::string& body);
std::string ErrorReply(const std::string& body, long long retcode, const std::string& message);
std::string StripRetcode(const std::string& reply);

struct TradeSim::Impl {
  struct Lot {
    double price;
    int qty;
  };
  struct Position {
    std::vector<Lot> longLots, shortLots;
  };
  struct AccountState {
    SimAccount account;
    std::string sessionId, cookie, lastLogin;
    std::vector<std::string> oldSessions;
    bool takenOver = false;
    double closeProfit = 0, fees = 0;
    std::map<std::string, Position> positions;
    double transferred = 0;              // bank transfers in, less those out
    std::vector<std::string> transfers;  // <REC> bodies of bank_transfer_detail
  };
  struct Funds {
    double begin = 0, transfers = 0, profit = 0, fee = 0, margin = 0, floating = 0, frozen = 0, equity = 0,
           available = 0;
  };
  struct Connection {
    int fd = -1;
    std::thread thread;
    std::atomic<bool> done{false};
  };

  explicit Impl(SimOptions o);

  void AddAccount(const SimAccount& a);
  void AddContract(const SimContract& c);
  const SimContract* FindContract(const std::string& code) const;
  double PriceOf(const std::string& code, double fallback) const;
  std::string Now() const;
  Funds FundsOf(const AccountState& st) const;
  int ClosableQty(const std::string& user, const std::string& code, int side) const;
  void Fill(SimOrder& o, double price, int lots);
  void Match(const std::string& code, int maxFill);
  std::string Answer(const std::string& body, const std::string& cookie, std::string& setCookie);

  // Transport.
  bool MakeCertificate();
  void AcceptLoop();
  void Serve(Connection* c);
  Fault TakeFault(const std::string& name);
  void WaitStall();

  SimOptions options;

  // The books, under mu.
  mutable std::mutex mu;
  std::map<std::string, AccountState> accounts;
  std::vector<SimContract> contracts;
  std::map<std::string, double> prices;
  std::vector<SimOrder> orders;
  std::vector<SimTrade> trades;
  std::vector<SimRequest> requests;
  std::vector<Fault> faults;
  std::string clockDate = "2026-01-05", clockTime = "10:00:00";
  bool clockSet = false;  // SetClock stopped the running clock
  // The clock's date "YYYY-MM-DD" and time "HH:MM:SS".
  std::pair<std::string, std::string> Clock() const;
  int tradingDay = 0;
  bool requireCookie = false;
  int64_t nextOrderNo = 100001, nextTradeNo = 500001, nextSession = 8001;

  // Stalls wait for a new release generation or the stop.
  std::condition_variable stallCv;
  uint64_t stallGeneration = 0;
  bool stopping = false;

  int listenFd = -1;
  uint16_t port = 0;
  std::thread acceptThread;
  std::mutex connMu;
  std::list<Connection> connections;
  SSL_CTX* ssl = nullptr;
  std::string certFile, keyFile, error;
  std::string madeDir;  // the temp folder made for the certificate, removed at the end
  bool running = false;
};

}  // namespace trade_sim
